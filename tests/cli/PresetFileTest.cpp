// Program and bank files through tavl: written, read back bit for bit, rendered with, and
// refused with a clear line when they belong to another plug-in or are damaged.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;
using testing_support::bitsOf;
using testing_support::makePlugin;

uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t)(unsigned char)b[at] << 24 | (uint32_t)(unsigned char)b[at + 1] << 16 |
         (uint32_t)(unsigned char)b[at + 2] << 8 | (uint32_t)(unsigned char)b[at + 3];
}

void putBe32(std::string& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + (size_t)k] = (char)(v >> (24 - 8 * k));
}

// One program record as the file lays it out, checked field by field.
struct Record {
  std::string name;
  std::vector<uint32_t> bits;
};

Record parseRecord(const std::string& b, size_t at) {
  EXPECT_EQ(b.substr(at, 4), "CcnK");
  EXPECT_EQ(be32(b, at + 4), 56u - 8u + 4u * 23u) << "byteSize counts what follows it";
  EXPECT_EQ(b.substr(at + 8, 4), "FxCk");
  EXPECT_EQ(b.substr(at + 16, 4), "QzLv");
  EXPECT_EQ(be32(b, at + 24), 23u);
  Record r;
  r.name = std::string(b.c_str() + at + 28);
  for (int i = 0; i < 23; ++i) r.bits.push_back(be32(b, at + 56 + 4 * (size_t)i));
  return r;
}

// The values the in-process host holds for a program, with one parameter changed.
std::vector<uint32_t> hostValues(int program, int changed, float value) {
  auto plugin = makePlugin();
  plugin->setProgram(program);
  if (changed >= 0) plugin->setParameter(changed, value);
  std::vector<uint32_t> bits;
  for (int i = 0; i < 23; ++i) bits.push_back(bitsOf(plugin->parameter(i)));
  return bits;
}

class Presets : public Cli {
 protected:
  // The Output value that -3dB maps to, as tavl chooses it.
  float outputAtMinus3() {
    const nlohmann::json j = parseJson(tavl("info --json --set Output=-3dB").out);
    return j["parameters"][16]["value"].get<float>();
  }
};

TEST_F(Presets, ProgramFileRoundTripsAndRenders) {
  ASSERT_EQ(tavl("preset save d.fxp --program drums --set Output=-3dB").status, 0);
  const std::string file = slurp(path("d.fxp"));
  ASSERT_EQ(file.size(), 56u + 4u * 23u);
  const Record r = parseRecord(file, 0);
  EXPECT_EQ(r.name, "drums");
  EXPECT_EQ(r.bits, hostValues(6, 16, outputAtMinus3())) << "big-endian IEEE bits of every value";
  EXPECT_EQ(r.bits[12], bitsOf(1.16f)) << "Drive beyond 1 is kept";

  // Read back and written again: the same bytes.
  ASSERT_EQ(tavl("preset save again.fxp --preset d.fxp").status, 0);
  EXPECT_EQ(slurp(path("again.fxp")), file);

  writeSound(path("in.wav"), testSignal(2, 4000));
  ASSERT_EQ(tavl("render in.wav a.wav --bits float --preset d.fxp").status, 0);
  ASSERT_EQ(tavl("render in.wav b.wav --bits float --program drums --set Output=-3dB").status, 0);
  EXPECT_EQ(readSound(path("a.wav")).samples, readSound(path("b.wav")).samples);
}

TEST_F(Presets, BankFileRoundTripsWithNamesAndCurrentProgram) {
  ASSERT_EQ(tavl("bank export b.fxb --program 6 --set Output=-3dB").status, 0);
  const std::string bank = slurp(path("b.fxb"));
  ASSERT_EQ(bank.size(), 156u + 32u * (56u + 4u * 23u));
  EXPECT_EQ(bank.substr(0, 4), "CcnK");
  EXPECT_EQ(be32(bank, 4), bank.size() - 8);
  EXPECT_EQ(bank.substr(8, 4), "FxBk");
  EXPECT_EQ(bank.substr(16, 4), "QzLv");
  EXPECT_EQ(be32(bank, 24), 32u);
  EXPECT_EQ(be32(bank, 28), 6u) << "current program";
  const char* names[] = {"Universal1", "Universal2", "acc guitar1", "acc guitar2", "vocal1", "vocal2",
                         "drums",      "piano",      "violino",     "mix1",        "mix2",   "Init"};
  for (int p = 0; p < 32; ++p) {
    const Record r = parseRecord(bank, 156 + (size_t)p * (56 + 4 * 23));
    EXPECT_EQ(r.name, names[std::min(p, 11)]) << p;
    EXPECT_EQ(r.bits, hostValues(p, p == 6 ? 16 : -1, outputAtMinus3())) << p;
  }

  ASSERT_EQ(tavl("bank export c.fxb --preset b.fxb").status, 0);
  EXPECT_EQ(slurp(path("c.fxb")), bank);

  // A program picked from the bank by name, and the bank's own current program by default.
  ASSERT_EQ(tavl("preset save v.fxp --preset b.fxb --program vocal1").status, 0);
  EXPECT_EQ(parseRecord(slurp(path("v.fxp")), 0).bits, hostValues(4, -1, 0));
  writeSound(path("in.wav"), testSignal(1, 3000));
  ASSERT_EQ(tavl("render in.wav a.wav --bits float --preset b.fxb").status, 0);
  ASSERT_EQ(tavl("render in.wav b.wav --bits float --program drums --set Output=-3dB").status, 0);
  EXPECT_EQ(readSound(path("a.wav")).samples, readSound(path("b.wav")).samples);
}

