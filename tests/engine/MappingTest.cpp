// Engine quantities behind the parameters, at the values where the mapping has edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shell/TrebleEnhancer.h"

namespace {

// Sets parameters on an in-process effect and reads the engine quantities they produce, with no
// audio running except in the last test. The quiet host reports only a version and answers 0 to
// everything else. The tests cover the mapping's end points and switching points, the stereo/mono
// rule for one switch, the redesign after a sample rate change, and out-of-range input, where a
// second effect with an ordinary history serves as the yardstick.
VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

TEST(Mapping, QuantitiesAtTheirEdges) {
  TrebleEnhancer fx(quietHost);
  const EngineQuantities& q = fx.getEngine().q;
  const struct {
    VstInt32 index;
    float value;
    const SharedFloat* quantity;
    float expected;
    // A tolerance of 0 makes EXPECT_NEAR demand the exact value, so it is used where the expected
    // result must come out without rounding error.
    float tolerance;
  } cases[] = {
      {kThresh, 0.0f, &q.threshold, 1.0f / 65536.0f, 0},
      {kThresh, 0.5f, &q.threshold, 1.0f / 256.0f, 0},
      {kThresh, 1.0f, &q.threshold, 1.0f, 0},
      {kMinFreq, 1.0f, &q.minFreq, 15000.0f, 0.01f},
      {kMinFreq, 0.0f, &q.minFreq, 500.0f, 0},
      {kMinFreq, 0.0f, &q.minCoef, 0.06876f, 0.00001f},
      {kFreq, 1.0f, &q.harmonicFreq, 16000.0f, 0.01f},
      {kQ, 0.0f, &q.harmonicQ, 0.25f, 0},
      {kQ, 0.5f, &q.harmonicQ, 1.118034f, 0.000001f},
      {kQ, 1.0f, &q.harmonicQ, 5.0f, 0},
      {kSlope, 0.49f, &q.slopeMix, 0.98f, 0.000001f},
      {kSlope, 0.5f, &q.slopeMix, 0.0f, 0},
      {kSlope, 0.75f, &q.slopeMix, 0.5f, 0},
      {kSlope, 1.0f, &q.slopeMix, 1.0f, 0},
      {kSlope, 0.0f, &q.tranRelease, 1.0f / 128.0f, 0.0000001f},
      {kSlope, 1.0f, &q.tranRelease, 1.0f, 0},
      {kEnhanceS, 0.0f, &q.midGain, 0.5f, 0},
      {kEnhanceS, 0.0f, &q.sideGain, 0.5f, 0},
      {kEnhanceS, 1.0f, &q.midGain, 0.23f, 0.000001f},
      {kEnhanceS, 1.0f, &q.sideGain, 1.2696f, 0.0001f},
      {kDrive, 0.0f, &q.driveGain, 0.66f, 0.000001f},
      {kDrive, 1.0f, &q.driveGain, 1.5667f, 0.0001f},
      {kOutput, 0.0f, &q.outputGain, 1.0f / 32.0f, 0},
      {kOutput, 1.0f, &q.outputGain, 2.0f, 0},
      {kSaturation, 0.49f, &q.saturationOn, 0.0f, 0},
      {kSaturation, 0.5f, &q.saturationOn, 1.0f, 0},
  };
  // All cases share one effect and run in table order, so each quantity is read right after its
  // own parameter was set. The slope rows show a mapping in two halves: 0.49 gives 0.98, then 0.5
  // starts again from 0 and 0.75 gives 0.5.
  for (const auto& c : cases) {
    fx.setParameter(c.index, c.value);
    EXPECT_NEAR(c.quantity->load(), c.expected, c.tolerance) << "index " << c.index << " at " << c.value;
  }
  fx.setParameter(kSlope, 0.49f);
  EXPECT_EQ(q.slopeSecondOrder, 0);
  fx.setParameter(kSlope, 0.5f);
  EXPECT_EQ(q.slopeSecondOrder, 1);
  // Process still counts as off at 0.99, unlike Saturation, which is on from 0.5.
  fx.setParameter(kProcess, 0.99f);
  EXPECT_EQ(q.processOn, 0);
  fx.setParameter(kFreq, 1.0f);
  fx.setParameter(kFirstOut, 1.0f);
  // The cap follows the sample rate: 44100 / 2.75 = 16036.36.
  EXPECT_NEAR(q.firstOutFreq, 16036.36f, 0.01f) << "clamped from 40000 Hz";
}

TEST(Mapping, ProcessEnhIsIgnoredInMono) {
  TrebleEnhancer fx(quietHost);
  const EngineQuantities& q = fx.getEngine().q;
  fx.setParameter(kStereoMono, 1.0f);
  fx.setParameter(kProcessEnh, 0.0f);
  // In mono the write of 0 is dropped everywhere: the parameter, the engine switch and the stored
  // program all keep 1.
  EXPECT_EQ(fx.getParameter(kProcessEnh), 1.0f);
  EXPECT_EQ(q.enhancerOn, 1);
  EXPECT_EQ(fx.getPrograms()[0].get(kProcessEnh), 1.0f);
  // Back in stereo the same write takes effect, which shows that the refusal depends on the mode.
  fx.setParameter(kStereoMono, 0.0f);
  fx.setParameter(kProcessEnh, 0.0f);
  EXPECT_EQ(q.enhancerOn, 0);
  EXPECT_EQ(fx.getEngineValue(kProcessEnh), 0.0f);
}

TEST(Mapping, SampleRateChangeDesignsTheRateDependentQuantitiesAgain) {
  TrebleEnhancer fx(quietHost);
  const EngineQuantities& q = fx.getEngine().q;
  fx.setParameter(kMinFreq, 1.0f);
  fx.setParameter(kFreq, 1.0f);
  fx.setSampleRate(32000.f);
  // At 32000 Hz the cap is 32000 / 2.75 = 11636.36, below both 15000 and 16000, so the two
  // quantities meet there.
  EXPECT_NEAR(q.minFreq, 11636.36f, 0.01f);
  EXPECT_NEAR(q.harmonicFreq, 11636.36f, 0.01f);
  // A rate the mapping cannot design at is stored and designs nothing until the next change.
  for (float rate : {0.0f, -48000.0f, __builtin_nanf(""), __builtin_inff()}) {
    fx.setSampleRate(rate);
    EXPECT_NEAR(q.minFreq, 11636.36f, 0.01f) << rate;
  }
  fx.setSampleRate(44100.f);
  // The uncapped values return because the parameters themselves were kept; only the derived
  // quantities had been limited.
  EXPECT_NEAR(q.minFreq, 15000.0f, 0.01f);
  EXPECT_NEAR(q.harmonicFreq, 16000.0f, 0.01f);
}

TEST(Mapping, EngineValuesAndOutOfRange) {
  TrebleEnhancer fx(quietHost);
  EXPECT_EQ(fx.getEngineValue(23), 0.0f);
  EXPECT_EQ(fx.getEngineValue(-1), 0.0f);
  fx.setParameter(kDrive, 0.5f);
  EXPECT_NEAR(fx.getEngineValue(kDrive), 0.8409f, 0.0001f);
  fx.setParameter(kEnhanceS, 1.0f);
  // Enhance S drives two gains, and the engine value reported for it is the mid gain.
  EXPECT_NEAR(fx.getEngineValue(kEnhanceS), 0.23f, 0.000001f);
  // Anything a host can send is accepted without harm: an index out of range changes nothing,
  // and after hostile values the same settings give the same quantities and the same sound as
  // in an effect that never saw them.
  for (float v : {-1e30f, 1e30f, __builtin_nanf(""), __builtin_inff(), -__builtin_inff()})
    for (VstInt32 i = 0; i < kNumParams; ++i) fx.setParameter(i, v);
  TrebleEnhancer clean(quietHost);
  for (TrebleEnhancer* e : {&fx, &clean})
    for (VstInt32 i = 0; i < kNumParams; ++i) e->setParameter(i, 0.25f + 0.02f * (float)i);
  // This snapshot exposes an out-of-range index that lands on some other parameter.
  float before[kNumParams];
  for (VstInt32 i = 0; i < kNumParams; ++i) before[i] = fx.getParameter(i);
  fx.setParameter(99, 0.5f);
  fx.setParameter(-1, 0.5f);
  for (VstInt32 i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(fx.getParameter(i), before[i]) << "index " << i;
    EXPECT_EQ(fx.getParameter(i), clean.getParameter(i)) << "index " << i;
    EXPECT_EQ(fx.getEngineValue(i), clean.getEngineValue(i)) << "index " << i;
  }
  std::vector<float> in(256), fxL(256), fxR(256), cleanL(256), cleanR(256);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * (float)std::sin(0.3 * (double)i);
  float* inputs[2] = {in.data(), in.data()};
  float* fxOutputs[2] = {fxL.data(), fxR.data()};
  float* cleanOutputs[2] = {cleanL.data(), cleanR.data()};
  // Neither effect has processed audio before this block, so their running states start equal and
  // a differing sample can only come from what the hostile values left behind.
  fx.processReplacing(inputs, fxOutputs, 256);
  clean.processReplacing(inputs, cleanOutputs, 256);
  EXPECT_EQ(fxL, cleanL);
  EXPECT_EQ(fxR, cleanR);
}
