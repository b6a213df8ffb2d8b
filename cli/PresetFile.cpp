// The program and bank file layouts. Every number is big-endian, floats as their IEEE bits.
//
//   program  'CcnK' byteSize 'FxCk' version=1 id pluginVersion numParams name[28] float[numParams]
//   bank     'CcnK' byteSize 'FxBk' version=1|2 id pluginVersion numPrograms
//            (version 2: currentProgram) reserved to 128 bytes, then numPrograms program records
//
// byteSize counts the bytes after itself. 'FxPh' and 'FxCh' are the opaque-chunk forms, which
// this plug-in does not use.
#include "cli/PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "cli/Cli.h"
#include "vst/vst2abi.h"

namespace tavl {

namespace {

// Turns ProgramData into the big-endian bytes of program and bank files and back, and loads such
// files from disk under a size limit. On the encode side both file kinds share appendProgram, so a
// bank holds the same records a program file does. On the decode side readPresetFile loads the
// bytes, and decodePresetFile walks them with a Reader whose position only moves forward, so
// fields must be read in file order. A failed check throws a CliError that names the path.
constexpr int32_t kChunkMagic = vstFourCC('C', 'c', 'n', 'K');
constexpr int32_t kProgramMagic = vstFourCC('F', 'x', 'C', 'k');
constexpr int32_t kProgramChunkMagic = vstFourCC('F', 'x', 'P', 'h');
constexpr int32_t kBankMagic = vstFourCC('F', 'x', 'B', 'k');
constexpr int32_t kBankChunkMagic = vstFourCC('F', 'x', 'C', 'h');
constexpr size_t kNameBytes = 28;
// Seven 32-bit fields and the name, so the first parameter value of a record starts at this
// offset.
constexpr size_t kProgramHeader = 7 * 4 + kNameBytes;  // 56
// Seven 32-bit fields and a 128-byte area whose first four bytes carry currentProgram; the first
// program record starts at this offset.
constexpr size_t kBankHeader = 7 * 4 + 128;            // 156

// Shifting sends the most significant byte first whatever the machine's own byte order: 56 goes
// out as 00 00 00 38 in hex.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

// memcpy takes the bit pattern without a type-punning cast; 1.0f goes out as 3F 80 00 00.
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(out, bits);
}

void appendProgram(std::vector<uint8_t>& out, int32_t id, int32_t version, const ProgramData& p) {
  put32(out, (uint32_t)kChunkMagic);
  // The size leaves out the magic and itself, hence the 8. With 10 values it is 56 - 8 + 40 = 88,
  // in a record of 96 bytes.
  put32(out, (uint32_t)(kProgramHeader - 8 + 4 * p.values.size()));
  put32(out, (uint32_t)kProgramMagic);
  put32(out, 1);
  put32(out, (uint32_t)id);
  put32(out, (uint32_t)version);
  put32(out, (uint32_t)p.values.size());
  // The field starts zeroed and takes at most 27 bytes of the name, so a longer name is cut and a
  // terminating zero always remains.
  char name[kNameBytes] = {};
  std::memcpy(name, p.name.data(), std::min(p.name.size(), kNameBytes - 1));
  out.insert(out.end(), name, name + kNameBytes);
  for (float v : p.values) putFloat(out, v);
}

// Reads fields in order and reports where the file ends too early.
class Reader {
 public:
  // The byte vector is held by reference and must outlive the Reader; the path is copied.
  Reader(const std::vector<uint8_t>& data, const std::string& filePath) : bytes(data), path(filePath) {}
  size_t position() const { return at; }
  void need(size_t count, const std::string& what) const {
    // Each advance is checked here first, so the position never passes the end and this
    // subtraction cannot wrap. Comparing at + count with the size could overflow for a huge count.
    if (bytes.size() - at < count)
      throw CliError(path + " is truncated: it ends at byte " + std::to_string(bytes.size()) + " in " + what +
                     ", which needs " + std::to_string(at + count));
  }
  uint32_t u32(const std::string& what) {
    need(4, what);
    const uint32_t v = (uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16 | (uint32_t)bytes[at + 2] << 8 |
                       (uint32_t)bytes[at + 3];
    at += 4;
    return v;
  }
  std::string name(const std::string& what) {
    need(kNameBytes, what);
    const char* text = (const char*)&bytes[at];
    at += kNameBytes;
    // Stops at the first zero byte, or after 28 bytes when the field has no terminator.
    return std::string(text, strnlen(text, kNameBytes));
  }
  void skip(size_t count, const std::string& what) {
    need(count, what);
    at += count;
  }

 private:
  const std::vector<uint8_t>& bytes;
  std::string path;
  size_t at = 0;
};

std::string magicText(uint32_t magic) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = (char)((magic >> shift) & 0xff);
    // Bytes outside printable ASCII become '?', so a binary file still gives a readable message.
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison.
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return "'" + text + "'";
}

void checkOuterMagic(uint32_t magic, const std::string& path) {
  if (magic != (uint32_t)kChunkMagic)
    throw CliError(path + " is not a VST program or bank file: it starts with " + magicText(magic) +
                   ", not 'CcnK'");
}

void checkId(uint32_t id, const std::string& path, const PresetTarget& target) {
  if ((int32_t)id != target.pluginId)
    throw CliError(path + " is for the plug-in with id " + idText((int32_t)id) + ", not " + target.pluginName + " (" +
                   idText(target.pluginId) + ")");
}

// One program record, from its 'CcnK' on.
ProgramData readProgram(Reader& in, const std::string& path, const PresetTarget& target, const std::string& where) {
  checkOuterMagic(in.u32(where), path);
  in.u32(where);  // byteSize: the counts below decide what follows
  const uint32_t magic = in.u32(where);
  // Tested ahead of the general magic check so that the user learns the file is the chunk form,
  // not merely that the magic is wrong.
  if (magic == (uint32_t)kProgramChunkMagic)
    throw CliError(path + " holds " + where + " as an opaque chunk, which " + target.pluginName +
                   " does not use; it needs a parameter list ('FxCk')");
  if (magic != (uint32_t)kProgramMagic)
    throw CliError(path + ": " + where + " has the magic " + magicText(magic) + ", not 'FxCk'");
  in.u32(where);  // format version
  checkId(in.u32(where), path, target);
  in.u32(where);  // plug-in version
  const uint32_t count = in.u32(where);
  // The count must match exactly, which also bounds the loop below before any value is read.
  if (count != (uint32_t)target.numParams)
    throw CliError(path + ": " + where + " has " + std::to_string(count) + " parameters; " + target.pluginName +
                   " has " + std::to_string(target.numParams));
  ProgramData p;
  p.name = in.name(where);
  // Checks all the values at once, so a short file is reported as ending in the parameter values
  // before any is decoded.
  in.need(4 * (size_t)count, where + "'s parameter values");
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bits = in.u32(where);
    float v;
    std::memcpy(&v, &bits, 4);
    if (!std::isfinite(v))
      throw CliError(path + ": " + where + " holds a value that is not a number for parameter " + std::to_string(i));
    p.values.push_back(v);
  }
  return p;
}

}  // namespace