TEST_F(Presets, DamagedOrForeignFilesAreRefused) {
  ASSERT_EQ(tavl("preset save p.fxp").status, 0);
  ASSERT_EQ(tavl("bank export b.fxb").status, 0);
  const std::string program = slurp(path("p.fxp")), bank = slurp(path("b.fxb"));
  auto patched = [](std::string b, size_t at, const char* four) {
    b.replace(at, 4, four, 4);
    return b;
  };
  std::string fewer = program;
  putBe32(fewer, 24, 10);
  std::string bankFewer = bank;
  putBe32(bankFewer, 156 + 3 * (56 + 4 * 23) + 24, 22);
  std::string nan = program;
  putBe32(nan, 56, 0x7fc00000u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* mentions;
  } cases[] = {
      {"id.fxp", patched(program, 16, "AbCd"), "'AbCd'"},
      {"count.fxp", fewer, "10 parameters"},
      {"short.fxp", program.substr(0, 100), "truncated"},
      {"header.fxp", program.substr(0, 10), "truncated"},
      {"magic.fxp", patched(program, 0, "RIFF"), "'RIFF'"},
      {"type.fxp", patched(program, 8, "XXXX"), "'XXXX'"},
      {"chunk.fxp", patched(program, 8, "FxPh"), "opaque chunk"},
      {"nan.fxp", nan, "not a number"},
      {"bankid.fxb", patched(bank, 16, "AbCd"), "'AbCd'"},
      {"bankcount.fxb", bankFewer, "program 3 has 22 parameters"},
      {"bankshort.fxb", bank.substr(0, bank.size() - 1), "truncated"},
      {"bankchunk.fxb", patched(bank, 8, "FxCh"), "opaque chunk"},
      {"empty.fxp", "", "truncated"},
  };
  writeSound(path("in.wav"), testSignal(2, 1000));
  for (const Case& c : cases) {
    writeBytes(path(c.name), c.bytes);
    for (const std::string command : {"render in.wav out.wav --preset ", "info --preset "}) {
      const Outcome r = tavl(command + c.name);
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.name), std::string::npos) << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
    }
  }
  EXPECT_EQ(listing(dir).count("out.wav"), 0u);

  // What cannot be a preset at all is refused before a byte is read: /dev/zero would never end.
  mkfifo(path("pipe.fxp").c_str(), 0644);
  writeBytes(path("long.fxb"), bank + "x");
  std::ofstream(path("huge.fxb")).close();
  ASSERT_EQ(truncate(path("huge.fxb").c_str(), 2000000000), 0);
  const struct {
    const char* file;
    const char* mentions;
  } notPresets[] = {{"/dev/zero", "not a regular file"}, {"pipe.fxp", "not a regular file"},
                    {".", "folder"},                      {"long.fxb", "4893 bytes, more than a bank of TAV Lustrance (4892"},
                    {"huge.fxb", "2000000000 bytes"}};
  for (const auto& c : notPresets) {
    const Outcome r = tavl(std::string("info --preset ") + c.file);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.file << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.file << ": " << r.err;
  }
  // Wrong names and existing files, before anything is written.
  EXPECT_NE(tavl("preset save p.fxb").err.find(".fxp"), std::string::npos);
  EXPECT_NE(tavl("bank export b.fxp").err.find(".fxb"), std::string::npos);
  EXPECT_NE(tavl("preset save p.fxp").err.find("--force"), std::string::npos);
  EXPECT_EQ(tavl("preset save p.fxp --force").status, 0);
}

// A program file whose values reach the formulas' poles or blow the level up (saturation off):
// each is held at its limit, so the file sounds as one that holds the limits (all in range but
// the drums preset's own Drive), and a program saved from it holds them too.
TEST_F(Presets, ValuesPastTheirLimitsAreHeldThere) {
  ASSERT_EQ(tavl("preset save p.fxp --program drums --set Saturation=off").status, 0);
  const std::string program = slurp(path("p.fxp"));
  auto withValues = [&](std::initializer_list<std::pair<int, float>> values) {
    std::string b = program;
    for (const auto& [index, value] : values) putBe32(b, 56 + 4 * (size_t)index, bitsOf(value));
    return b;
  };
  writeBytes(path("past.fxp"), withValues({{12, 2.0f}, {3, 1e30f}, {7, -1e30f}, {10, -2.0f}, {9, 1.852f}}));
  writeBytes(path("held.fxp"), withValues({{12, 1.16f}, {3, 1.0f}, {7, -1.0f}, {10, 0.0f}, {9, 1.0f}}));
  writeSound(path("in.wav"), testSignal(2, 20000));
  ASSERT_EQ(tavl("render in.wav past.wav --bits float --preset past.fxp").status, 0);
  ASSERT_EQ(tavl("render in.wav held.wav --bits float --preset held.fxp").status, 0);
  EXPECT_EQ(readSound(path("past.wav")).samples, readSound(path("held.wav")).samples);
  ASSERT_EQ(tavl("preset save again.fxp --preset past.fxp").status, 0);
  EXPECT_EQ(slurp(path("again.fxp")), slurp(path("held.fxp")));
}

}  // namespace
