// A bad sample from upstream must not ruin the rest of the stream: an infinity or a NaN at
// the input acts as silence for that sample, a state that overflowed starts again from its
// reset state at the next block, and no output sample is ever an infinity or a NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/EffectRig.h"
#include "tests/engine/EngineState.h"
#include "tests/engine/MusicSignal.h"

using namespace testing_support;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Setting {
  bool connected;
  float saturation;
};

std::string settingName(const ::testing::TestParamInfo<Setting>& info) {
  return std::string(info.param.connected ? "Stereo" : "Mono") + (info.param.saturation != 0 ? "Saturated" : "Clean");
}

class NonFinite : public ::testing::TestWithParam<Setting> {
 protected:
  // A fresh effect on program 0 with the setting's path and saturation switch.
  std::unique_ptr<EffectRig> rig() const {
    auto r = std::make_unique<EffectRig>(GetParam().connected);
    r->set(kSaturation, GetParam().saturation);
    return r;
  }
};
INSTANTIATE_TEST_SUITE_P(Settings, NonFinite,
                         ::testing::Values(Setting{true, 0.0f}, Setting{true, 1.0f}, Setting{false, 0.0f},
                                           Setting{false, 1.0f}),
                         settingName);

size_t countNonFinite(const std::vector<float>& v) {
  size_t n = 0;
  for (float x : v) n += !std::isfinite(x);
  return n;
}

}  // namespace

// NaN and infinities at 0.45 s, in one channel, both, and in a run: the output is finite and
// bit for bit the output of the same input with zeros in their place.
TEST_P(NonFinite, BadInputSamplesActAsSilence) {
  const StereoSignal clean = musicSignal(44100);
  StereoSignal bad = clean, zeroed = clean;
  const struct {
    size_t frame;
    float left, right;
  } bursts[] = {{19845, kNaN, 0.3f}, {19846, kInf, -kInf}, {19900, -kNaN, kNaN}, {25000, 0.1f, kInf}};
  for (const auto& b : bursts) {
    bad.left[b.frame] = b.left;
    bad.right[b.frame] = b.right;
    zeroed.left[b.frame] = std::isfinite(b.left) ? b.left : 0.0f;
    zeroed.right[b.frame] = std::isfinite(b.right) ? b.right : 0.0f;
  }
  for (size_t i = 30000; i < 30300; ++i) bad.left[i] = (i & 1) ? kNaN : kInf, zeroed.left[i] = 0.0f;

  for (size_t block : {64u, 512u}) {
    SCOPED_TRACE("block " + std::to_string(block));
    std::vector<float> outL, outR, refL, refR;
    rig()->run(bad.left, bad.right, outL, outR, block);
    rig()->run(zeroed.left, zeroed.right, refL, refR, block);
    EXPECT_EQ(countNonFinite(outL) + countNonFinite(outR), 0u);
    for (size_t i = 0; i < outL.size(); ++i) {
      ASSERT_TRUE(sameBits(outL[i], refL[i]) && sameBits(outR[i], refR[i])) << "frame " << i;
    }
  }
}

// Finite but enormous input overflows the filters. Every output sample stays finite, every
// state value is finite again after the block, and the effect goes on processing.
TEST_P(NonFinite, OverflowedStateRecoversAtTheBlockEnd) {
  auto r = rig();
  const StereoSignal music = musicSignal(8192);
  std::vector<float> outL, outR;
  r->run(music.left, music.right, outL, outR, 512);
  std::vector<float> huge(512);
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = (i % 3 ? 3.4e38f : -3.4e38f);
  r->run(huge, huge, outL, outR, 512);
  EXPECT_EQ(countNonFinite(outL) + countNonFinite(outR), 0u);
  for (const StateItem& item : stateFloats(r->engine())) ASSERT_TRUE(std::isfinite(item.value)) << item.name;

  r->run(music.left, music.right, outL, outR, 512);
  EXPECT_EQ(countNonFinite(outL) + countNonFinite(outR), 0u);
  float peak = 0;
  for (size_t i = 4096; i < outL.size(); ++i) peak = std::max(peak, std::fabs(outL[i]));
  EXPECT_GT(peak, 0.01f);  // sound, not silence
  EXPECT_LT(peak, 4.0f);
}
