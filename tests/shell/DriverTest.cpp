// The block driver through the host: master switch, guard, process vs processReplacing,
// stereo/mono detection and the saturation curve.
#include <gtest/gtest.h>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

// Drives whole blocks through the plug-in and compares the samples with values worked out by hand
// or with the output of a second instance. Since the effect carries state from block to block,
// such comparisons need both instances to have had the same blocks and settings up to that point.
// The mono tests also count the host's pin queries, because the first processed block settles an
// undecided StereoMono and later ones must not ask again. Outputs are filled beforehand wherever a
// test has to tell adding, storing and leaving alone apart.
void fillRamp(StereoBlock& b) {
  for (size_t i = 0; i < b.inL.size(); ++i) {
    b.inL[i] = 0.25f + 0.001f * (float)i;
    b.inR[i] = -0.5f + 0.002f * (float)i;
  }
}

}  // namespace

TEST(Driver, MasterSwitchOffPassesTheGuardedInput) {
  auto p = makePlugin();
  p->setParameter(kProcess, 0.0f);
  for (int block = 0; block < 2; ++block) {
    // The odd length shows that the guard's sign starts again with each block: frame 0 gets -1e-8
    // both times, where a sign carried on from frame 4 would give +1e-8. In float precision it
    // shows at the left channel's 0.25, which -1e-8 moves to the next lower float and +1e-8 leaves
    // as it is.
    StereoBlock b(5);
    fillRamp(b);
    p->processReplacing(b.inputs(), b.outputs(), 5);
    for (int i = 0; i < 5; ++i) {
      const float g = (i % 2 == 0) ? -1e-8f : 1e-8f;
      EXPECT_EQ(b.outL[i], b.inL[i] + g);
      EXPECT_EQ(b.outR[i], b.inR[i] + g);
    }
  }
  StereoBlock b(4);
  fillRamp(b);
  for (int i = 0; i < 4; ++i) b.outL[i] = b.outR[i] = 10.0f;
  p->process(b.inputs(), b.outputs(), 4);
  for (int i = 0; i < 4; ++i) {
    const float g = (i % 2 == 0) ? -1e-8f : 1e-8f;
    // The brackets matter for the exact comparison: the guard is added to the input first, and the
    // rounded sum is then added to what the buffer held.
    EXPECT_EQ(b.outL[i], 10.0f + (b.inL[i] + g));
  }
}

TEST(Driver, ProcessAddsWhatProcessReplacingStores) {
  auto replacing = makePlugin();
  auto adding = makePlugin();
  for (int block = 0; block < 20; ++block) {
    StereoBlock a(64), b(64);
    for (int i = 0; i < 64; ++i) {
      a.inL[i] = b.inL[i] = 0.6f * (float)((i * 7919 + block * 31) % 97) / 97.0f - 0.3f;
      a.inR[i] = b.inR[i] = 0.5f * (float)((i * 104729 + block) % 89) / 89.0f - 0.25f;
      // Different start values per channel, so that overwriting the buffer or mixing up the
      // channels would show. Both instances get identical input for all 20 blocks, which keeps
      // their inner states equal.
      b.outL[i] = 0.125f;
      b.outR[i] = -0.25f;
    }
    replacing->processReplacing(a.inputs(), a.outputs(), 64);
    adding->process(b.inputs(), b.outputs(), 64);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(b.outL[i], 0.125f + a.outL[i]);
      EXPECT_EQ(b.outR[i], -0.25f + a.outR[i]);
    }
  }
}

