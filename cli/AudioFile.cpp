// Sound file reading and writing with libsndfile.
#include "cli/AudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "cli/Cli.h"

namespace tavl {

namespace {

struct NamedFormat {
  const char* name;
  int major;
};
const NamedFormat kFormats[] = {{"wav", SF_FORMAT_WAV}, {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC},
                                {"ogg", SF_FORMAT_OGG},  {"raw", SF_FORMAT_RAW}};

struct NamedBits {
  const char* name;
  int subtype;
};
const NamedBits kBits[] = {{"16", SF_FORMAT_PCM_16}, {"24", SF_FORMAT_PCM_24}, {"32", SF_FORMAT_PCM_32},
                           {"float", SF_FORMAT_FLOAT}};

std::string extensionOf(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return toLower(path.substr(dot + 1));
}

// Names of formats tavl does not write; output under such a name is refused whatever --format says.
bool foreignAudioExtension(const std::string& ext) {
  static const char* const kForeign[] = {"mp3", "mp2", "mpa", "m4a", "m4b", "mp4", "aac", "opus", "wma",
                                         "ape", "wv",  "ac3", "dts", "amr", "mka", "webm", "alac", "ra"};
  for (const char* f : kForeign)
    if (ext == f) return true;
  return false;
}

int majorFromExtension(const std::string& path) {
  const std::string ext = extensionOf(path);
  if (ext == "wav") return SF_FORMAT_WAV;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
  if (ext == "flac") return SF_FORMAT_FLAC;
  if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG;
  if (ext == "raw" || ext == "pcm") return SF_FORMAT_RAW;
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

// libsndfile shortens the length of a container whose data chunk runs past the end of the file
// and notes it in its log ("data : 352800 (should be 29956)"); that note is the only trace of a
// file cut short. Formats that keep a frame count of their own (FLAC) show it by reading less.
bool logShowsShortData(SNDFILE* file) {
  std::vector<char> log(16384, 0);
  sf_command(file, SFC_GET_LOG_INFO, log.data(), (int)log.size() - 1);
  std::istringstream lines(std::string(log.data()));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string chunk = trim(line);
    const bool dataChunk = chunk.compare(0, 4, "data") == 0 || chunk.compare(0, 4, "SSND") == 0;
    // All ones is the length a stream's header gives when it is not known: "up to the end".
    const bool unknownLength = chunk.find(": 4294967295 ") != std::string::npos;
    if (dataChunk && !unknownLength && chunk.find("(should be") != std::string::npos) return true;
    if (chunk.find("> file length") != std::string::npos) return true;
  }
  return false;
}

// How messages name an output: "-" is stdout.
std::string shownName(const std::string& path) { return path == "-" ? "stdout" : path; }

}  // namespace

std::string outputExtension(const std::string& inputPath, const std::string& format, int inputFormat) {
  if (!format.empty()) {
    const std::string f = toLower(format);
    return f == "aiff" ? "aiff" : f;
  }
  const std::string ext = extensionOf(inputPath);
  if (majorFromExtension(inputPath)) return ext;
  switch (inputFormat & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AIFF: return "aiff";
    case SF_FORMAT_FLAC: return "flac";
    case SF_FORMAT_OGG: return "ogg";
    default: return "wav";
  }
}

namespace {

// Copies all of stdin into an unnamed temporary file; returns its descriptor, at the start.
int spoolStdin() {
  FILE* spool = std::tmpfile();
  if (!spool) throw CliError(std::string("cannot make a temporary file for stdin: ") + std::strerror(errno));
  const int fd = dup(fileno(spool));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fclose(spool);
      close(fd);
      throw CliError(std::string("cannot read stdin: ") + std::strerror(errno));
    }
    if (n == 0) break;
    if (std::fwrite(buffer.data(), 1, (size_t)n, spool) != (size_t)n) {
      std::fclose(spool);
      close(fd);
      throw CliError(std::string("cannot keep stdin in a temporary file: ") + std::strerror(errno));
    }
  }
  const bool flushed = std::fflush(spool) == 0;
  std::fclose(spool);  // the duplicate keeps the file
  if (!flushed || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    throw CliError(std::string("cannot keep stdin in a temporary file: ") + std::strerror(errno));
  }
  return fd;
}

}  // namespace

