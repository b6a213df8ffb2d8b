// Spectrum and activity analysis for the plot.
#include "Analysis.h"

#include <algorithm>
#include <cmath>

namespace tavl {

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * M_PI / (double)len;
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

Analysis::Analysis(int sampleRate, int fftSize)
    : rate(sampleRate), size(fftSize), window(fftSize), powerIn(fftSize / 2 + 1), powerOut(fftSize / 2 + 1) {
  for (int i = 0; i < size; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / size);
    windowSum += window[i];
  }
}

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

void Analysis::analyseFrames() {
  const size_t hop = (size_t)size / 2;
  std::vector<std::complex<double>> buffer(size);
  auto accumulate = [&](const std::vector<float>& samples, std::vector<double>& power) {
    for (int i = 0; i < size; ++i) buffer[i] = samples[i] * window[i];
    fft(buffer);
    for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(buffer[k]);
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
  if (frameCount > 0 || channelCount == 0 || pendingIn[0].empty()) return;
  for (int c = 0; c < channelCount; ++c) {
    pendingIn[c].resize(size, 0.0f);
    pendingOut[c].resize(size, 0.0f);
  }
  analyseFrames();
}

std::vector<double> Analysis::average(const std::vector<double>& sum) const {
  std::vector<double> mean(sum.size(), 0.0);
  if (frameCount == 0) return mean;
  // A sine of amplitude A gives |X| = A * windowSum / 2 in its bin.
  const double scale = 4.0 / (windowSum * windowSum) / (double)(frameCount * std::max(1, channelCount));
  for (size_t k = 0; k < sum.size(); ++k) mean[k] = sum[k] * scale;
  return mean;
}

}  // namespace tavl
