// Sound files through libsndfile: reading any format it knows, choosing the output format, and
// writing to a temporary file beside the target that is renamed only once it is complete.
#pragma once
#include <sndfile.h>

#include <string>

#include "OutputFile.h"

namespace tavl {

class SoundReader {
 public:
  // Throws CliError for a missing or unreadable file, an unknown format, or more than two channels.
  explicit SoundReader(const std::string& path);
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  const SF_INFO& info() const { return sfInfo; }
  int channels() const { return sfInfo.channels; }
  int sampleRate() const { return sfInfo.samplerate; }
  long long frames() const { return (long long)sfInfo.frames; }
  // Reads up to `count` interleaved frames; returns how many were read.
  long long read(float* interleaved, long long count);
  const std::string& path() const { return filePath; }

 private:
  std::string filePath;
  SNDFILE* file = nullptr;
  SF_INFO sfInfo{};
};

struct OutputRequest {
  std::string path;
  std::string format;  // "", wav, aiff, flac, ogg
  std::string bits;    // "", 16, 24, 32, float
  bool force = false;
};

// The libsndfile format for OUT: as asked, else from OUT's extension, keeping the input's bit
// depth where the new container holds it. Throws with the valid choices.
int chooseOutputFormat(const SF_INFO& input, const OutputRequest& request);
std::string describeFormat(int format);

class SoundWriter {
 public:
  SoundWriter(const std::string& target, int format, int channels, int sampleRate);
  ~SoundWriter();  // removes the temporary file unless commit() ran
  SoundWriter(const SoundWriter&) = delete;
  SoundWriter& operator=(const SoundWriter&) = delete;

  void write(const float* interleaved, long long count);
  // Closes the file and moves it to the target name.
  void commit();

 private:
  TemporaryFile output;
  SNDFILE* file = nullptr;
};

}  // namespace tavl
