// What render writes into integer files and says about it: rounding, dither, clipping,
// non-finite and truncated input, and the JSON report.
#include "tests/cli/CliFixture.h"

namespace {

using namespace cli_test;

// Every value is fetched as a 16-bit step count, channels interleaved, and widened to int so that
// a test can compare it with a plain number. A file that will not open is recorded as a failure
// and gives an empty vector.
std::vector<int> readShorts(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<int> out;
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return out;
  }
  std::vector<short> s((size_t)(info.frames * info.channels));
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  return std::vector<int>(s.begin(), s.end());
}

// Samples are interleaved when there is more than one channel. The float format stores them
// unscaled, so fractions of a 16-bit step, values past 1 and NaN all reach tavl as written.
Sound floatSound(const std::vector<float>& samples, int channels = 1) {
  Sound s;
  s.channels = channels;
  s.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  s.samples = samples;
  return s;
}

// Appended to a command line after a space, which the caller supplies. With processing off, what
// remains to measure is tavl's own conversion of the samples.
const char* kBypass = "--set Process=off";

TEST_F(Cli, BypassGivesBackIntegerInputExactly) {
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24}) {
    const std::string in = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC ? "in.flac" : "in.wav";
    // Dropping the two letters of "in" keeps the extension: "in.flac" gives "out.flac".
    const std::string out = "out" + in.substr(2);
    writeSound(path(in), testSignal(2, 20000, format));
    // Both WAV passes write out.wav, so the second one would be refused without --force.
    const Outcome r = tavl("render " + in + " " + out + " --force " + kBypass);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no warning for a clean bypass";
    const Sound a = readSound(path(in)), b = readSound(path(out));
    EXPECT_EQ(b.format, format);
    // No --dither option is given, so exact equality also shows that the default adds no noise to
    // integer input that passes through unchanged.
    EXPECT_EQ(a.samples, b.samples) << in << " " << format;
  }
}

TEST_F(Cli, FloatRendersRepeatByteForByte) {
  // A header that stamps the time of writing would make renders a second apart differ.
  writeSound(path("in.wav"), testSignal(2, 3000));
  ASSERT_EQ(tavl("render in.wav out.wav --program drums").status, 0);
  // libsndfile normally puts a PEAK chunk, which carries a timestamp, into float WAV files.
  // Looking for its tag avoids having to wait a second between two renders.
  EXPECT_EQ(slurp(path("out.wav")).find("PEAK"), std::string::npos);
}

TEST_F(Cli, IntegerOutputRoundsToNearest) {
  // Steps of 1/32768 plus a fraction: below a half rounds down, above it up, either sign.
  const float step = 1.0f / 32768;
  // Truncation would turn 100.7 into 100, and rounding down would turn -100.3 into -101, so the
  // pairs tell these from rounding to nearest. 32766.8 has to reach 32767, the largest 16-bit
  // value.
  const struct {
    float value;
    int expected;
  } cases[] = {{100.3f * step, 100}, {100.7f * step, 101}, {-100.3f * step, -100}, {-100.7f * step, -101},
               {0.2f * step, 0},     {-0.2f * step, 0},    {32766.8f * step, 32767}};
  std::vector<float> samples;
  for (const auto& c : cases) samples.push_back(c.value);
  writeSound(path("in.wav"), floatSound(samples));
  // Float first, to show that the bypass cannot decide the rounding: 2e-8 is about 0.0007 of a
  // step, while each case lies at least 0.2 of a step from a half.
  ASSERT_EQ(tavl(std::string("render in.wav float.wav ") + kBypass).status, 0);
  const Sound bypassed = readSound(path("float.wav"));
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_NEAR(bypassed.samples[i], samples[i], 2e-8) << "the bypass passes floats through, up to the offset";
  // Dither has to be off here, as its noise of up to one step would change the expected integers.
  const Outcome r = tavl(std::string("render in.wav out.wav --bits 16 --dither none ") + kBypass);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int> got = readShorts(path("out.wav"));
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << i;
}

