// Sound files through libsndfile: reading any format it knows, choosing the output format, and
// writing to a temporary file beside the target that is renamed only once it is complete.
#pragma once
#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/Loudness.h"
#include "cli/OutputFile.h"

namespace tavl {

class SoundReader {
 public:
  // Throws CliError for a missing or unreadable file, an unknown format, or more than two channels.
  // "-" reads stdin: a file redirected there is read in place, a pipe first to its end into an
  // unnamed temporary file, since most formats' readers seek.
  explicit SoundReader(const std::string& path);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  const SF_INFO& info() const { return sfInfo; }
  int channels() const { return sfInfo.channels; }
  int sampleRate() const { return sfInfo.samplerate; }
  long long frames() const { return (long long)sfInfo.frames; }
  // Reads up to `count` interleaved frames; returns how many were read. Throws CliError, with the
  // decoder's message and the time, when the decoder fails before the end of the file's bytes
  // (a damaged file); a file that is only cut short ends quietly (see endedEarly).
  long long read(float* interleaved, long long count);
  const std::string& path() const { return filePath; }
  // After reading to the end: whether the file held less audio than its header gives. A stream
  // from a pipe has no length to fall short of.
  bool endedEarly() const { return !fromPipe && lengthKnown() && (headerPromisesMore || framesRead < frames()); }
  // False where the header gives no length, as a FLAC stream written to a pipe leaves it.
  bool lengthKnown() const { return sfInfo.frames < SF_COUNT_MAX; }

 private:
  static sf_count_t ioLength(void* self);
  static sf_count_t ioSeek(sf_count_t offset, int whence, void* self);
  static sf_count_t ioRead(void* data, sf_count_t count, void* self);
  static sf_count_t ioTell(void* self);

  std::string filePath;
  int fd = -1;
  bool ownsFd = false, fromPipe = false, streamed = false;
  bool reachedEnd = false;  // a read of the file's bytes came back short
  SNDFILE* file = nullptr;
  SF_INFO sfInfo{};
  bool headerPromisesMore = false;
  long long framesRead = 0;
};

struct OutputRequest {
  std::string path;
  std::string format;  // "", wav, aiff, flac, ogg, raw
  std::string bits;    // "", 16, 24, 32, float
  bool force = false;
};

// The libsndfile format for OUT: as asked, else from OUT's extension (for stdout, "-", the
// input's container where it streams), keeping the input's bit depth where the new container
// holds it. Throws with the valid choices.
int chooseOutputFormat(const SF_INFO& input, const OutputRequest& request);
std::string describeFormat(int format);

// The extension a batch gives an output made from `inputPath`: --format's, else the input's own
// where tavl writes it, else that of the input's container (WAV for containers tavl does not write).
std::string outputExtension(const std::string& inputPath, const std::string& format, int inputFormat);

enum class Dither { none, tpdf };

// The dither an integer output gets unless --dither says otherwise: TPDF at 16 bits and below.
Dither defaultDither(int format);
// --dither none|tpdf, or the default for the format when `choice` is empty.
Dither chooseDither(const std::string& choice, int format);
const char* ditherName(Dither dither);

// The bits of an integer subtype (8, 16, 24, 32), 0 for float, double and compressed ones.
int integerBits(int format);

// Float samples to the integers of a `bits`-wide format, left-justified in 32 bits: rounded to
// nearest and clipped at full scale (1.0 is 2^(bits-1)), with optional TPDF dither of one step
// peak from a seeded generator, so a render repeats exactly. A sample that already lies on the
// output's grid, to within 1/1024 of a step (silence, or input passed through unchanged), gets
// no dither and keeps its value.
class IntegerConverter {
 public:
  IntegerConverter(int bits, Dither dither);
  void convert(const float* in, int32_t* out, size_t count);
  long long clipped() const { return clippedSamples; }

 private:
  double triangular();  // in (-1, 1), peaking at 0
  int bitCount;
  double scale, lowest, highest;
  bool dithered;
  uint64_t state = 0x2545F4914F6CDD1DULL;
  long long clippedSamples = 0;
};

// Where rendered frames go.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void write(const float* interleaved, long long frames) = 0;
};

// Samples on their way into a file of `format`: integer formats get them converted by an
// IntegerConverter, and a meter, where one is given, hears what a reader of the file gets back.
class SampleEncoder {
 public:
  SampleEncoder(int format, int channels, Dither dither);
  void setMeter(LoudnessMeter* loudness) { meter = loudness; }
  // Encodes interleaved frames; for an integer format, integers() then holds them.
  void encode(const float* interleaved, long long frames);
  bool integerOutput() const { return converter != nullptr; }
  const int32_t* integers() const { return converted.data(); }
  // Samples that integer output clipped at full scale.
  long long clipped() const { return converter ? converter->clipped() : 0; }

 private:
  int channelCount;
  std::unique_ptr<IntegerConverter> converter;
  std::vector<int32_t> converted;
  std::vector<float> readBack;
  LoudnessMeter* meter = nullptr;
};

class SoundWriter : public FrameSink {
 public:
  // `target` "-" writes to stdout; to a pipe, WAV goes with its lengths unknown.
  SoundWriter(const std::string& target, int format, int channels, int sampleRate, Dither dither = Dither::none);
  ~SoundWriter() override;  // removes the temporary file unless commit() ran
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  void write(const float* interleaved, long long count) override;
  // Closes the file and moves it to the target name.
  void commit();
  long long clipped() const { return encoder.clipped(); }
  // The loudness of what the file holds, as a reader gets it back.
  void measure(LoudnessMeter* meter) { encoder.setMeter(meter); }

 private:
  std::unique_ptr<TemporaryFile> output;  // none for stdout
  std::string target;
  SNDFILE* file = nullptr;
  SampleEncoder encoder;
};

}  // namespace tavl
