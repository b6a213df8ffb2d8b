// The spool and the search for the gain that matches loudness as written.
#include "cli/LoudnessMatch.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "cli/Cli.h"

namespace tavl {

namespace {

// Stores the render in a temporary file and replays it at trial gains until the encoded result is
// loud enough. Each trial goes through an EncodedMeter, which encodes and measures but writes no
// file. The spooled samples stay unscaled, so each replay applies the whole gain afresh. The real
// writer is opened after the search and gets one last replay.
constexpr long long kReplayFrames = 8192;
constexpr double kCloseEnoughLu = 0.01;
// Limits the trials; the gain from the fourth correction is used without another measurement.
constexpr int kCorrections = 4;

// Encodes without writing, to hear what a file would hold.
class EncodedMeter : public FrameSink {
 public:
  EncodedMeter(int channels, int sampleRate, int format, Dither dither)
      : meter(channels, sampleRate, true), encoder(format, channels, dither) {
    encoder.setMeter(&meter);
  }
  void write(const float* interleaved, long long frames) override { encoder.encode(interleaved, frames); }
  Loudness result() { return meter.result(); }

 private:
  // Declared before the encoder that is given its address, so it is built first and destroyed
  // last.
  LoudnessMeter meter;
  SampleEncoder encoder;
};

// Decibels to an amplitude factor: 20 dB gives 10, 0 dB gives 1.
float gainFactor(double db) { return (float)std::pow(10.0, db / 20.0); }

}  // namespace

FrameSpool::FrameSpool(int channels) : file(std::tmpfile()), channelCount(channels) {
  if (!file) throw CliError(std::string("cannot make a temporary file for --match-loudness: ") + std::strerror(errno));
}

FrameSpool::~FrameSpool() { std::fclose(file); }

void FrameSpool::write(const float* interleaved, long long frames) {
  const size_t count = (size_t)frames * (size_t)channelCount;
  if (std::fwrite(interleaved, sizeof(float), count, file) != count)
    throw CliError(std::string("cannot write the temporary file for --match-loudness: ") + std::strerror(errno));
}

double FrameSpool::replay(float gain, FrameSink& sink) {
  // Goes back to the first frame, and also provides the repositioning that C requires between
  // writing a stream and reading it.
  std::rewind(file);
  buffer.resize((size_t)kReplayFrames * (size_t)channelCount);
  double peak = 0;
  for (;;) {
    // The element size is one whole frame, so `got` counts frames, not samples.
    const size_t got = std::fread(buffer.data(), sizeof(float) * (size_t)channelCount, (size_t)kReplayFrames, file);
    if (got == 0) break;
    for (size_t i = 0; i < got * (size_t)channelCount; ++i) {
      buffer[i] *= gain;
      // Infinities and NaN are left out of the peak but still passed to the sink.
      if (std::isfinite(buffer[i])) peak = std::max(peak, (double)std::fabs(buffer[i]));
    }
    sink.write(buffer.data(), (long long)got);
  }
  if (std::ferror(file)) throw CliError(std::string("cannot read the temporary file for --match-loudness: ") + std::strerror(errno));
  return peak;
}

MatchResult matchLoudness(FrameSpool& spool, int channels, int sampleRate, int format, Dither dither, double targetLufs,
                          double spooledLufs, const std::function<std::unique_ptr<SoundWriter>()>& open) {
  MatchResult m;
  m.gainDb = loudnessGainDb(spooledLufs, targetLufs);
  // Loudness scales with the gain only while no 400 ms block crosses the -70 LUFS gate; integer
  // output is rounded, dithered and clipped too. Only a measurement of the encoded samples shows.
  if (std::isfinite(targetLufs) && std::isfinite(spooledLufs)) {
    for (int i = 0; i < kCorrections; ++i) {
      // A new meter for each trial, since integrated loudness accumulates over all frames added.
      EncodedMeter encoded(channels, sampleRate, format, dither);
      spool.replay(gainFactor(m.gainDb), encoded);
      const double measured = encoded.result().integratedLufs;
      if (!std::isfinite(measured) || std::fabs(targetLufs - measured) <= kCloseEnoughLu) break;
      // With a target of -14 and a measured -14.3 LUFS, the gain rises by 0.3 dB.
      m.gainDb += targetLufs - measured;
    }
  }
  std::unique_ptr<SoundWriter> writer = open();
  LoudnessMeter meter(channels, sampleRate);
  // Attached before the replay so that the meter hears the frames from the start.
  writer->measure(&meter);
  m.peak = spool.replay(gainFactor(m.gainDb), *writer);
  writer->commit();
  m.output = meter.result();
  m.clipped = writer->clipped();
  return m;
}

}  // namespace tavl
