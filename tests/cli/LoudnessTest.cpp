// Loudness through tavl: EBU's reference signals read as EBU Tech 3341 and 3342 say, matching
// brings the file as written to the input's loudness, and compare agrees with render.
#include <ebur128.h>

#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

// A 1 kHz sine in both channels, level by level: {dBFS, seconds}.
Sound toneSequence(const std::vector<std::pair<double, double>>& steps, int channels = 2, int rate = 48000) {
  Sound s;
  s.rate = rate;
  s.channels = channels;
  s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  long long n = 0;
  for (const auto& [db, seconds] : steps) {
    const double amplitude = std::pow(10.0, db / 20.0);
    for (long long end = n + (long long)std::llround(seconds * rate); n < end; ++n)
      for (int c = 0; c < channels; ++c) s.samples.push_back((float)(amplitude * std::sin(2 * M_PI * 1000.0 * n / rate)));
  }
  return s;
}

// What the file holds, measured here rather than by tavl.
double integratedLoudness(const Sound& s) {
  ebur128_state* st = ebur128_init((unsigned)s.channels, (unsigned long)s.rate, EBUR128_MODE_I);
  ebur128_add_frames_float(st, s.samples.data(), s.samples.size() / s.channels);
  double lufs = 0;
  ebur128_loudness_global(st, &lufs);
  ebur128_destroy(&st);
  return lufs;
}

std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::istringstream lines(text);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(parseJson(line));
  return objects;
}