// libsndfile reads through these so that the reader sees where the file's bytes run out: a
// decoder that fails before then met damage, not the end of a file cut short.
sf_count_t SoundReader::ioLength(void* self) {
  struct stat st {};
  return fstat(static_cast<SoundReader*>(self)->fd, &st) == 0 ? (sf_count_t)st.st_size : -1;
}

sf_count_t SoundReader::ioSeek(sf_count_t offset, int whence, void* self) {
  return (sf_count_t)lseek(static_cast<SoundReader*>(self)->fd, (off_t)offset, whence);
}

sf_count_t SoundReader::ioRead(void* data, sf_count_t count, void* self) {
  SoundReader& r = *static_cast<SoundReader*>(self);
  sf_count_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(r.fd, static_cast<char*>(data) + got, (size_t)(count - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  if (got < count) r.reachedEnd = true;
  return got;
}

sf_count_t SoundReader::ioTell(void* self) {
  return (sf_count_t)lseek(static_cast<SoundReader*>(self)->fd, 0, SEEK_CUR);
}

SoundReader::SoundReader(const std::string& path) : filePath(path) {
  if (path == "-") {
    if (isatty(STDIN_FILENO))
      throw CliError("stdin is a terminal; pipe a sound file into tavl (... | tavl render - OUT) or name the file");
    struct stat st {};
    fromPipe = fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode);
    fd = fromPipe ? spoolStdin() : STDIN_FILENO;
    ownsFd = fromPipe;
  } else {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw CliError("cannot read " + path + ": it is a folder, not a sound file");
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
    ownsFd = true;
    // A named pipe streams as it comes, read by libsndfile itself, which knows pipes; there
    // the end of the bytes is not known, so any decoding error counts as damage.
    streamed = !S_ISREG(st.st_mode);
  }
  SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, nullptr, ioTell};
  file = streamed ? sf_open_fd(fd, SFM_READ, &sfInfo, SF_FALSE) : sf_open_virtual(&io, SFM_READ, &sfInfo, this);
  const std::string shown = path == "-" ? "stdin" : path;
  if (!file) {
    if (ownsFd) close(fd);
    throw CliError("cannot read " + shown + ": " + sf_strerror(nullptr) +
                   " (tavl reads what libsndfile reads: WAV, AIFF, FLAC, Ogg and more)");
  }
  if (sfInfo.channels < 1 || sfInfo.channels > 2) {
    const int n = sfInfo.channels;
    sf_close(file);
    file = nullptr;
    if (ownsFd) close(fd);
    throw CliError(shown + " has " + std::to_string(n) + " channels; tavl takes mono or stereo files only");
  }
  // A stream written to a pipe cannot give its length in its header, so the header's length
  // says nothing there.
  headerPromisesMore = !fromPipe && logShowsShortData(file);
}

SoundReader::~SoundReader() {
  if (file) sf_close(file);
  if (ownsFd) close(fd);
}

long long SoundReader::read(float* interleaved, long long count) {
  const long long got = (long long)sf_readf_float(file, interleaved, (sf_count_t)count);
  if (got > 0) framesRead += got;
  if (got < count && sf_error(file) != SF_ERR_NO_ERROR && !reachedEnd) {
    std::string why = sf_strerror(file);
    if (why.compare(0, 8, "Error : ") == 0) why = why.substr(8);
    while (!why.empty() && why.back() == '.') why.pop_back();
    char at[64];
    std::snprintf(at, sizeof at, "%.2f s", (double)framesRead / sfInfo.samplerate);
    throw CliError((filePath == "-" ? std::string("stdin") : filePath) + " is damaged: the decoder failed at " + at +
                   " (" + why + ")");
  }
  return got;
}