// The error of 16-bit output against the float stream, in steps: TPDF dither of one step peak
// makes it independent of the signal with a spread of 1/2 step; plain rounding gives 1/sqrt(12).
TEST_F(Cli, TpdfDitherHasTheExpectedNoiseAndRepeats) {
  std::vector<float> samples;
  // The sine swings about 328 steps either way, and the small ramp adds up to 0.6 of a step, so
  // the samples fall all over the interval between two integers. With 60000 of them the mean of
  // the dither error is uncertain by only about 0.002, well inside the 0.01 allowed.
  for (int i = 0; i < 60000; ++i) samples.push_back(0.01f * std::sin(0.0123f * (float)i) + 0.3e-5f * (float)(i % 7));
  writeSound(path("in.wav"), floatSound(samples));
  struct Stats {
    double mean, spread, largest;
  };
  // Renders the shared input to 16 bits with the given options and returns the error statistics in
  // output steps. Each call needs its own output name, because --force is not passed.
  auto measure = [&](const std::string& options, const std::string& out) {
    const Outcome r = tavl("render in.wav " + out + " --bits 16 " + options + " " + kBypass);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<int> got = readShorts(path(out));
    double sum = 0, squares = 0, largest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const double e = got[i] - (double)samples[i] * 32768;
      sum += e;
      squares += e * e;
      largest = std::max(largest, std::fabs(e));
    }
    // The spread is the standard deviation: the mean square less the squared mean.
    const double n = (double)samples.size(), mean = sum / n;
    return Stats{mean, std::sqrt(squares / n - mean * mean), largest};
  };
  const Stats tpdf = measure("", "default.wav");
  EXPECT_NEAR(tpdf.mean, 0.0, 0.01);
  // Triangular noise with a peak of one step has variance 1/6 and rounding adds 1/12, which makes
  // 1/4, hence a spread of 1/2.
  EXPECT_NEAR(tpdf.spread, 0.5, 0.01);
  // One step of noise plus half a step of rounding is the most that can occur. Uniform noise of
  // half a step would stop at 1.0, which the next check rules out.
  EXPECT_LE(tpdf.largest, 1.5);
  EXPECT_GT(tpdf.largest, 1.0) << "the noise reaches beyond one step";
  const Stats none = measure("--dither none", "none.wav");
  EXPECT_NEAR(none.spread, 1 / std::sqrt(12.0), 0.01);
  // Rounding alone errs by at most 0.5; the extra 0.001 covers the tiny offset of the bypass.
  EXPECT_LE(none.largest, 0.501);
  // Naming tpdf must give the same bytes as giving no option, which shows both that it is the
  // default and that its noise repeats.
  measure("--dither tpdf", "again.wav");
  EXPECT_EQ(slurp(path("again.wav")), slurp(path("default.wav"))) << "seeded: a render repeats exactly";
  EXPECT_NE(tavl("render in.wav x.wav --dither shaped").err.find("none or tpdf"), std::string::npos);
}

TEST_F(Cli, ClippedNonFiniteAndTruncatedInputAreReported) {
  std::vector<float> loud(3000, 0.25f);
  // Even i gives -1.5 and odd i gives 1.5, so sample 100 must clip to -32768 and sample 101 to
  // 32767. The NaN and the infinity sit outside this run and are counted separately: 40 clipped, 2
  // non-finite.
  for (int i = 0; i < 40; ++i) loud[(size_t)(100 + i)] = i % 2 ? 1.5f : -1.5f;
  loud[500] = NAN;
  loud[501] = INFINITY;
  writeSound(path("loud.wav"), floatSound(loud));
  const Outcome r = tavl(std::string("render loud.wav out.wav --bits 16 ") + kBypass);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: 40 samples clipped; write float with --format/--bits to keep them\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("2 non-finite samples"), std::string::npos) << r.err;
  // 20 * log10(1.5) is 3.52, so the infinity has not entered the peak.
  EXPECT_NE(r.out.find("peak in:  3.52 dBFS"), std::string::npos) << "the finite peak, 1.5: " << r.out;
  const std::vector<int> got = readShorts(path("out.wav"));
  EXPECT_EQ(got[101], 32767);
  EXPECT_EQ(got[100], -32768);
  const Outcome asFloat = tavl(std::string("render loud.wav float.wav ") + kBypass);
  EXPECT_EQ(asFloat.err.find("clipped"), std::string::npos) << asFloat.err;

  // Cut short after the header: WAV and AIFF keep a byte count, FLAC a frame count.
  for (int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16}) {
    // The shift drops the sample-format bits and leaves the container type to compare.
    const std::string ext = format >> 16 == SF_FORMAT_WAV >> 16 ? "wav" : format >> 16 == SF_FORMAT_AIFF >> 16 ? "aiff" : "flac";
    writeSound(path("whole." + ext), testSignal(2, 40000, format));
    const std::string bytes = slurp(path("whole." + ext));
    // Half the bytes keep the header, which still promises 40000 frames. That earns a warning and
    // a finished render, whereas the whole file must bring no such warning.
    writeBytes(path("cut." + ext), bytes.substr(0, bytes.size() / 2));
    const Outcome whole = tavl("render whole." + ext + " o1." + ext);
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.find("ends before"), std::string::npos) << ext << ": " << whole.err;
    const Outcome cut = tavl("render cut." + ext + " o2." + ext);
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("warning: cut." + ext + " ends before the length its header gives"), std::string::npos)
        << ext << ": " << cut.err;
  }
}

