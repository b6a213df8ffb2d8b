// What each section does to the sound, through the test host: the lookahead lag and the
// low-pass of the hiss remover, the identities of the enhancer, transients and harmonics at
// zero amount, and the overtones the harmonics add.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "tests/engine/MusicSignal.h"
#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

using Settings = std::vector<std::pair<VstInt32, float>>;

// Every section and the saturation curve off.
const Settings kAllOff = {{kProcessHiss, 0}, {kProcessEnh, 0}, {kProcessTran, 0}, {kProcessHarm, 0}, {kSaturation, 0}};

Settings with(Settings base, const Settings& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

struct Rendered {
  std::vector<float> left, right;
};

Rendered render(bool mono, const Settings& settings, const std::vector<float>& inL, const std::vector<float>& inR,
                int block = 512) {
  vsthost::HostConfig config;
  config.secondInputConnected = !mono;
  auto p = makePlugin(config);
  for (const auto& s : settings) p->setParameter(s.first, s.second);
  Rendered r;
  p->render(inL, inR, r.left, r.right, block);
  return r;
}

std::vector<float> sine(size_t n, double freq, float amplitude, double sr = 44100.0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = amplitude * (float)std::sin(6.283185307179586 * freq * (double)i / sr);
  return v;
}

// Power of `freq` in a Hann-windowed stretch of the signal.
double tonePower(const std::vector<float>& x, size_t start, size_t n, double freq, double sr = 44100.0) {
  const double w = 6.283185307179586 * freq / sr, c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(6.283185307179586 * (double)i / (double)(n - 1));
    const double s0 = hann * x[start + i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

double rms(const std::vector<float>& x, size_t start, size_t n) {
  double sum = 0;
  for (size_t i = start; i < start + n; ++i) sum += (double)x[i] * x[i];
  return std::sqrt(sum / (double)n);
}

class BothPaths : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return paramInfo.param ? "Mono" : "Stereo"; });

}  // namespace

// With the removed part fully mixed back, the section is a pure 255-frame delay.
TEST_P(BothPaths, HissRemoverLagsBy255Frames) {
  const StereoSignal in = musicSignal(4096);
  const Rendered dry = render(GetParam(), kAllOff, in.left, in.right);
  const Rendered wet = render(GetParam(), with(kAllOff, {{kProcessHiss, 1}, {kNoiseAtten, 1}}), in.left, in.right);
  for (size_t i = 0; i < 255; ++i) ASSERT_NEAR(wet.left[i], 0.0f, 1e-6f) << i;
  for (size_t i = 0; i + 255 < in.left.size(); ++i) {
    ASSERT_NEAR(wet.left[i + 255], dry.left[i], 1e-6f) << i;
    ASSERT_NEAR(wet.right[i + 255], dry.right[i], 1e-6f) << i;
  }
}

// A quiet high tone closes the cutoff to minFreq (500 Hz); noiseAtten sets how much of what
// the low-pass removes comes back.
TEST_P(BothPaths, HissRemoverNoiseAttenMixesTheRemovedPartBack) {
  const std::vector<float> tone = sine(44100, 12000.0, 0.001f);
  const Settings base = with(kAllOff, {{kProcessHiss, 1}, {kThresh, 1}, {kMinFreq, 0}});
  const Rendered dry = render(GetParam(), kAllOff, tone, tone);
  const double reference = rms(dry.left, 22050, 22050);
  const struct {
    float noiseAtten, gain, tolerance;
  } cases[] = {{1.0f, 1.0f, 0.001f}, {0.5f, 0.5f, 0.02f}, {0.0f, 0.0f, 0.01f}};
  for (const auto& c : cases) {
    const Rendered wet = render(GetParam(), with(base, {{kNoiseAtten, c.noiseAtten}}), tone, tone);
    EXPECT_NEAR(rms(wet.left, 22050, 22050) / reference, c.gain, c.tolerance) << c.noiseAtten;
  }
}

// Setting kProcessHiss, even to the value it has, empties the ring: the next 255 frames
// filter silence.
TEST(HissRemover, SettingItsSwitchClearsTheRing) {
  const StereoSignal in = musicSignal(3000);
  auto p = makePlugin();
  for (const auto& s : with(kAllOff, {{kProcessHiss, 1}, {kNoiseAtten, 1}})) p->setParameter(s.first, s.second);
  std::vector<float> outL, outR;
  p->render(in.left, in.right, outL, outR, 1000);
  p->setParameter(kProcessHiss, 1.0f);
  p->render(in.left, in.right, outL, outR, 1000);
  for (size_t i = 0; i < 255; ++i) ASSERT_EQ(outL[i], 0.0f) << i;
  EXPECT_NE(outL[255], 0.0f);
}

