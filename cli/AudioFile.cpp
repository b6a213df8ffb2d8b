// Sound file reading and writing with libsndfile.
#include "AudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Cli.h"

namespace tavl {

namespace {

struct NamedFormat {
  const char* name;
  int major;
};
const NamedFormat kFormats[] = {{"wav", SF_FORMAT_WAV}, {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC},
                                {"ogg", SF_FORMAT_OGG}};

struct NamedBits {
  const char* name;
  int subtype;
};
const NamedBits kBits[] = {{"16", SF_FORMAT_PCM_16}, {"24", SF_FORMAT_PCM_24}, {"32", SF_FORMAT_PCM_32},
                           {"float", SF_FORMAT_FLOAT}};

int majorFromExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  const std::string ext = toLower(path.substr(dot + 1));
  if (ext == "wav") return SF_FORMAT_WAV;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
  if (ext == "flac") return SF_FORMAT_FLAC;
  if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG;
  return 0;
}

bool formatWorks(int format, int channels, int rate) {
  SF_INFO probe{};
  probe.format = format;
  probe.channels = channels;
  probe.samplerate = rate;
  return sf_format_check(&probe) != 0;
}

std::string majorName(int major) {
  SF_FORMAT_INFO info{};
  info.format = major;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
    std::string name = info.name;
    const size_t space = name.find(' ');
    return space == std::string::npos ? name : name.substr(0, space);
  }
  return "format " + std::to_string(major >> 16);
}

}  // namespace

SoundReader::SoundReader(const std::string& path) : filePath(path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw CliError("cannot read " + path + ": it is a folder, not a sound file");
  if (access(path.c_str(), R_OK) != 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
  file = sf_open(path.c_str(), SFM_READ, &sfInfo);
  if (!file)
    throw CliError("cannot read " + path + ": " + sf_strerror(nullptr) +
                   " (tavl reads what libsndfile reads: WAV, AIFF, FLAC, Ogg and more)");
  if (sfInfo.channels < 1 || sfInfo.channels > 2) {
    const int n = sfInfo.channels;
    sf_close(file);
    file = nullptr;
    throw CliError(path + " has " + std::to_string(n) + " channels; tavl takes mono or stereo files only");
  }
}

SoundReader::~SoundReader() {
  if (file) sf_close(file);
}

long long SoundReader::read(float* interleaved, long long count) {
  return (long long)sf_readf_float(file, interleaved, (sf_count_t)count);
}

int chooseOutputFormat(const SF_INFO& input, const OutputRequest& request) {
  int major = 0;
  if (!request.format.empty()) {
    for (const NamedFormat& f : kFormats)
      if (toLower(request.format) == f.name) major = f.major;
    if (!major) throw CliError("unknown --format '" + request.format + "'; choose wav, aiff, flac or ogg");
  } else {
    major = majorFromExtension(request.path);
    if (!major) major = input.format & SF_FORMAT_TYPEMASK;
  }
  const int channels = input.channels, rate = input.samplerate;

  if (!request.bits.empty()) {
    int subtype = 0;
    for (const NamedBits& b : kBits)
      if (toLower(request.bits) == b.name) subtype = b.subtype;
    if (!subtype) throw CliError("unknown --bits '" + request.bits + "'; choose 16, 24, 32 or float");
    if (major == SF_FORMAT_OGG) throw CliError("--bits does not apply to Ogg output, which is always Vorbis");
    if (!formatWorks(major | subtype, channels, rate)) {
      std::vector<std::string> fits;
      for (const NamedBits& b : kBits)
        if (formatWorks(major | b.subtype, channels, rate)) fits.push_back(b.name);
      std::string valid;
      for (size_t i = 0; i < fits.size(); ++i)
        valid += (i == 0 ? "" : i + 1 == fits.size() ? " or " : ", ") + fits[i];
      throw CliError(majorName(major) + " cannot hold --bits " + request.bits + "; choose " + valid);
    }
    return major | subtype;
  }

  if (major == (input.format & SF_FORMAT_TYPEMASK) && formatWorks(input.format, channels, rate)) return input.format;
  const int keep = input.format & SF_FORMAT_SUBMASK;
  for (int subtype : {keep, (int)SF_FORMAT_VORBIS, (int)SF_FORMAT_FLOAT, (int)SF_FORMAT_PCM_24, (int)SF_FORMAT_PCM_16})
    if (formatWorks(major | subtype, channels, rate)) return major | subtype;
  throw CliError(majorName(major) + " cannot hold " + std::to_string(channels) + " channels at " +
                 std::to_string(rate) + " Hz; choose another --format");
}

std::string describeFormat(int format) {
  std::string text = majorName(format & SF_FORMAT_TYPEMASK);
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return text + " 8-bit";
    case SF_FORMAT_PCM_16: return text + " 16-bit";
    case SF_FORMAT_PCM_24: return text + " 24-bit";
    case SF_FORMAT_PCM_32: return text + " 32-bit";
    case SF_FORMAT_FLOAT: return text + " float";
    case SF_FORMAT_DOUBLE: return text + " double";
    case SF_FORMAT_VORBIS: return text + " Vorbis";
    case SF_FORMAT_OPUS: return text + " Opus";
    default: return text;
  }
}

SoundWriter::SoundWriter(const std::string& targetPath, int format, int channels, int sampleRate)
    : output(targetPath) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  const int fd = output.takeDescriptor();
  file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file) {
    const std::string why = sf_strerror(nullptr);
    close(fd);
    throw CliError("cannot write " + targetPath + " as " + describeFormat(format) + ": " + why);
  }
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundWriter::~SoundWriter() {
  if (file) sf_close(file);
}

void SoundWriter::write(const float* interleaved, long long count) {
  if (sf_writef_float(file, interleaved, (sf_count_t)count) != (sf_count_t)count)
    throw CliError("cannot write " + output.targetPath() + ": " + sf_strerror(file));
}

void SoundWriter::commit() {
  const int status = sf_close(file);
  file = nullptr;
  if (status != 0) throw CliError("cannot write " + output.targetPath() + ": " + sf_error_number(status));
  output.commit();
}

}  // namespace tavl
