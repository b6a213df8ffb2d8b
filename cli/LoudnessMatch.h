// --match-loudness: the output is rendered once into a spool of float frames, then scaled so that
// the file as written (rounded, dithered and clipped as its format requires) measures as loud as
// the input, and written.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>

#include "cli/AudioFile.h"

namespace tavl {

// Float frames kept in an unnamed temporary file until they are read back.
class FrameSpool : public FrameSink {
 public:
  explicit FrameSpool(int channels);
  ~FrameSpool() override;
  FrameSpool(const FrameSpool&) = delete;
  FrameSpool& operator=(const FrameSpool&) = delete;

  void write(const float* interleaved, long long frames) override;
  // Every frame again, each sample multiplied by `gain`, into `sink`; returns the largest
  // magnitude passed on.
  double replay(float gain, FrameSink& sink);

 private:
  FILE* file;
  int channelCount;
  std::vector<float> buffer;
};

struct MatchResult {
  double gainDb = 0;
  Loudness output;  // of the output as written
  long long clipped = 0;
  double peak = 0;  // the written output's largest sample, linear
};

// Finds the gain that brings the spooled output, encoded as `format` with `dither`, to
// `targetLufs`, and writes it with that gain into the sink `open` makes. The gain starts from
// the two loudness figures and is corrected, without writing, while the gate, clipping or the
// rounding to integers keeps the encoded result more than a hundredth of a LU away.
MatchResult matchLoudness(FrameSpool& spool, int channels, int sampleRate, int format, Dither dither, double targetLufs,
                          double spooledLufs, const std::function<std::unique_ptr<SoundWriter>()>& open);

}  // namespace tavl