// The figures of the input as render reports them, in one batch; the output, with the effect
// switched off, reads the same.
TEST_F(Cli, ReferenceSignalsReadAsTheStandardSays) {
  struct Case {
    const char* name;
    Sound signal;
    const char* field;
    double expected, below, above;  // the tolerance the standard gives
  };
  // The true-peak signal: a quarter of the rate at 45 degrees, so every sample lies 3 dB under the peak.
  Sound quarterRate;
  quarterRate.rate = 48000;
  quarterRate.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  for (int i = 0; i < 48000; ++i)
    for (int c = 0; c < 2; ++c)
      quarterRate.samples.push_back((float)(0.5 / std::sin(M_PI / 4) * std::sin(M_PI / 2 * i + M_PI / 4)));
  const std::vector<Case> cases = {
      {"sine-23", toneSequence({{-23, 20}}), "integrated_lufs", -23.0, 0.1, 0.1},
      {"sine-33", toneSequence({{-33, 20}}), "integrated_lufs", -33.0, 0.1, 0.1},
      {"gated", toneSequence({{-36, 10}, {-23, 60}, {-36, 10}}), "integrated_lufs", -23.0, 0.1, 0.1},
      {"absoluteGate", toneSequence({{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}), "integrated_lufs", -23.0,
       0.1, 0.1},
      {"range10", toneSequence({{-20, 20}, {-30, 20}}), "range_lu", 10.0, 1.0, 1.0},
      {"range20", toneSequence({{-40, 20}, {-20, 20}}), "range_lu", 20.0, 1.0, 1.0},
      {"range15", toneSequence({{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}), "range_lu", 15.0, 1.0, 1.0},
      {"truePeak", quarterRate, "true_peak_dbtp", -3.0, 0.4, 0.2},
      // BS.1770 weighs a single channel once, so a mono sine reads 3 LU below the same sine in stereo.
      {"mono-23", toneSequence({{-23, 20}}, 1), "integrated_lufs", -26.0, 0.1, 0.1},
  };
  mkdir(path("ref").c_str(), 0755);
  for (const Case& c : cases) writeSound(path(std::string("ref/") + c.name + ".wav"), c.signal);
  const Outcome r = tavl("render ref --out-dir out --set Process=off --bits float --report json");
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, nlohmann::json> byName;
  for (const nlohmann::json& j : jsonLines(r.out)) byName[j["input"].get<std::string>()] = j;
  for (const Case& c : cases) {
    const nlohmann::json& j = byName["ref/" + std::string(c.name) + ".wav"];
    ASSERT_TRUE(j.is_object()) << c.name;
    for (const char* side : {"input", "output"}) {
      const double value = j["loudness"][side][c.field].get<double>();
      EXPECT_GE(value, c.expected - c.below) << c.name << " " << side;
      EXPECT_LE(value, c.expected + c.above) << c.name << " " << side;
    }
  }
}

// The file written measures as loud as the input, whatever its format does to the samples: float
// scales exactly, integers are rounded and dithered, and a gain that pushes 16-bit output into
// clipping is raised until the clipped result still matches.
TEST_F(Cli, MatchedOutputMeasuresAsTheInput) {
  struct Case {
    const char* name;
    const char* options;
    double inputDb;  // the tone's level
    bool clips;
  };
  const Case cases[] = {{"float", "--program piano --bits float", -20, false},
                        {"pcm16", "--program piano --bits 16", -20, false},
                        {"flac24", "--program vocal2 --format flac --bits 24", -30, false},
                        {"quiet16", "--program drums --bits 16", -60, false},
                        {"clipped16", "--program 0 --set Output=-6dB --set Saturation=off --bits 16", -1, true}};
  for (const Case& c : cases) {
    Sound input = toneSequence({{c.inputDb, 4}});
    for (size_t i = 0; i < input.samples.size(); ++i)  // with some treble for the effect to work on
      input.samples[i] += (float)(0.1 * std::pow(10.0, c.inputDb / 20.0) * std::sin(0.9 * (double)(i / 2)));
    writeSound(path("in.wav"), input);
    const std::string out = std::string(c.name) + (std::string(c.options).find("flac") != std::string::npos ? ".flac" : ".wav");
    const Outcome r = tavl("render in.wav " + out + " --match-loudness --report json " + c.options);
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const nlohmann::json j = parseJson(r.out);
    const double target = j["loudness"]["input"]["integrated_lufs"].get<double>();
    const double written = integratedLoudness(readSound(path(out)));
    EXPECT_NEAR(written, target, 0.1) << c.name;
    EXPECT_NEAR(j["loudness"]["output"]["integrated_lufs"].get<double>(), written, 0.01) << c.name;
    // The render alone left it elsewhere, and the gain reported closed the gap (more where
    // clipping or the -70 LUFS gate took part).
    const double unmatched = j["loudness"]["unmatched_output_lufs"].get<double>();
    EXPECT_GT(std::fabs(unmatched - target), 0.5) << c.name;
    if (!c.clips && c.inputDb > -40) {
      EXPECT_NEAR(j["loudness"]["match_gain_db"].get<double>(), target - unmatched, 0.02) << c.name;
    }
    EXPECT_EQ(j["clipped"].get<long long>() > 0, c.clips) << c.name;
    const bool hot = j["loudness"]["output"]["true_peak_dbtp"].get<double>() > -1.0;
    EXPECT_EQ(r.err.find("above -1 dBTP") != std::string::npos, hot) << c.name << ": " << r.err;
  }
}

TEST_F(Cli, MatchingSilenceSaysWhyItLeavesTheOutput) {
  writeSound(path("in.wav"), toneSequence({{-90, 1}}));
  const Outcome r = tavl("render in.wav out.wav --match-loudness");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("no loudness to match"), std::string::npos) << r.err;
}

// compare's figures are render's: the change is the unmatched output's loudness against the
// input's, and with the effect off every figure is zero.
TEST_F(Cli, CompareAgreesWithRender) {
  Sound input = testSignal(2, 44100 * 3);
  writeSound(path("in.wav"), input);
  const Outcome r = tavl("compare in.wav --program drums --program acc_guitar1 --report json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json j = parseJson(r.out);
  ASSERT_EQ(j["programs"].size(), 2u);
  for (const nlohmann::json& row : j["programs"]) {
    const std::string name = row["program"]["name"];
    const Outcome single = tavl("render in.wav out.wav --force --bits float --match-loudness --report json --program " +
                                std::to_string(row["program"]["index"].get<int>()));
    ASSERT_EQ(single.status, 0) << single.err;
    const nlohmann::json s = parseJson(single.out);
    EXPECT_NEAR(row["change_lu"].get<double>(),
                s["loudness"]["unmatched_output_lufs"].get<double>() - s["loudness"]["input"]["integrated_lufs"].get<double>(),
                1e-9)
        << name;
    EXPECT_NEAR(row["true_peak_dbtp"].get<double>(), s["loudness"]["output"]["true_peak_dbtp"].get<double>(), 0.05) << name;
    EXPECT_EQ(row["band_change_db"].size(), 5u);
  }
  const Outcome off = tavl("compare in.wav --set Process=off");
  ASSERT_EQ(off.status, 0) << off.err;
  EXPECT_EQ(std::count(off.out.begin(), off.out.end(), '\n'), 5 + 11) << "a row for each factory preset:\n" << off.out;
  const Outcome offJson = tavl("compare in.wav --set Process=off --program 1 --report json");
  const nlohmann::json o = parseJson(offJson.out)["programs"][0];
  EXPECT_NEAR(o["change_lu"].get<double>(), 0.0, 0.01);
  for (const nlohmann::json& band : o["band_change_db"]) EXPECT_NEAR(band.get<double>(), 0.0, 0.05);
}

}  // namespace
