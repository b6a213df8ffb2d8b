// Loudness as EBU R128 measures it (ITU-R BS.1770): integrated loudness, loudness range and true
// peak of a stream of frames, through libebur128.
#pragma once
#include <ebur128.h>

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavl {

struct Loudness {
  double integratedLufs = -INFINITY;  // -inf for a stream that never passes the -70 LUFS gate
  double rangeLu = 0;
  double truePeakDbtp = -INFINITY;
};

// The true peak's 4x oversampling costs several times what the plug-in does per sample, so a
// full meter measures on a thread of its own, behind the render, from copies of the frames.
class LoudnessMeter {
 public:
  // A mono stream counts as one front channel, a stereo one as left and right. With
  // `integratedOnly` the meter skips the range and the true peak and measures in the caller's
  // thread.
  LoudnessMeter(int channels, int sampleRate, bool integratedOnly = false);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  // Interleaved frames. Non-finite samples count as silence.
  void add(const float* interleaved, size_t frames);
  // Waits until every frame added is measured.
  Loudness result();

 private:
  void measure(std::vector<float>& samples);
  void handOver();
  void work();

  ebur128_state* state = nullptr;
  int channelCount;
  std::vector<float> gathering;  // frames not yet handed to the thread
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<float>> queue;
  bool busy = false, stopping = false, failed = false;
  std::thread worker;
};

// The gain that moves `from` to `to`, in dB; 0 where either has no integrated loudness.
double loudnessGainDb(double fromLufs, double toLufs);

}  // namespace tavl