TEST(Driver, SecondInputNotConnectedRunsTheMonoPath) {
  vsthost::HostConfig config;
  config.secondInputConnected = false;
  auto p = makePlugin(config);
  // -1 means not yet decided; the first processed block turns it into 1 for mono or 0 for stereo.
  EXPECT_EQ(p->parameter(kStereoMono), -1.0f);
  StereoBlock b(256);
  for (int i = 0; i < 256; ++i) {
    b.inL[i] = 0.3f * (float)((i * 37) % 23) / 23.0f;
    b.inR[i] = 0.9f;  // ignored
  }
  p->processReplacing(b.inputs(), b.outputs(), 256);
  auto pins = p->callsWith(audioMasterPinConnected);
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].index, 1);
  EXPECT_EQ(p->parameter(kStereoMono), 1.0f);
  // Loading a program must not bring back the undecided state or stereo, whatever the slot holds.
  for (int prog = 0; prog < 32; ++prog) {
    p->setProgram(prog);
    EXPECT_EQ(p->parameter(kStereoMono), 1.0f);
  }
  // Comparing bits is stricter than ==, which would take 0.0 and -0.0 as equal.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(bitsOf(b.outL[i]), bitsOf(b.outR[i]));

  // The same left input with another right input gives the same output.
  auto q = makePlugin(config);
  StereoBlock c = b;
  for (float& v : c.inR) v = -0.4f;
  StereoBlock d(256);
  d.inL = b.inL;
  d.inR = c.inR;
  // This is the first block of q, just as b was the first of p, so both start from the same state
  // and the right input is the only difference.
  q->processReplacing(d.inputs(), d.outputs(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(bitsOf(d.outL[i]), bitsOf(b.outL[i]));
  // No further query once settled.
  p->processReplacing(b.inputs(), b.outputs(), 256);
  EXPECT_EQ(p->callsWith(audioMasterPinConnected).size(), 1u);
}

TEST(Driver, ConnectedSecondInputSettlesStereo) {
  auto p = makePlugin();
  StereoBlock b(16);
  p->processReplacing(b.inputs(), b.outputs(), 16);
  EXPECT_EQ(p->parameter(kStereoMono), 0.0f);
  p->setParameter(kStereoMono, -1.0f);  // asks for detection again
  p->processReplacing(b.inputs(), b.outputs(), 16);
  EXPECT_EQ(p->callsWith(audioMasterPinConnected).size(), 2u);
}

TEST(Driver, SaturationCurve) {
  auto p = makePlugin();
  for (VstInt32 i : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) p->setParameter(i, 0.0f);
  p->setParameter(kOutput, 1.0f);  // gain 2 exactly
  p->setParameter(kSaturation, 1.0f);
  // The expected values fit x - x*|x|/4 on the doubled sample, held at 1 from |x| = 2 on. For 0.7,
  // x is 1.4 and 1.4 - 0.49 = 0.91; for 1.5, x is 3 and the result is exactly 1. The 1e30 entry
  // checks that a huge sample ends at the limit too, although its square does not fit a float.
  const struct {
    float in, out;
  } cases[] = {{0.7f, 0.91f}, {0.75f, 0.9375f}, {1.5f, 1.0f}, {-1.5f, -1.0f}, {-0.7f, -0.91f}, {1e30f, 1.0f}};
  StereoBlock b(6);
  for (int i = 0; i < 6; ++i) b.inL[i] = b.inR[i] = cases[i].in;
  p->processReplacing(b.inputs(), b.outputs(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(b.outL[i], cases[i].out, 1e-6f) << cases[i].in;
  EXPECT_EQ(b.outL[2], 1.0f);
  EXPECT_EQ(b.outL[3], -1.0f);
}

// Empty, negative and null blocks write nothing and leave no trace: the next real block sounds
// as it does in a plug-in that never saw them.
TEST(Driver, EmptyAndNullBlocksAreSafe) {
  auto p = makePlugin();
  StereoBlock b(8);
  fillRamp(b);
  for (size_t i = 0; i < b.outL.size(); ++i) b.outL[i] = b.outR[i] = 7.0f;
  p->processReplacing(b.inputs(), b.outputs(), 0);
  p->processReplacing(b.inputs(), b.outputs(), -5);
  p->process(b.inputs(), b.outputs(), -5);
  EXPECT_EQ(b.outL, std::vector<float>(8, 7.0f));
  EXPECT_EQ(b.outR, std::vector<float>(8, 7.0f));
  // Two kinds of null: here the channel arrays themselves are missing, below the arrays exist but
  // hold null channel pointers.
  p->process(nullptr, nullptr, 64);
  float* nulls[2] = {nullptr, nullptr};
  p->processReplacing(nulls, nulls, 64);
  p->process(nulls, nulls, 64);

  // Any filter state, history or counter moved by the calls above would make p differ from this
  // instance, which sees only the one real block.
  auto fresh = makePlugin();
  StereoBlock expected(8);
  fillRamp(expected);
  fresh->processReplacing(expected.inputs(), expected.outputs(), 8);
  p->processReplacing(b.inputs(), b.outputs(), 8);
  EXPECT_EQ(b.outL, expected.outL);
  EXPECT_EQ(b.outR, expected.outR);
}