// An empty result means at least one byte is unprintable; idText then falls back to the decimal
// number.
std::string fourCharacters(int32_t id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = (char)((id >> shift) & 0xff);
    if (c < 32 || c > 126) return "";
    text += c;
  }
  return text;
}

std::string idText(int32_t id) {
  const std::string text = fourCharacters(id);
  return text.empty() ? std::to_string(id) : "'" + text + "'";
}

std::vector<uint8_t> encodeProgramFile(int32_t pluginId, int32_t pluginVersion, const ProgramData& program) {
  std::vector<uint8_t> out;
  appendProgram(out, pluginId, pluginVersion, program);
  return out;
}

std::vector<uint8_t> encodeBankFile(int32_t pluginId, int32_t pluginVersion, int currentProgram,
                                    const std::vector<ProgramData>& programs) {
  // The records are encoded first because the header's byteSize needs their total length. Two
  // programs of 10 parameters give 192 bytes, a byteSize of 156 - 8 + 192 = 340 and a file of 348.
  std::vector<uint8_t> records;
  for (const ProgramData& p : programs) appendProgram(records, pluginId, pluginVersion, p);
  std::vector<uint8_t> out;
  put32(out, (uint32_t)kChunkMagic);
  put32(out, (uint32_t)(kBankHeader - 8 + records.size()));
  put32(out, (uint32_t)kBankMagic);
  put32(out, 2);
  put32(out, (uint32_t)pluginId);
  put32(out, (uint32_t)pluginVersion);
  put32(out, (uint32_t)programs.size());
  put32(out, (uint32_t)currentProgram);
  // Eight fields, 32 bytes, are written so far; this adds the 124 reserved zero bytes before the
  // records.
  out.resize(kBankHeader, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

std::vector<uint8_t> readPresetFile(const std::string& path, const PresetTarget& target) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
  // Closes the descriptor on every way out from here on, including the throws.
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor, not the path, so the checks below hold for the very file that
  // is then read.
  if (fstat(fd, &st) != 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw CliError("cannot read " + path + ": it is a folder, not a program or bank file");
  if (!S_ISREG(st.st_mode))
    throw CliError("cannot read " + path + ": it is not a regular file (a device or a pipe), so not a program or bank file");
  // For 16 programs of 10 parameters this is 156 + 16 * (56 + 40) = 1692 bytes.
  const size_t largest = kBankHeader + (size_t)target.numPrograms * (kProgramHeader + 4 * (size_t)target.numParams);
  if ((unsigned long long)st.st_size > largest)
    throw CliError("cannot read " + path + ": it holds " + std::to_string((long long)st.st_size) + " bytes, more than " +
                   "a bank of " + target.pluginName + " (" + std::to_string(largest) + " bytes), so it is no program " +
                   "or bank file of it");
  // One byte more than the limit, in case the file grew since fstat.
  std::vector<uint8_t> bytes(largest + 1);
  size_t got = 0;
  // read may deliver less than asked for, so the loop goes on until the end of the file or a full
  // buffer; a call interrupted by a signal is repeated.
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw CliError("cannot read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    got += (size_t)n;
  }
  if (got > largest) throw CliError("cannot read " + path + ": it grew while being read");
  bytes.resize(got);
  return bytes;
}

PresetContents decodePresetFile(const std::vector<uint8_t>& bytes, const std::string& path, const PresetTarget& target) {
  Reader in(bytes, path);
  checkOuterMagic(in.u32("the header"), path);
  in.u32("the header");
  const uint32_t magic = in.u32("the header");
  PresetContents contents;
  // The chunk form takes this branch too, because readProgram has the message that explains it.
  if (magic == (uint32_t)kProgramMagic || magic == (uint32_t)kProgramChunkMagic) {
    // readProgram expects to start at 'CcnK', which the first Reader has already passed, so a
    // second one starts at byte 0.
    Reader again(bytes, path);
    contents.programs.push_back(readProgram(again, path, target, "the program"));
    contents.pluginId = target.pluginId;
    return contents;
  }
  if (magic == (uint32_t)kBankChunkMagic)
    throw CliError(path + " holds its bank as an opaque chunk, which " + target.pluginName +
                   " does not use; it needs a bank of parameter lists ('FxBk')");
  if (magic != (uint32_t)kBankMagic)
    throw CliError(path + " is neither a program nor a bank file: its type is " + magicText(magic) +
                   ", not 'FxCk' or 'FxBk'");
  contents.bank = true;
  const uint32_t version = in.u32("the bank header");
  checkId(in.u32("the bank header"), path, target);
  contents.pluginId = target.pluginId;
  contents.pluginVersion = (int32_t)in.u32("the bank header");
  const uint32_t count = in.u32("the bank header");
  // A bank with fewer programs than the plug-in is accepted; an empty one is not.
  if (count < 1 || count > (uint32_t)target.numPrograms)
    throw CliError(path + " holds " + std::to_string(count) + " programs; " + target.pluginName + " has 1 to " +
                   std::to_string(target.numPrograms));
  const uint32_t current = in.u32("the bank header");
  // Version 1 has no such field, so its bytes are ignored. An index outside the bank also becomes
  // 0: with 3 programs, 3 is out of range.
  contents.currentProgram = version >= 2 && current < count ? (int)current : 0;
  // The position is 32 here, so this skips 124 bytes to the first record in both versions.
  in.skip(kBankHeader - in.position(), "the bank header");
  for (uint32_t i = 0; i < count; ++i)
    contents.programs.push_back(readProgram(in, path, target, "program " + std::to_string(i)));
  return contents;
}

}  // namespace tavl
