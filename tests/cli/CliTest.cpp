// Runs the tavl executable on small generated files and checks its output against the
// in-process test host, its file handling and its answers to bad input.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;
using testing_support::bitsOf;
using testing_support::makePlugin;

// Each case states one render twice: `options` is what tavl gets on its command line, and the
// other fields give the in-process plug-in the same settings. The two must be kept in step by
// hand. In stereoProgramAndSets, `--program DRUMS` stands beside program 6, and `output=0.25`
// beside parameter 16 at 0.25f.
struct HostCase {
  const char* name;
  int channels;
  const char* options;
  int program;
  std::vector<std::pair<int, float>> sets;
  int block;
  bool accumulate;
  bool compensated = true;  // the host render to compare with makes good the plug-in's delay
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class RenderMatchesHost : public Cli, public ::testing::WithParamInterface<HostCase> {};

TEST_P(RenderMatchesHost, SamplesAreBitExact) {
  const HostCase& c = GetParam();
  // 9000 is no multiple of the 512-frame block: 17 blocks make 8704 frames and 296 remain, so
  // those cases also cover a short last block.
  const Sound input = testSignal(c.channels, 9000);
  writeSound(path("in.wav"), input);
  // Float output keeps the samples as rendered. An integer format would round them, and the
  // comparison below could not be exact.
  const Outcome r = tavl(std::string("render in.wav out.wav --bits float ") + c.options);
  ASSERT_EQ(r.status, 0) << r.err;
  const Sound output = readSound(path("out.wav"));
  // These two must be ASSERTs: the loops below index `output.samples` by the expected channel
  // count and length, and a shorter file would be read past its end.
  ASSERT_EQ(output.channels, c.channels);
  ASSERT_EQ(output.frames, 9000);

  vsthost::HostConfig config;
  config.blockSize = c.block;
  config.secondInputConnected = c.channels == 2;
  auto plugin = makePlugin(config);
  plugin->setProgram(c.program);
  for (const auto& [index, value] : c.sets) plugin->setParameter(index, value);
  std::vector<float> inL, inR, outL, outR;
  // The file's samples are interleaved while the plug-in takes one vector per side. Frame i has
  // its left sample at i * channels and, in stereo, its right one at i * 2 + 1. A mono case feeds
  // zeros on the right, in line with the second input left unconnected above.
  for (int i = 0; i < 9000; ++i) {
    inL.push_back(input.samples[(size_t)i * c.channels]);
    inR.push_back(c.channels == 2 ? input.samples[(size_t)i * 2 + 1] : 0.0f);
  }
  // tavl makes good the delay unless told `--no-compensation`, so the reference has to be rendered
  // the same way or all its frames would be shifted.
  if (c.compensated)
    plugin->renderCompensated(inL, inR, outL, outR, c.block, !c.accumulate);
  else
    plugin->render(inL, inR, outL, outR, c.block, !c.accumulate);
  plugin->suspend();
  for (int i = 0; i < 9000; ++i) {
    // ASSERT rather than EXPECT, so that a mismatch stops at the first differing frame instead of
    // printing thousands of lines.
    ASSERT_EQ(bitsOf(output.samples[(size_t)i * c.channels]), bitsOf(outL[i])) << "left, frame " << i;
    if (c.channels == 2) {
      ASSERT_EQ(bitsOf(output.samples[(size_t)i * 2 + 1]), bitsOf(outR[i])) << "right, frame " << i;
    }
  }
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation. The cases also mix spellings on purpose: `DRUMS` and `drums` both go with program
// 6, and `off` with the value 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMatchesHost,
    ::testing::Values(HostCase{"stereo", 2, "", 0, {}, 512, false},
                      HostCase{"mono", 1, "", 0, {}, 512, false},
                      HostCase{"stereoProgramAndSets", 2, "--program DRUMS --set output=0.25 --set Saturation=off", 6,
                               {{16, 0.25f}, {15, 0.0f}}, 512, false},
                      HostCase{"monoAccumulateOddBlock", 1, "--program 3 --block 300 --accumulate", 3, {}, 300, true},
                      HostCase{"hissOff", 2, "--set ProcessHiss=off --block 100", 0, {{21, 0.0f}}, 100, false},
                      HostCase{"rawStream", 2, "--program drums --no-compensation", 6, {}, 512, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Impulses go in at two frames, one of them near the end; each comes out at its own frame
// unless the delay is kept, and then the late one is lost.
TEST_F(Cli, ImpulsesComeOutWhereTheyWent) {
  struct Case {
    const char* options;
    int channels;
    int shift;  // where the impulses come out, relative to where they went in; -1: the end is lost
  };
  // Without ProcessHiss there is no delay, so `--no-compensation` changes nothing in the fourth
  // case. In the last case the delay stays in the output, and the shift of 255 is the latency that
  // InfoShowsTheLatencyOfTheSettingsGiven expects for the same program.
  const Case cases[] = {{"--program drums", 2, 0},
                        {"--program drums --set ProcessHiss=0", 2, 0},
                        {"--program drums --block 64", 1, 0},
                        {"--program drums --set ProcessHiss=0 --no-compensation", 2, 0},
                        {"--program drums --no-compensation", 2, 255}};
  // `late` is frame 19950. Kept back by 255 frames it would land on 20205, past the last frame
  // 19999, while the early impulse still comes out at 5255.
  const int frames = 20000, early = 5000, late = frames - 50;
  for (const Case& c : cases) {
    Sound input;
    input.channels = c.channels;
    input.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    input.samples.assign((size_t)frames * c.channels, 0.0f);
    for (int at : {early, late})
      for (int ch = 0; ch < c.channels; ++ch) input.samples[(size_t)at * c.channels + ch] = 0.5f;
    writeSound(path("in.wav"), input);
    // The output of the previous case is still in the folder, hence `--force`.
    const Outcome r = tavl(std::string("render in.wav out.wav --force ") + c.options);
    ASSERT_EQ(r.status, 0) << c.options << ": " << r.err;
    const Sound output = readSound(path("out.wav"));
    ASSERT_EQ(output.frames, frames) << c.options;
    // The frames that stand out of the silence around them.
    std::vector<int> loud;
    // Looks at the first channel and notes where each burst begins. The effect may spread an
    // impulse over several frames, so anything within 1000 frames of the last noted start is taken
    // as its tail. The two impulses lie 14950 frames apart and cannot be merged by this.
    for (int i = 0; i < frames; ++i)
      if (std::fabs(output.samples[(size_t)i * c.channels]) > 0.01f && (loud.empty() || i > loud.back() + 1000))
        loud.push_back(i);
    const std::vector<int> expected =
        c.shift == 0 ? std::vector<int>{early, late} : std::vector<int>{early + c.shift};
    EXPECT_EQ(loud, expected) << c.options;
  }
}

TEST_F(Cli, InfoShowsTheLatencyOfTheSettingsGiven) {
  // Cuts from "latency:" up to the line's end, without the newline. If there is no such line the
  // result is empty, and the comparison fails with a readable message.
  const auto latencyLine = [this](const std::string& options) {
    const Outcome r = tavl("info " + options);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t at = r.out.find("latency:");
    return at == std::string::npos ? std::string() : r.out.substr(at, r.out.find('\n', at) - at);
  };
  EXPECT_EQ(latencyLine("--program drums"), "latency:    255 frames");
  EXPECT_EQ(latencyLine("--program drums --set ProcessHiss=0"), "latency:    0 frames");
  EXPECT_EQ(latencyLine("--set Process=off"), "latency:    0 frames");
  // The script goes to the shell inside single quotes, so it must use double quotes for its own
  // strings. The newline in the expected text comes from `print`.
  EXPECT_EQ(infoThroughPython("--set ProcessHiss=off", "import json,sys; print(json.load(sys.stdin)[\"initialDelay\"])"),
            "0\n");
}

TEST_F(Cli, OutputFormatsKeepLengthChannelsAndRate) {
  Sound input = testSignal(2, 6000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  // Differs from the 44100 that Sound starts with, so an output that fell back to that default
  // would be noticed.
  input.rate = 48000;
  writeSound(path("in.flac"), input);
  // The first two cases name no depth and are expected to keep the input's 16 bits, with the
  // container taken from the extension. The last has an extension that does not say Ogg, so
  // `--format` must decide.
  struct Case {
    const char* args;
    int format;
  } cases[] = {{"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
               {"out.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
               {"out.aiff --bits 24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
               {"out.snd --format ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}};
  for (const Case& c : cases) {
    const Outcome r = tavl(std::string("render in.flac ") + c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    // The file name is the text before the first space. With no space `find` gives npos, and
    // `substr` then returns the whole string.
    const std::string out = std::string(c.args).substr(0, std::string(c.args).find(' '));
    const Sound s = readSound(path(out));
    // The mask leaves out the byte-order bits, which libsndfile keeps in the same integer.
    EXPECT_EQ(s.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format) << c.args;
    EXPECT_EQ(s.frames, 6000) << c.args;
    EXPECT_EQ(s.channels, 2) << c.args;
    EXPECT_EQ(s.rate, 48000) << c.args;
  }
}

TEST_F(Cli, TheProgramIsDesignedForTheFilesRate) {
  // Named or not, the program's filters are made for the file's own rate.
  for (int rate : {22050, 48000, 96000}) {
    Sound input = testSignal(2, 6000);
    input.rate = rate;
    writeSound(path("in.wav"), input);
    ASSERT_EQ(tavl("render in.wav default.wav --force").status, 0) << rate;
    ASSERT_EQ(tavl("render in.wav named.wav --force --program 0").status, 0) << rate;
    // Program 0 is the one in force when none is named, so both renders must agree sample for
    // sample. If one path designed its filters for another rate, the two outputs would part.
    EXPECT_EQ(readSound(path("default.wav")).samples, readSound(path("named.wav")).samples) << rate;
  }
}

TEST_F(Cli, BadInputGetsOneLineAndLeavesNoFile) {
  writeSound(path("in.wav"), testSignal(2, 2000));
  writeSound(path("six.wav"), testSignal(6, 2000));
  writeSound(path("taken.wav"), testSignal(1, 100));
  std::ofstream(path("notsound.wav")) << "this is not a sound file\n";
  // A second name for the input. Writing through it would overwrite in.wav, so tavl has to see
  // past the differing file names.
  symlink("in.wav", path("link.wav").c_str());
  const std::string inBefore = slurp(path("in.wav")), takenBefore = slurp(path("taken.wav"));
  // `mentions` is a fragment that the error line must contain, such as the offending name, the
  // allowed range or the option that helps. The two cases that aim at the input carry `--force`,
  // so the refusal cannot be put down to an existing output.
  struct Case {
    const char* args;
    const char* mentions;
  } cases[] = {
      {"render missing.wav out.wav", "missing.wav"},
      {"render notsound.wav out.wav", "not recognised"},
      {"render six.wav out.wav", "6 channels"},
      {"render in.wav out.wav --set Loudness=1", "Trancients"},
      {"render in.wav out.wav --program bright", "drums"},
      {"render in.wav out.wav --program 32", "0 to 31"},
      {"render in.wav out.wav --set Output=9dB", "6.020599"},
      {"render in.wav out.wav --set Output=-3", "0..1"},
      {"render in.wav out.wav --set Freq=4000dB", "Hz"},
      {"render in.wav out.wav --set Output", "NAME=VALUE"},
      {"render in.wav nowhere/out.wav", "nowhere"},
      {"render in.wav out.wav --plugin ./none.so", "none.so"},
      {"render in.wav out.wav --plugin in.wav", "cannot load"},
      {"render in.wav in.wav --force", "input"},
      {"render in.wav link.wav --force", "input"},
      {"render in.wav taken.wav", "--force"},
      {"render in.wav out.flac --bits 32", "16 or 24"},
      {"render in.wav out.wav --format mp3", "flac"},
      {"render in.wav out.wav --block 0", "--block"},
      {"plot in.wav taken.wav", "--force"},
      {"info --program nine", "mix1"},
      {"snapshot nofolder/out.png", "nofolder"},
  };
  // Taken once all the inputs exist, so a file left behind by any case, even a partial one, shows
  // up as a difference. As no case may write, none needs cleaning up after.
  const std::set<std::string> before = listing(dir);
  for (const Case& c : cases) {
    const Outcome r = tavl(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(listing(dir), before) << c.args;
  }
  // The listing compares names alone; a file overwritten in place would pass it, so the contents
  // are checked as well.
  EXPECT_EQ(slurp(path("in.wav")), inBefore);
  EXPECT_EQ(slurp(path("taken.wav")), takenBefore);
}

TEST_F(Cli, ForceReplacesAnExistingOutput) {
  writeSound(path("in.wav"), testSignal(2, 2000));
  // Ten frames in mono, so the 2000 frames read back can only come from the new render. The
  // listing then shows that no temporary file stays beside it.
  writeSound(path("out.wav"), testSignal(1, 10));
  ASSERT_EQ(tavl("render in.wav out.wav --force").status, 0);
  EXPECT_EQ(readSound(path("out.wav")).frames, 2000);
  EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST_F(Cli, JsonListsEverything) {
  // The name at index 6 is the same in both runs, while the current program's name and parameter
  // 12 change with `--program`. Rounding to six places drops the extra digits a float can show,
  // since 0.667 has no exact binary form.
  const std::string script =
      "import json,sys; d=json.load(sys.stdin); "
      "print(len(d[\"parameters\"]), len(d[\"programs\"]), d[\"uniqueId\"], d[\"effect\"], d[\"programs\"][6][\"name\"], "
      "d[\"program\"][\"name\"], round(d[\"parameters\"][12][\"value\"], 6))";
  EXPECT_EQ(infoThroughPython("", script), "23 32 QzLv TAV Lustrance drums Universal1 0.667\n");
  EXPECT_EQ(infoThroughPython("--program drums", script),
            "23 32 QzLv TAV Lustrance drums drums 1.16\n");
}

// A value with a unit must land on the float whose text is nearest; no neighbour may read closer.
TEST_F(Cli, UnitValuesPickTheNearestText) {
  struct Case {
    const char* setting;
    int index;
    double target;
  } cases[] = {{"Output=0dB", 16, 0.0},         {"Output=-3dB", 16, -3.0},  {"Thresh=-40dB", 0, -40.0},
               {"Freq=4000Hz", 10, 4000.0},     {"minfreq=1234.5 hz", 1, 1234.5}, {"Slope=3dB/oct", 4, 3.0},
               {"Harmonics=-6dB", 14, -6.0}};
  auto plugin = makePlugin();
  for (const Case& c : cases) {
    // `repr` prints enough digits for `strtof` to get back the very float that tavl chose.
    const std::string script = "import json,sys; d=json.load(sys.stdin); print(repr(d[\"parameters\"][" +
                               std::to_string(c.index) + "][\"value\"]))";
    const std::string printed = infoThroughPython(std::string("--set '") + c.setting + "'", script);
    const float chosen = std::strtof(printed.c_str(), nullptr);
    // Sets the value on the in-process plug-in and measures how far its display text is from the
    // target. `strtod` stops at the first character that is not part of the number. The plug-in is
    // left at `v`, so each call sets its own value.
    auto textDistance = [&](float v) {
      plugin->setParameter(c.index, v);
      return std::fabs(std::strtod(plugin->parameterDisplay(c.index).c_str(), nullptr) - c.target);
    };
    const double best = textDistance(chosen);
    // The tolerance grows with the target: 4 for 4000 Hz, 0.003 for -3 dB, and 0.001 for 0 dB,
    // where a purely relative one would be zero.
    EXPECT_LT(best, 1e-3 * std::max(1.0, std::fabs(c.target))) << c.setting << " chose " << chosen;
    float up = chosen, down = chosen;
    // Walks 64 adjacent floats to either side. Equal distance is accepted, because neighbouring
    // floats often give the same text.
    for (int k = 0; k < 64; ++k) {
      up = std::nextafter(up, 2.0f);
      down = std::nextafter(down, -1.0f);
      EXPECT_GE(textDistance(up), best) << c.setting;
      EXPECT_GE(textDistance(down), best) << c.setting;
    }
  }
}

TEST_F(Cli, DemoWritesItsFiles) {
  // The parent folder `out` does not exist yet, so the command has to create both levels.
  const Outcome r = tavl("demo out/demo");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::set<std::string> files = listing(path("out/demo"));
  const std::set<std::string> expected = {"demo-input.wav", "00-Universal1.wav", "01-Universal2.wav",
                                          "02-acc_guitar1.wav", "03-acc_guitar2.wav", "04-vocal1.wav",
                                          "05-vocal2.wav", "06-drums.wav", "07-piano.wav",
                                          "08-violino.wav", "09-mix1.wav", "10-mix2.wav", "plot.png",
                                          "editor.png"};
  EXPECT_EQ(files, expected);
  const Sound drums = readSound(path("out/demo/06-drums.wav"));
  EXPECT_EQ(drums.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(drums.channels, 2);
  // Six seconds at 44100 frames a second, 264600 in all.
  EXPECT_EQ(drums.frames, 6 * 44100);
  EXPECT_EQ(slurp(path("out/demo/plot.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  const std::string plot = slurp(path("out/demo/plot.png"));
  const Outcome again = tavl("demo out/demo");
  EXPECT_NE(again.status, 0) << "a second run needs --force";
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(listing(path("out/demo")), expected);
  EXPECT_EQ(tavl("demo out/demo --force").status, 0) << "with --force it replaces the demo's own files";
}

TEST_F(Cli, PlotWritesAPngAndNoSound) {
  writeSound(path("in.wav"), testSignal(1, 3000));
  const Outcome r = tavl("plot in.wav p.png --program vocal1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(path("p.png")).substr(0, 4), "\x89PNG");
  EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav", "p.png"}));
}

TEST_F(Cli, HelpAndVersion) {
  for (const char* args : {"--help", "render --help", "plot --help", "info --help", "demo --help", "snapshot --help",
                           "preset --help", "bank --help", "compare --help"}) {
    const Outcome r = tavl(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_NE(r.out.find("Usage: tavl"), std::string::npos) << args;
  }
  EXPECT_NE(tavl("render --help").out.find("dB/oct"), std::string::npos);
  // Compares just the first five characters, so a new version number does not break the test.
  EXPECT_EQ(tavl("--version").out.compare(0, 5, "tavl "), 0);
}

}  // namespace

namespace {

// Width and height from a PNG's header chunk.
std::pair<int, int> pngSize(const std::string& bytes) {
  // The signature takes 8 bytes, the first chunk's length and type 8 more, then come width at 16
  // and height at 20, which makes 24 the least that can be read. Anything shorter or not a PNG
  // gives 0 by 0, a size no test expects.
  if (bytes.size() < 24 || bytes.substr(0, 8) != "\x89PNG\r\n\x1a\n") return {0, 0};
  // PNG stores numbers with the highest byte first: 00 00 02 6E is 2 * 256 + 110 = 622. The casts
  // matter where `char` is signed, since a byte of 0x80 or more would otherwise turn negative and
  // spoil the higher bits.
  auto word = [&](size_t at) {
    return (int)((unsigned char)bytes[at] << 24 | (unsigned char)bytes[at + 1] << 16 |
                 (unsigned char)bytes[at + 2] << 8 | (unsigned char)bytes[at + 3]);
  };
  return {word(16), word(20)};
}

}  // namespace

TEST_F(Cli, SnapshotDrawsTheEditor) {
  ASSERT_EQ(tavl("snapshot plain.png").status, 0);
  ASSERT_EQ(tavl("snapshot drums.png --program drums").status, 0);
  ASSERT_EQ(tavl("snapshot about.png --about --set Output=-3dB").status, 0);
  const std::string plain = slurp(path("plain.png"));
  EXPECT_EQ(pngSize(plain), std::make_pair(622, 272));
  EXPECT_EQ(pngSize(slurp(path("about.png"))), std::make_pair(622, 272));
  // The size is the same for all the pictures, so comparing the bytes is what shows that the
  // program and the about view change what is drawn.
  EXPECT_NE(plain, slurp(path("drums.png")));
  EXPECT_NE(plain, slurp(path("about.png")));
  const Outcome bad = tavl("snapshot x.png --program nosuch");
  EXPECT_NE(bad.status, 0);
  EXPECT_EQ(listing(dir).count("x.png"), 0u);
}