int chooseOutputFormat(const SF_INFO& input, const OutputRequest& request) {
  int major = 0;
  if (!request.format.empty()) {
    for (const NamedFormat& f : kFormats)
      if (toLower(request.format) == f.name) major = f.major;
    if (!major) throw CliError("unknown --format '" + request.format + "'; choose wav, aiff, flac, ogg or raw");
  }
  const int inputMajor = input.format & SF_FORMAT_TYPEMASK;
  if (request.path == "-") {
    if (isatty(STDOUT_FILENO))
      throw CliError("stdout is a terminal; pipe the sound on (tavl render IN - | ...) or name an output file");
    // stdout: the input's container where it streams, else what --format says.
    if (!major && (inputMajor == SF_FORMAT_WAV || inputMajor == SF_FORMAT_FLAC || inputMajor == SF_FORMAT_OGG))
      major = inputMajor;
    if (!major) throw CliError("writing to stdout needs --format wav, flac, ogg or raw (" + majorName(inputMajor) +
                               ", the input's, does not stream)");
    if (major == SF_FORMAT_AIFF)
      throw CliError("AIFF cannot be written to stdout, since its header needs the length; choose --format wav, flac, "
                     "ogg or raw");
  }
  // The name must not promise another format than the one written.
  const std::string ext = extensionOf(request.path);
  if (foreignAudioExtension(ext))
    throw CliError("cannot write " + request.path + ": tavl does not write ." + ext +
                   " files; name it .wav, .aiff, .flac, .ogg or .raw");
  const int named = majorFromExtension(request.path);
  if (major && named && named != major)
    throw CliError("cannot write " + request.path + ": the name says " + majorName(named) + " but --format asks for " +
                   majorName(major) + "; make them agree");
  if (!major) major = named;
  if (!major)
    throw CliError("cannot tell the format from the name " + request.path +
                   "; name it .wav, .aiff, .flac, .ogg or .raw, or give --format");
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

  if (major == inputMajor && formatWorks(input.format, channels, rate)) return input.format;
  // Only a sample depth carries over to another container; a compressed input's coding (MP3,
  // Vorbis, Opus) does not, and libsndfile would accept MP3 in a WAV only to refuse to write it.
  const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
  const bool depth = integerBits(input.format) > 0 || inputSubtype == SF_FORMAT_FLOAT || inputSubtype == SF_FORMAT_DOUBLE;
  for (int subtype : {depth ? inputSubtype : 0, (int)SF_FORMAT_VORBIS, (int)SF_FORMAT_FLOAT, (int)SF_FORMAT_PCM_24,
                      (int)SF_FORMAT_PCM_16})
    if (subtype && formatWorks(major | subtype, channels, rate)) return major | subtype;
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

Dither defaultDither(int format) {
  const int bits = integerBits(format);
  return bits > 0 && bits <= 16 ? Dither::tpdf : Dither::none;
}

Dither chooseDither(const std::string& choice, int format) {
  if (choice.empty()) return defaultDither(format);
  if (toLower(choice) == "none") return Dither::none;
  if (toLower(choice) == "tpdf") return Dither::tpdf;
  throw CliError("unknown --dither '" + choice + "'; choose none or tpdf");
}

const char* ditherName(Dither dither) { return dither == Dither::tpdf ? "tpdf" : "none"; }

int integerBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
  }
}

// A sample this close to an output step (in steps) already lies on the grid: the plug-in's
// anti-denormal offset of 1e-8 keeps a bypassed 16-bit input within 1/3000 of a step.
constexpr double kOnGrid = 1.0 / 1024;

IntegerConverter::IntegerConverter(int bits, Dither dither)
    : bitCount(bits),
      scale(std::ldexp(1.0, bits - 1)),
      lowest(-std::ldexp(1.0, bits - 1)),
      highest(std::ldexp(1.0, bits - 1) - 1.0),
      dithered(dither == Dither::tpdf) {}

// xorshift64*: one draw gives the two uniform numbers in [0, 1) whose difference is the
// triangular noise, from its two 32-bit halves.
double IntegerConverter::triangular() {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  const uint64_t bits = state * 0x2545F4914F6CDD1DULL;
  return ((double)(uint32_t)(bits >> 32) - (double)(uint32_t)bits) * 0x1.0p-32;
}

// The nearest integer, ties to even, without a library call: adding and removing 1.5 * 2^52
// leaves the integer nearest to any |v| below 2^51; callers clamp far below that.
inline double nearestInteger(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;
}

void IntegerConverter::convert(const float* in, int32_t* out, size_t count) {
  constexpr double kFar = 0x1.0p40;  // beyond every full scale, so clipped all the same
  for (size_t i = 0; i < count; ++i) {
    double v = (double)in[i] * scale;
    if (std::isnan(v)) v = 0.0;
    v = v > kFar ? kFar : v < -kFar ? -kFar : v;
    if (dithered) {
      // Drawn for every sample, so the noise at a position does not depend on the samples before it.
      const double noise = triangular();
      if (std::fabs(v - nearestInteger(v)) > kOnGrid) v += noise;
    }
    double q = nearestInteger(v);
    if (q > highest || q < lowest) {
      ++clippedSamples;
      q = q > highest ? highest : lowest;
    }
    out[i] = (int32_t)((int64_t)q * ((int64_t)1 << (32 - bitCount)));
  }
}

