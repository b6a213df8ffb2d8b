// Loudness as EBU R128 measures it (ITU-R BS.1770): integrated loudness, loudness range and true
// peak of a stream of frames, through libebur128.
#pragma once
#include <cmath>
#include <cstddef>
#include <vector>

#include <ebur128.h>

namespace tavl {

struct Loudness {
  double integratedLufs = -INFINITY;  // -inf for a stream that never passes the -70 LUFS gate
  double rangeLu = 0;
  double truePeakDbtp = -INFINITY;
};

class LoudnessMeter {
 public:
  // A mono stream counts as one front channel, a stereo one as left and right. With
  // `integratedOnly` the meter skips the range and the true peak (the costly 4x oversampling).
  LoudnessMeter(int channels, int sampleRate, bool integratedOnly = false);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Interleaved frames. Non-finite samples count as silence.
  void add(const float* interleaved, size_t frames);
  Loudness result() const;

 private:
  ebur128_state* state = nullptr;
  int channelCount;
  std::vector<float> finite;
};

// The gain that moves `from` to `to`, in dB; 0 where either has no integrated loudness.
double loudnessGainDb(double fromLufs, double toLufs);

}  // namespace tavl
