// Section behaviour that shows in the engine's state: the hiss remover's cutoff, the
// enhancer's over-enhanced count and the shaper's values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/engine/EffectRig.h"
#include "tests/engine/MusicSignal.h"
#include "tests/engine/ReferenceSections.h"

using namespace testing_support;

namespace {

std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 7) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = amplitude * (float)(int32_t)seed / 2147483648.0f;
  }
  return v;
}

// +a, -a, +a, ...: a steady high band whose level settles to a constant.
std::vector<float> nyquist(size_t n, float amplitude) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (i & 1) ? -amplitude : amplitude;
  return v;
}

// The shaper's value for b under the engine's last block constants and its tables: the
// frame-by-frame form's shaper, which the engine's lanes match bit for bit.
float shape(const TrebleEngine& e, float b) {
  reference::BlockConstants k{};
  k.driveGain = e.blockConstants().driveGain;
  k.driveSlope = e.blockConstants().driveSlope;
  return reference::Harmonics::shape(k, e.expTableData(), e.mantissaTableData(), b);
}

// The kThresh value whose threshold is `threshold`.
float threshValue(double threshold) { return (float)(1.0 + std::log(threshold) / std::log(65536.0)); }

struct PathCase {
  bool connected;
  float upper;
};

class CutoffLimits : public ::testing::TestWithParam<PathCase> {};
INSTANTIATE_TEST_SUITE_P(Paths, CutoffLimits, ::testing::Values(PathCase{true, 0.99f}, PathCase{false, 1.0f}),
                         [](const auto& paramInfo) { return paramInfo.param.connected ? "Stereo" : "Mono"; });

}  // namespace

TEST_P(CutoffLimits, OpensOnALoudHighBandAndClosesOnSilence) {
  EffectRig rig(GetParam().connected);
  rig.only({kProcessHiss});
  rig.set(kThresh, 0.0f);
  rig.set(kSpeed, 0.0f);
  const std::vector<float> loud = noise(44100, 0.5f);
  rig.runLeft(loud, loud);
  EXPECT_EQ(rig.engine().hissState().cutCoef, GetParam().upper);
  rig.runLeft(loud, loud);
  EXPECT_EQ(rig.engine().hissState().cutCoef, GetParam().upper);  // and stays there
  EXPECT_EQ(rig.engine().hissState().cutPole, 1.0f - GetParam().upper);

  const std::vector<float> silence(3 * 44100, 0.0f);
  rig.runLeft(silence, silence);
  EXPECT_EQ(rig.engine().hissState().cutCoef, rig.engine().q.minCoef.load());
}

// Once the level has settled, a threshold above it but below level / 0.7071 holds the
// cutoff exactly; outside that band it moves.
TEST_P(CutoffLimits, LevelBetweenTheThresholdsHoldsTheCutoff) {
  const std::vector<float> steady = nyquist(44100, 0.01f);
  const struct {
    float levelOverThreshold;
    int direction;
  } cases[] = {{0.85f, 0}, {0.75f, 0}, {0.6f, -1}, {1.2f, +1}};
  for (const auto& c : cases) {
    EffectRig rig(GetParam().connected);
    rig.only({kProcessHiss});
    rig.set(kThresh, 1.0f);
    rig.set(kMinFreq, 1.0f);  // closes onto a high minCoef, well inside the limits
    rig.set(kSpeed, 1.0f);
    rig.runLeft(steady, steady);
    const HissRemover& h = rig.engine().hissState();
    const float start = h.cutCoef;
    ASSERT_EQ(start, rig.engine().q.minCoef.load());
    const float level = GetParam().connected ? h.levelStereo : h.levelMono;

    rig.set(kMinFreq, 0.0f);
    rig.set(kThresh, threshValue(level / c.levelOverThreshold));
    rig.runLeft(steady, steady);
    const float end = h.cutCoef;
    if (c.direction == 0) {
      EXPECT_EQ(end, start) << c.levelOverThreshold;
    } else {
      EXPECT_EQ(end > start ? 1 : -1, c.direction) << c.levelOverThreshold;
    }
  }
}

// Identical channels have no side part and never count; opposite channels have no mid part
// and count in every frame; the mono path has no enhancer.
TEST(Enhancer, CountsFramesWhoseSideOutweighsTheMid) {
  const std::vector<float> x = musicSignal(4096).left;
  std::vector<float> negated(x.size());
  for (size_t i = 0; i < x.size(); ++i) negated[i] = -x[i];
  const struct {
    bool connected, opposite;
    float count, flag;
  } cases[] = {{true, false, 0.0f, 0.0f}, {true, true, 512.0f, 1.0f}, {false, true, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    EffectRig rig(c.connected);
    rig.only({kProcessEnh});
    rig.set(kEnhanceS, 1.0f);
    for (size_t pos = 0; pos < x.size(); pos += 512) {
      const std::vector<float> l(x.begin() + pos, x.begin() + pos + 512);
      const std::vector<float> r(c.opposite ? negated.begin() + pos : x.begin() + pos,
                                 (c.opposite ? negated.begin() : x.begin()) + pos + 512);
      rig.runLeft(l, r);
      ASSERT_EQ(rig.engine().overCountValue(), c.count) << c.connected << c.opposite << pos;
      ASSERT_EQ(rig.engine().overEnhancedFlagValue(), c.flag);
    }
  }
}

TEST(Harmonics, ShaperValues) {
  // 0.25 and 1.0 have no mantissa bits below the tables' eight; 0.01 has, and its square
  // root reads up to 0.2 % low.
  const struct {
    float drive, b, s, tolerance;
  } cases[] = {
      {0.0f, 0.25f, 0.1936f, 2e-5f},  {0.0f, -0.25f, -0.28103f, 2e-5f}, {0.0f, 1.0f, 0.4356f, 2e-5f},
      {0.0f, -1.0f, -0.78483f, 2e-5f}, {1.0f, 0.01f, 0.035344f, 3e-3f}, {1.0f, -0.01f, -0.055781f, 3e-3f},
  };
  EffectRig rig;
  std::vector<float> block(16, 0.0f);
  for (const auto& c : cases) {
    rig.set(kDrive, c.drive);
    rig.runLeft(block, block);  // takes the new constants in
    const float s = shape(rig.engine(), c.b);
    EXPECT_NEAR(s, c.s, c.tolerance * std::fabs(c.s)) << c.drive << " " << c.b;
  }
  // Zero of either sign reads the tables' smallest entries: a tiny positive value, not 0.
  for (float zero : {0.0f, -0.0f}) {
    const float g = rig.engine().blockConstants().driveGain;
    const float s = shape(rig.engine(), zero);
    EXPECT_NEAR(s / (g * g), 2.35e-38f, 0.01e-38f);
  }
}