SampleEncoder::SampleEncoder(int format, int channels, Dither dither) : channelCount(channels) {
  // Integer output is converted here rather than by libsndfile, whose conversion with clipping
  // truncates instead of rounding.
  if (const int bits = integerBits(format)) converter = std::make_unique<IntegerConverter>(bits, dither);
}

void SampleEncoder::encode(const float* interleaved, long long frames) {
  const size_t count = (size_t)frames * (size_t)channelCount;
  if (!converter) {
    if (meter) meter->add(interleaved, (size_t)frames);
    return;
  }
  converted.resize(count);
  converter->convert(interleaved, converted.data(), count);
  if (!meter) return;
  readBack.resize(count);
  for (size_t i = 0; i < count; ++i) readBack[i] = (float)((double)converted[i] * 0x1.0p-31);
  meter->add(readBack.data(), (size_t)frames);
}

namespace {

// The header of a WAV file of unknown length, as programs that stream WAV write it: the RIFF
// and data sizes all ones, which readers take as "up to the end of the stream".
std::vector<uint8_t> streamedWavHeader(int subtype, int channels, int rate) {
  const bool isFloat = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
  const int bits = subtype == SF_FORMAT_DOUBLE ? 64 : isFloat ? 32 : integerBits(subtype);
  std::vector<uint8_t> h;
  auto text = [&](const char* four) { h.insert(h.end(), four, four + 4); };
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.push_back((uint8_t)(v >> (8 * i)));
  };
  text("RIFF");
  le(0xFFFFFFFFu, 4);
  text("WAVE");
  text("fmt ");
  le(16, 4);
  le(isFloat ? 3 : 1, 2);
  le((uint32_t)channels, 2);
  le((uint32_t)rate, 4);
  le((uint32_t)(rate * channels * bits / 8), 4);
  le((uint32_t)(channels * bits / 8), 2);
  le((uint32_t)bits, 2);
  text("data");
  le(0xFFFFFFFFu, 4);
  return h;
}

}  // namespace

SoundWriter::SoundWriter(const std::string& targetPath, int format, int channels, int sampleRate, Dither dither)
    : target(targetPath), encoder(format, channels, dither) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  int fd = STDOUT_FILENO;
  if (target != "-") {
    output = std::make_unique<TemporaryFile>(target);
    fd = output->takeDescriptor();
  } else if (struct stat st {}; fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // libsndfile writes FLAC, Ogg and raw to a pipe, but not WAV, whose header it would fill in
    // at the end: here the header goes first with its lengths unknown, and raw samples follow.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
      const int subtype = format & SF_FORMAT_SUBMASK;
      const std::vector<uint8_t> header = streamedWavHeader(subtype, channels, sampleRate);
      if (::write(fd, header.data(), header.size()) != (ssize_t)header.size())
        throw CliError(std::string("cannot write stdout: ") + std::strerror(errno));
      info.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    }
  }
  file = sf_open_fd(fd, SFM_WRITE, &info, output ? SF_TRUE : SF_FALSE);
  if (!file) {
    const std::string why = sf_strerror(nullptr);
    if (output) close(fd);
    throw CliError("cannot write " + shownName(target) + " as " + describeFormat(format) + ": " + why);
  }
  // A float file's peak chunk carries the time it was written, so two renders of the same input
  // would differ in their header; without it a render repeats byte for byte.
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundWriter::~SoundWriter() {
  if (file) sf_close(file);
}

void SoundWriter::write(const float* interleaved, long long count) {
  encoder.encode(interleaved, count);
  const sf_count_t written = encoder.integerOutput() ? sf_writef_int(file, encoder.integers(), (sf_count_t)count)
                                                     : sf_writef_float(file, interleaved, (sf_count_t)count);
  if (written != (sf_count_t)count) throw CliError("cannot write " + shownName(target) + ": " + sf_strerror(file));
}

void SoundWriter::commit() {
  const int status = sf_close(file);
  file = nullptr;
  if (status != 0) throw CliError("cannot write " + shownName(target) + ": " + sf_error_number(status));
  if (output) output->commit();
}

}  // namespace tavl
