// What the plot shows, gathered while rendering: the averaged magnitude spectra of input and
// output (Hann window, half-overlapping frames) and the peak levels and over flags per block.
#pragma once
#include <memory>
#include <vector>

#include "cli/Render.h"

struct kiss_fftr_state;

namespace tavl {

struct BlockActivity {
  float peakIn, peakOut;  // linear
  bool over;              // the peak-over lamp lit
  bool overEnhanced;      // the over-enhanced lamp lit
  int frames;
};

class Analysis : public BlockObserver {
 public:
  explicit Analysis(int sampleRate, int fftSize = 8192);
  void block(const float* const* inputs, const float* const* outputs, int channels, int frames, bool peakLamp,
             bool overEnhancedLamp) override;
  // Analyses a last, zero-padded frame when the signal was shorter than one frame.
  void finish();

  int sampleRate() const { return rate; }
  int fftSize() const { return size; }
  // Mean power per bin, scaled so a full-scale sine reads 1 (0 dB) in its bin.
  std::vector<double> inputPower() const { return average(powerIn); }
  std::vector<double> outputPower() const { return average(powerOut); }
  const std::vector<BlockActivity>& activity() const { return blocks; }

 private:
  void analyseFrames();
  std::vector<double> average(const std::vector<double>& sum) const;

  int rate, size, channelCount = 0;
  std::unique_ptr<kiss_fftr_state, void (*)(kiss_fftr_state*)> plan;  // real-input FFT of `size` points
  std::vector<double> window;
  double windowSum = 0;
  std::vector<float> pendingIn[2], pendingOut[2];  // samples not yet in a full frame
  std::vector<double> powerIn, powerOut;
  long long frameCount = 0;
  std::vector<BlockActivity> blocks;
};

}  // namespace tavl
