// Batch rendering through tavl: every file as a single render would give it, whatever the
// number of workers, with a failing file reported and skipped.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

class Batch : public Cli {
 protected:
  // Stereo and mono, three rates and formats, and an unreadable file between them.
  void SetUp() override {
    Cli::SetUp();
    mkdir(path("in").c_str(), 0755);
    writeSound(path("in/a.wav"), testSignal(2, 7000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    writeBytes(path("in/b.wav"), "not a sound file\n");
    Sound mono = testSignal(1, 5000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    mono.rate = 48000;
    writeSound(path("in/c.flac"), mono);
    Sound stereo = testSignal(2, 6000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    stereo.rate = 22050;
    writeSound(path("in/d.wav"), stereo);
    writeBytes(path("in/notes.txt"), "not listed\n");
  }
};

TEST_F(Batch, FailingFileIsSkippedAndTheRestMatchSingleRenders) {
  const char* settings = " --program drums --set Output=-3dB";
  mkdir(path("single").c_str(), 0755);
  for (const char* name : {"a.wav", "c.flac", "d.wav"})
    ASSERT_EQ(tavl(std::string("render in/") + name + " single/" + name + settings).status, 0) << name;
  for (const char* jobs : {"1", "3"}) {
    const std::string out = std::string("out") + jobs;
    const Outcome r = tavl("render in --out-dir " + out + " -j " + jobs + settings);
    EXPECT_EQ(r.status, 1) << "one file failed";
    EXPECT_EQ(listing(path(out)), (std::set<std::string>{"a.wav", "c.flac", "d.wav"}));
    // The same sound in the same format; the files' bytes may differ, since a float WAV file's
    // PEAK chunk carries the time it was written.
    for (const char* name : {"a.wav", "c.flac", "d.wav"}) {
      const Sound batch = readSound(path(out + "/" + name)), single = readSound(path(std::string("single/") + name));
      EXPECT_EQ(batch.format, single.format) << jobs << " " << name;
      EXPECT_EQ(batch.rate, single.rate) << jobs << " " << name;
      EXPECT_EQ(batch.channels, single.channels) << jobs << " " << name;
      EXPECT_TRUE(batch.samples == single.samples) << jobs << " " << name;
    }
    EXPECT_NE(r.err.find("in/b.wav"), std::string::npos) << r.err;
    // The table: a row per file in the order given, the failure among them, and a total.
    const size_t a = r.out.find("in/a.wav"), b = r.out.find("in/b.wav"), c = r.out.find("in/c.flac");
    EXPECT_TRUE(a < b && b < c && c != std::string::npos) << r.out;
    EXPECT_NE(r.out.find("failed: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4 files: 3 rendered, 1 failed"), std::string::npos) << r.out;
  }
  const Outcome json = tavl("render in --out-dir out1 --force --report json" + std::string(settings));
  EXPECT_EQ(json.status, 1);
  std::istringstream lines(json.out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(parseJson(line));
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0]["input"], "in/a.wav");
  EXPECT_EQ(objects[0]["ok"], true);
  EXPECT_EQ(objects[1]["ok"], false);
  EXPECT_TRUE(objects[1]["error"].is_string());
  EXPECT_EQ(objects[2]["channels"], 1);
  EXPECT_EQ(objects[3]["sampleRate"], 22050);
  EXPECT_EQ(objects[2]["settings"]["program"]["name"], "drums");
}

TEST_F(Batch, OutputsNeverMeetInputsOrEachOther) {
  mkdir(path("other").c_str(), 0755);
  writeSound(path("other/a.wav"), testSignal(1, 1000));
  writeSound(path("other/a.aiff"), testSignal(1, 1200, SF_FORMAT_AIFF | SF_FORMAT_PCM_16));
  // Same names from two folders, and two formats into one: numbered, never replaced.
  Outcome r = tavl("render in/a.wav other/a.wav other/a.aiff --out-dir out --format wav");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listing(path("out")), (std::set<std::string>{"a.wav", "a-2.wav", "a-3.wav"}));
  EXPECT_EQ(readSound(path("out/a-3.wav")).frames, 1200);
  // An existing output needs --force; the others still render.
  mkdir(path("out2").c_str(), 0755);
  writeSound(path("out2/d.wav"), testSignal(1, 10));
  const std::string before = slurp(path("out2/d.wav"));
  r = tavl("render in/a.wav in/d.wav --out-dir out2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(path("out2/d.wav")), before);
  EXPECT_EQ(readSound(path("out2/a.wav")).frames, 7000);
  EXPECT_EQ(tavl("render in/a.wav in/d.wav --out-dir out2 --force").status, 0);
  // Into the inputs' own folder the names are the inputs': refused even with --force.
  const std::string input = slurp(path("in/a.wav"));
  r = tavl("render in/a.wav --out-dir in --force");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("input"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(path("in/a.wav")), input);
}

TEST_F(Batch, SettingsAndChoicesAreCheckedOnceBeforeAnyFile) {
  for (const char* args : {"render in --out-dir out --program nosuch", "render in --out-dir out --bits 12",
                           "render in --out-dir out --dither loud", "render in --out-dir out -j 0",
                           "render in/a.wav -j 2", "render in/a.wav --out-dir out --plot p.png"}) {
    const Outcome r = tavl(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_EQ(listing(path("out")).size(), 0u) << args;
  }
}

}  // namespace
