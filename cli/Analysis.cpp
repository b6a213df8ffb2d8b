// Spectrum and activity analysis for the plot; the transforms are kissfft's real-input FFT.
#include "cli/Analysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace tavl {

namespace {

// Has the exact deleter type that plan is declared with, so the header can do with a forward
// declaration of the kissfft state.
void freePlan(kiss_fftr_state* plan) { kiss_fftr_free(plan); }

}  // namespace

Analysis::Analysis(int sampleRate, int fftSize)
    : rate(sampleRate),
      size(fftSize),
      plan(kiss_fftr_alloc(fftSize, 0, nullptr, nullptr), freePlan),
      window(fftSize),
      powerIn(fftSize / 2 + 1),
      powerOut(fftSize / 2 + 1) {
  if (!plan) throw std::bad_alloc();
  for (int i = 0; i < size; ++i) {
    // Dividing by size rather than size - 1 makes the window periodic, so copies shifted by half a
    // frame add up to 1. The sum comes to size / 2, 4096 for the default size.
    window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / size);
    windowSum += window[i];
  }
}

// Takes at most two channels, the number of pending buffers. Samples are queued, so block lengths
// need not match the FFT size.
void Analysis::block(const float* const* inputs, const float* const* outputs, int channels, int frames,
                     bool peakLamp, bool overEnhancedLamp) {
  channelCount = channels;
  BlockActivity a{0, 0, peakLamp, overEnhancedLamp, frames};
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < frames; ++i) {
      a.peakIn = std::max(a.peakIn, std::fabs(inputs[c][i]));
      a.peakOut = std::max(a.peakOut, std::fabs(outputs[c][i]));
    }
    pendingIn[c].insert(pendingIn[c].end(), inputs[c], inputs[c] + frames);
    pendingOut[c].insert(pendingOut[c].end(), outputs[c], outputs[c] + frames);
  }
  blocks.push_back(a);
  analyseFrames();
}

// Each pass takes one frame per channel and drops only half of it, which gives the overlap. With
// size 8192, 12288 queued samples make two frames and leave 4096. Channel 0 stands for all, since
// block() adds equally to each.
void Analysis::analyseFrames() {
  const size_t hop = (size_t)size / 2;
  std::vector<float> frame(size);
  std::vector<kiss_fft_cpx> spectrum(powerIn.size());
  auto accumulate = [&](const std::vector<float>& samples, std::vector<double>& power) {
    for (int i = 0; i < size; ++i) frame[i] = (float)(samples[i] * window[i]);
    kiss_fftr(plan.get(), frame.data(), spectrum.data());
    for (size_t k = 0; k < power.size(); ++k)
      power[k] += (double)spectrum[k].r * spectrum[k].r + (double)spectrum[k].i * spectrum[k].i;
  };
  while (channelCount > 0 && pendingIn[0].size() >= (size_t)size) {
    for (int c = 0; c < channelCount; ++c) {
      accumulate(pendingIn[c], powerIn);
      accumulate(pendingOut[c], powerOut);
      pendingIn[c].erase(pendingIn[c].begin(), pendingIn[c].begin() + hop);
      pendingOut[c].erase(pendingOut[c].begin(), pendingOut[c].begin() + hop);
    }
    ++frameCount;
  }
}

void Analysis::finish() {
  // Padding applies only if no full frame was analysed; after a longer signal the leftover samples
  // stay out of the spectrum.
  if (frameCount > 0 || channelCount == 0 || pendingIn[0].empty()) return;
  for (int c = 0; c < channelCount; ++c) {
    pendingIn[c].resize(size, 0.0f);
    pendingOut[c].resize(size, 0.0f);
  }
  analyseFrames();
}

std::vector<double> Analysis::average(const std::vector<double>& sum) const {
  std::vector<double> mean(sum.size(), 0.0);
  // Without a frame the result is silence rather than a division by zero.
  if (frameCount == 0) return mean;
  // A sine of amplitude A gives |X| = A * windowSum / 2 in its bin.
  const double scale = 4.0 / (windowSum * windowSum) / (double)(frameCount * std::max(1, channelCount));
  // The sums run over frames and channels alike, so ten stereo frames are divided by 20. A sine's
  // (A * windowSum / 2)^2 becomes A^2.
  for (size_t k = 0; k < sum.size(); ++k) mean[k] = sum[k] * scale;
  return mean;
}

}  // namespace tavl
