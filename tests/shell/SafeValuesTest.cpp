// Values outside a parameter's range through the VST 2 entry: NaN, the infinities, 1e30, just
// past each end and each pole. None may raise the output above what the range 0..1 gives or
// stop it; every value in range and every stored preset value stays exactly as sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Parameters.h"
#include "tests/engine/MusicSignal.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const StereoSignal& input() {
  static const StereoSignal s = musicSignal(22050);
  return s;
}

struct Level {
  float peak = 0;
  double tailPower = 0;  // mean square of the second half
  long nonFinite = 0;
};

// Program `program` with saturation off and `index` at `value`, rendered in 512-frame blocks.
Level render(VstInt32 program, VstInt32 index, float value) {
  auto p = makePlugin();
  p->setProgram(program);
  p->setParameter(kSaturation, 0.0f);
  p->setParameter(index, value);
  const StereoSignal& s = input();
  StereoBlock b(512);
  Level level;
  long tailSamples = 0;
  for (size_t pos = 0; pos + 512 <= s.left.size(); pos += 512) {
    std::copy(s.left.begin() + (long)pos, s.left.begin() + (long)pos + 512, b.inL.begin());
    std::copy(s.right.begin() + (long)pos, s.right.begin() + (long)pos + 512, b.inR.begin());
    p->effect()->processReplacing(p->effect(), b.inputs(), b.outputs(), 512);
    for (const std::vector<float>* out : {&b.outL, &b.outR})
      for (float x : *out) {
        if (!std::isfinite(x)) {
          ++level.nonFinite;
          continue;
        }
        level.peak = std::max(level.peak, std::fabs(x));
        if (pos >= s.left.size() / 2) level.tailPower += (double)x * x, ++tailSamples;
      }
  }
  level.tailPower /= (double)tailSamples;
  return level;
}

// The values to try for one parameter: the table's hostile ones, just past both ends of 0..1,
// and the poles of the formulas.
std::vector<float> hostileValues(VstInt32 index) {
  std::vector<float> v = {kNaN, kInf, -kInf, 1e30f, -1e30f, -0.01f, 1.01f, -20.0f, 3.0f};
  if (index == kDrive) v.insert(v.end(), {1.17f, 1.9f, 1.916f, 1.92f, 2.0f, -1e-6f});
  if (index == kEnhanceS) v.insert(v.end(), {1.85f, 1.852f, 1.86f});
  if (index == kFreq) v.insert(v.end(), {-1.5f, -1.993f, -4.0f});  // toward 0 Hz
  if (index == kOutput) v.push_back(-1e-6f);
  return v;
}

}  // namespace

TEST(SafeValues, NoValueRaisesTheLevelPastTheRangeOrStopsTheOutput) {
  for (VstInt32 program : {0, 6, 11})
    for (VstInt32 index = 0; index < kNumParams; ++index) {
      if (index == kSaturation || index == kStereoMono) continue;
      // What the range 0..1 can give, on a grid of it.
      float rangePeak = 0;
      for (int k = 0; k <= 10; ++k) rangePeak = std::max(rangePeak, render(program, index, (float)k / 10.0f).peak);
      for (float v : hostileValues(index)) {
        const Level level = render(program, index, v);
        const std::string where =
            "program " + std::to_string(program) + ", index " + std::to_string(index) + " at " + std::to_string(v);
        EXPECT_EQ(level.nonFinite, 0) << where;
        EXPECT_LE(level.peak, rangePeak * 1.012f) << where << ": more than 0.1 dB above the range's peak";
        EXPECT_GT(level.tailPower, 1e-8) << where << ": the output stopped";
      }
    }
}

// What a host reads back, and what a preset then stores, is the value held: NaN takes the
// parameter's default, a value past a limit the limit.
TEST(SafeValues, TheHeldValueIsWhatTheHostReadsBack) {
  auto p = makePlugin();
  const struct {
    VstInt32 index;
    float sent, held;
  } cases[] = {
      {kDrive, 2.0f, 1.16f},       {kDrive, 1.916f, 1.16f},
      {kDrive, -0.5f, 0.0f},       {kEnhanceS, 1.852f, 1.0f},
      {kNoiseAtten, -1e30f, 0.0f}, {kNoiseAtten, 1e30f, 1.0f},
      {kTransients, 1e30f, 1.0f},  {kTransients, -kInf, -1.0f},
      {kFreq, -1.993f, 0.0f},      {kOutput, kNaN, 0.5f},
      {kStereoMono, kNaN, -1.0f},  {kThresh, -1e30f, -1e30f},
      {kProcess, 1e30f, 1e30f},    {kSlope, -kInf, -std::numeric_limits<float>::max() / 2.0f},
  };
  for (const auto& c : cases) {
    p->setParameter(c.index, c.sent);
    EXPECT_EQ(bitsOf(p->parameter(c.index)), bitsOf(c.held)) << c.index << " sent " << c.sent;
  }
}

// Every value of 0..1, every factory preset's values and StereoMono's -1 go through unchanged,
// so everything in range sounds as before, bit for bit.
TEST(SafeValues, InRangeAndPresetValuesPassUnchanged) {
  auto p = makePlugin();
  p->setParameter(kStereoMono, 0.0f);  // the Enhancer's switch is refused in mono
  for (VstInt32 index = 0; index < kNumParams; ++index)
    for (uint32_t bits = 0; bits <= bitsOf(1.0f); bits += 65521) {
      float v;
      std::memcpy(&v, &bits, 4);
      for (float x : {v, 1.0f}) {
        p->setParameter(index, x);
        ASSERT_EQ(bitsOf(p->parameter(index)), bitsOf(x)) << index;
      }
    }
  p->setParameter(kStereoMono, 0.0f);
  auto source = makePlugin();
  for (VstInt32 program = 0; program < 11; ++program) {
    p->setProgram(program);
    source->setProgram(program);
    for (VstInt32 index = 0; index < kNumParams; ++index) {
      // The record as the bank holds it, sent again as a host restoring it would.
      p->setParameter(index, source->parameter(index));
      EXPECT_EQ(bitsOf(p->parameter(index)), bitsOf(source->parameter(index))) << program << " " << index;
    }
  }
  source->setProgram(6);
  EXPECT_EQ(source->parameter(kDrive), 1.16f) << "the drums preset keeps its Drive";
  p->setParameter(kStereoMono, -1.0f);
  EXPECT_EQ(p->parameter(kStereoMono), -1.0f);
}