TEST(Enhancer, ZeroEnhanceLeavesTheSignal) {
  const StereoSignal in = musicSignal(8192);
  const Rendered dry = render(false, kAllOff, in.left, in.right);
  for (float slope : {0.0f, 0.4f, 1.0f}) {
    const Rendered wet =
        render(false, with(kAllOff, {{kProcessEnh, 1}, {kEnhanceS, 0}, {kEnhSlope, slope}}), in.left, in.right);
    for (size_t i = 0; i < in.left.size(); ++i) {
      ASSERT_NEAR(wet.left[i], dry.left[i], 1e-6f) << slope << " " << i;
      ASSERT_NEAR(wet.right[i], dry.right[i], 1e-6f) << slope << " " << i;
    }
  }
  // At full enhancement the side part grows: the channels move apart.
  const Rendered wide = render(false, with(kAllOff, {{kProcessEnh, 1}, {kEnhanceS, 1}}), in.left, in.right);
  double sideIn = 0, sideOut = 0;
  for (size_t i = 0; i < in.left.size(); ++i) {
    sideIn += std::fabs(dry.left[i] - dry.right[i]);
    sideOut += std::fabs(wide.left[i] - wide.right[i]);
  }
  EXPECT_GT(sideOut, 1.5 * sideIn);
}

// Zero amounts: the transients hand on x itself and the harmonics add nothing, bit for bit,
// inside the full chain of program 0.
TEST_P(BothPaths, ZeroAmountsAreExactIdentities) {
  const StereoSignal in = musicSignal(8192);
  const struct {
    Settings zeroAmount, switchedOff;
  } cases[] = {
      {{{kTransients, 0}}, {{kProcessTran, 0}}},
      {{{kHarmonics, 0}}, {{kProcessHarm, 0}}},
  };
  for (const auto& c : cases) {
    const Rendered a = render(GetParam(), c.zeroAmount, in.left, in.right);
    const Rendered b = render(GetParam(), c.switchedOff, in.left, in.right);
    for (size_t i = 0; i < in.left.size(); ++i) {
      ASSERT_EQ(bitsOf(a.left[i]), bitsOf(b.left[i])) << c.zeroAmount[0].first << " " << i;
      ASSERT_EQ(bitsOf(a.right[i]), bitsOf(b.right[i])) << c.zeroAmount[0].first << " " << i;
    }
  }
}

// An input that cancels the guard right after suspend leaves the envelope at exactly 0:
// the gain there is 0, not 0/0.
TEST(Transients, ZeroEnvelopeGivesZeroGain) {
  auto p = makePlugin();
  for (const auto& s : with(kAllOff, {{kProcessTran, 1}, {kSlope, 0}, {kTranDamp, 0}, {kTransients, 1}}))
    p->setParameter(s.first, s.second);
  p->suspend();
  StereoBlock b(1);
  b.inL[0] = b.inR[0] = 1e-8f;  // the first frame's guard is -1e-8
  p->processReplacing(b.inputs(), b.outputs(), 1);
  EXPECT_EQ(b.outL[0], 0.0f);
  EXPECT_EQ(b.outR[0], 0.0f);
}

// A sine at the band frequency gains its 2nd and 3rd harmonics, which lie above firstOutFreq.
TEST_P(BothPaths, HarmonicsAddOvertonesAboveFirstOut) {
  const double f = 500.0 * std::pow(32.0, 0.5);  // kFreq 0.5; kFirstOut 0.5 puts firstOutFreq at f too
  const std::vector<float> tone = sine(32768, f, 0.3f);
  const Settings base = with(kAllOff, {{kProcessHarm, 1}, {kFreq, 0.5f}, {kFirstOut, 0.5f}, {kDrive, 0.5f}});
  const Rendered plain = render(GetParam(), with(base, {{kHarmonics, 0}}), tone, tone);
  const Rendered rich = render(GetParam(), with(base, {{kHarmonics, 1}}), tone, tone);
  const size_t start = 16384, n = 16384;
  const double fundamental = tonePower(rich.left, start, n, f);
  for (int h : {2, 3}) {
    const double added = tonePower(rich.left, start, n, h * f);
    const double before = tonePower(plain.left, start, n, h * f);
    EXPECT_GT(added, 1e4 * before) << "harmonic " << h;
    EXPECT_GT(added, 1e-4 * fundamental) << "harmonic " << h;  // within 40 dB of the fundamental
    EXPECT_NEAR(tonePower(rich.right, start, n, h * f), added, 1e-6 * added);
  }
}