// Bytes garbled in the middle stop the decoder where the file goes on: the render fails with the
// decoder's words and the time, and leaves nothing behind, through a file or through stdin.
TEST_F(Cli, DamagedFlacFailsTheRender) {
  writeSound(path("whole.flac"), testSignal(2, 88200, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
  std::string bytes = slurp(path("whole.flac"));
  // The length stays the same and every one of the 64 bytes changes: b * 7 + 13 differs from b by
  // 6b + 13, which is odd and so never a multiple of 256.
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = (char)(bytes[i] * 7 + 13);
  writeBytes(path("damaged.flac"), bytes);
  // Taken once both FLAC files exist, so any output or temporary file left by a failed render
  // shows up as a difference.
  const std::set<std::string> before = listing(dir);
  for (const char* args : {"render damaged.flac out.wav", "render - out.wav < damaged.flac", "pipe"}) {
    const bool piped = std::string(args) == "pipe";
    // "pipe" is only a marker for the third form, where the input comes from a command instead of
    // a file or a redirect.
    const Outcome r = piped ? tavl("render - out.wav --match-loudness", "cat damaged.flac") : tavl(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    const size_t at = r.err.find("is damaged: the decoder failed at ");
    ASSERT_NE(at, std::string::npos) << args << ": " << r.err;
    // 34 is the length of the phrase searched for, so parsing starts at the time. If no number
    // follows, strtod gives 0 and the lower bound fails.
    const double seconds = std::strtod(r.err.c_str() + at + 34, nullptr);
    // The damage starts halfway through the bytes, and 88200 frames last two seconds at 44.1 kHz.
    // The bounds are wide because compressed size does not follow time exactly.
    EXPECT_GT(seconds, 0.3) << r.err;
    EXPECT_LT(seconds, 1.7) << r.err;
    EXPECT_NE(r.err.find("flac decoder"), std::string::npos) << "the decoder's own message: " << r.err;
    EXPECT_EQ(listing(dir), before) << args;
  }
}

TEST_F(Cli, JsonReportParses) {
  writeSound(path("in.wav"), testSignal(2, 5000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  const Outcome text = tavl("render in.wav a.wav --program drums --set Output=-3dB");
  const Outcome r = tavl("render in.wav b.wav --program drums --set Output=-3dB --report json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one object on one line";
  const nlohmann::json j = parseJson(r.out);
  // Has to stop the test on failure, since looking up a key in a JSON value that is not an object
  // throws.
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["input"], "in.wav");
  EXPECT_EQ(j["frames"], 5000);
  EXPECT_EQ(j["channels"], 2);
  EXPECT_EQ(j["settings"]["program"]["name"], "drums");
  EXPECT_EQ(j["settings"]["parameters"]["Output"]["text"], "-3.00000");
  EXPECT_EQ(j["settings"]["dither"], "tpdf");
  EXPECT_EQ(j["latency"]["frames"], 255);
  EXPECT_EQ(j["latency"]["compensated"], true);
  EXPECT_TRUE(j["speed"].is_number());
  char peaks[128];
  // Rebuilds the text report's lines from the JSON numbers, so both reports must agree to the two
  // decimals printed.
  std::snprintf(peaks, sizeof peaks, "peak in:  %.2f dBFS\npeak out: %.2f dBFS\n", j["peakInDb"].get<double>(),
                j["peakOutDb"].get<double>());
  EXPECT_NE(text.out.find(peaks), std::string::npos) << "the same peaks as the text report:\n" << text.out;
  char lamps[96];
  std::snprintf(lamps, sizeof lamps, "peak-over lamp: lit in %d of %d blocks", j["lamps"]["peakOver"].get<int>(),
                j["lamps"]["blocks"].get<int>());
  EXPECT_NE(text.out.find(lamps), std::string::npos) << text.out;
  // The report format must not affect the audio; with dither on, equal bytes also depend on its
  // noise repeating.
  EXPECT_EQ(slurp(path("a.wav")), slurp(path("b.wav")));
}

}  // namespace
