// What a user of other command-line audio tools types, run through the executable: loose names,
// aliases and "did you mean" for slips, percentages and ratios, stdin and stdout, MP3 input.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

// Settings tavl takes in more than one spelling land on the same program or value.
TEST_F(Cli, SpellingsThatMeanTheSameThing) {
  struct Case {
    const char* options;
    int program;    // -1: not checked
    int parameter;  // -1: not checked
    double value;
  };
  const Case cases[] = {
      {"--program acc_guitar1", 2, -1, 0},       {"--program 'ACC Guitar-2'", 3, -1, 0},
      {"--program Vocal_1", 4, -1, 0},           {"--set Transients=0.25", -1, 7, 0.25},
      {"--set trancients=0.25", -1, 7, 0.25},    {"--set process_hiss=off", -1, 21, 0.0},
      {"--set Speed=50%", -1, 2, 0.5},           {"--set TranDamp=25%", -1, 5, 0.25},
      {"--set Drive=0%", -1, 12, 0.0},           {"--set 'EnhanceS=100 %'", -1, 9, 1.0},
      {"--set Boost=1:2", -1, 6, 1.0},           {"--set Boost=1:1", -1, 6, 0.0},
  };
  for (const Case& c : cases) {
    const Outcome r = tavl(std::string("info --json ") + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    const nlohmann::json j = parseJson(r.out);
    if (c.program >= 0) {
      EXPECT_EQ(j["program"]["index"], c.program) << c.options;
    }
    if (c.parameter >= 0) {
      EXPECT_NEAR(j["parameters"][c.parameter]["value"].get<double>(), c.value, 1e-6) << c.options;
      if (c.parameter == 7) {
        EXPECT_EQ(j["parameters"][c.parameter]["name"], "Trancients") << "the host's name stays";
      }
    }
  }
}

TEST_F(Cli, MistakesGetOneLineThatHelps) {
  writeSound(path("in.wav"), testSignal(2, 2000));
  struct Case {
    const char* args;
    const char* says;     // in the one line on stderr
    const char* notSays;  // "" for nothing
  };
  const Case cases[] = {
      {"info --program drms", "did you mean 'drums'?", ""},
      {"info --program accguitar", "did you mean 'acc guitar1'?", ""},
      {"info --program xylophone", "programs: 0 Universal1", "did you mean"},
      {"info --set Transient=0.5", "did you mean 'Transients'?", ""},
      {"info --set Outptu=0.5", "did you mean 'Output'?", ""},
      {"info --set Q2=0.5", "parameters: Thresh", "did you mean 'Q'"},
      {"rendr in.wav out.wav", "did you mean 'render'?", ""},
      {"render in.wav out.wav --progam drums", "did you mean --program?", ""},
      {"info --set Speed=50", "Speed=50%", ""},
      {"info --set Speed=150%", "0..100%", ""},
      {"info --set Output=50%", "whose unit is dB", ""},
      {"info --set Boost=2", "Boost=1:2", "21:x"},
      {"info --set Boost=1:9", "goes from 1.000000 to 2.000000", ""},
      {"render in.wav .", "is a folder; use --out-dir", ""},
      {"render in.wav - --format aiff", "AIFF cannot be written to stdout", ""},
      {"render in.wav in.wav - --out-dir o", "stdin", ""},
  };
  for (const Case& c : cases) {
    const Outcome r = tavl(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    if (*c.notSays) {
      EXPECT_EQ(r.err.find(c.notSays), std::string::npos) << c.args << ": " << r.err;
    }
  }
  EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav"}));
}

// Through pipes both ways, a render gives the samples a render between files gives.
TEST_F(Cli, StdinAndStdoutCarryTheSameSound) {
  writeSound(path("in.wav"), testSignal(2, 30000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  writeSound(path("in.flac"), testSignal(1, 30000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
  struct Case {
    const char* name;
    const char* feed;       // the shell command before tavl, "" for none
    const char* args;       // tavl's, writing the sound to stdout or to out.EXT
    bool toStdout;
    const char* ext;
    const char* reference;  // the same render between files, into ref.EXT
  };
  const Case cases[] = {
      {"wavFloatOut", "", "render in.wav - --bits float --program drums", true, "wav",
       "render in.wav ref.wav --bits float --program drums"},
      {"wav16Out", "", "render in.wav - --program drums", true, "wav", "render in.wav ref.wav --program drums"},
      {"flacOut", "", "render in.flac - --program piano", true, "flac", "render in.flac ref.flac --program piano"},
      {"flacIn", "cat in.flac", "render - out.wav --bits float", false, "wav", "render in.flac ref.wav --bits float"},
      {"wavInOut", "cat in.wav", "render - - --program vocal1", true, "wav", "render in.wav ref.wav --program vocal1"},
      {"matchedOut", "", "render in.wav - --match-loudness --bits float", true, "wav",
       "render in.wav ref.wav --match-loudness --bits float"},
  };
  for (const Case& c : cases) {
    std::system(("rm -f '" + dir + "'/out.* '" + dir + "'/ref.*").c_str());
    const bool toStdout = c.toStdout;
    const std::string ext = c.ext;
    // stdout through a pipe, as a player or encoder downstream would take it.
    const Outcome r = tavl(c.args, c.feed, toStdout ? "cat" : "");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    if (toStdout) {
      EXPECT_NE(r.err.find("peak out:"), std::string::npos) << c.name << ": the report goes to stderr";
      writeBytes(path("out." + ext), r.out);
    }
    ASSERT_EQ(tavl(c.reference).status, 0) << c.name;
    const Sound got = readSound(path("out." + ext)), want = readSound(path("ref." + ext));
    EXPECT_EQ(got.channels, want.channels) << c.name;
    EXPECT_EQ(got.samples.size(), want.samples.size()) << c.name;
    EXPECT_TRUE(got.samples == want.samples) << c.name;
  }
  // A terminal on either side gets no sound: neither binary on the screen nor a wait for typing.
  for (const char* args : {"render in.wav -", "render - out.wav"}) {
    const std::string command = "cd '" + dir + "' && script -qec \"'" TAVL_EXE "' " + args + "\" /dev/null >'" + root +
                                "/tty' 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    if (slurp(root + "/tty").rfind("script:", 0) == 0) continue;  // no pseudo-terminal to be had here
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args;
    EXPECT_NE(slurp(root + "/tty").find(" is a terminal; pipe"), std::string::npos) << args << ": " << slurp(root + "/tty");
  }
  // Raw samples are the 16-bit WAV's data, without a header.
  const Outcome r = tavl("render in.wav - --format raw --bits 16", "", "cat");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(tavl("render in.wav ref16.wav --bits 16").status, 0);
  const std::string raw = r.out, wav = slurp(path("ref16.wav"));
  ASSERT_EQ(raw.size(), 30000u * 2 * 2);
  EXPECT_EQ(wav.substr(wav.size() - raw.size()), raw);
}

TEST_F(Cli, Mp3BecomesFloatWav) {
  SF_INFO probe{};
  probe.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  probe.channels = 2;
  probe.samplerate = 44100;
  if (!sf_format_check(&probe)) GTEST_SKIP() << "this libsndfile writes no MP3 to test with";
  Sound s = testSignal(2, 44100);
  s.format = probe.format;
  writeSound(path("in.mp3"), s);
  for (const char* out : {"out.wav", "out.aiff", "out.flac"}) {
    const Outcome r = tavl(std::string("render in.mp3 ") + out);
    ASSERT_EQ(r.status, 0) << out << ": " << r.err;
    const Sound o = readSound(path(out));
    EXPECT_EQ(o.channels, 2);
    EXPECT_GT(o.frames, 40000) << out;
    // No sample depth to keep: float where the container holds it, else 24 bits.
    EXPECT_EQ(o.format & SF_FORMAT_SUBMASK, std::string(out) == "out.flac" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT) << out;
  }
}

}  // namespace
