// The audio thread's discipline through the built LV2 library: run, with a control port
// changing in every block (filter designs, the lookahead clear, the switches, stereo and mono),
// makes no allocation, no lock and no system call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Lv2Library.h"
#include "core/Parameters.h"
#include "lv2/PortMap.h"
#include "tests/reliability/RealTimeGuard.h"

// Drives the stereo plug-in and then the mono one with 64-frame blocks while controls move, and
// expects the guard's counters to stay at zero. Every port is connected before activate, and one
// block is run before rtguard::begin, so setup work is not counted. Only run sits between arm and
// disarm; filling the inputs and writing the controls stay outside. Because a trapped call leaves
// the kernel trap off until the next arm, each block is armed anew.
TEST(RealTimeGuard, NothingInLv2Run) {
  for (uint32_t which = 0; which < 2; ++which) {
    std::string error;
    const LV2_Descriptor* d = testing_support::lv2Descriptor(TAV_LV2_DSP_PATH, which, &error);
    ASSERT_NE(d, nullptr) << error;
    LV2_Handle h = d->instantiate(d, 48000.0, "/nowhere/", nullptr);
    ASSERT_NE(h, nullptr);
    constexpr int kFrames = 64;
    float controls[kNumParams], outputs[3];
    for (int32_t i = 0; i < kNumParams; ++i) controls[i] = lv2port::toPort(i, 0.5f);
    std::vector<float> in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    for (uint32_t i = 0; i < (uint32_t)kNumParams; ++i) d->connect_port(h, i, &controls[i]);
    for (uint32_t i = 0; i < 3; ++i) d->connect_port(h, lv2port::kOverEnhancedPort + i, &outputs[i]);
    const uint32_t channels = which == 1 ? 1 : 2;
    for (uint32_t c = 0; c < channels; ++c) {
      // Audio inputs come first and outputs follow them, so stereo uses offsets 0, 1 and 2, 3,
      // while mono uses 0 and 1.
      d->connect_port(h, lv2port::kFirstAudioPort + c, in[c].data());
      d->connect_port(h, lv2port::kFirstAudioPort + channels + c, out[c].data());
    }
    d->activate(h);
    d->run(h, kFrames);  // the first block settles stereo or mono

    constexpr long kBlocks = 20000;
    uint32_t noise = 5;
    rtguard::begin();
    for (long b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        in[0][i] = (float)(int32_t)noise / 2147483648.0f;
        in[1][i] = (b & 8) ? 1.2f : -1.2f;
      }
      const int32_t index = (int32_t)(b % kNumParams);
      const float v = (float)(b % 101) / 100.0f;
      // StereoMono steps through -1, 0 and 1, one step per full round of the parameters; the
      // others take b % 101 hundredths, so block 250 gives 0.48.
      controls[index] = lv2port::toPort(index, index == kStereoMono ? (float)(b / kNumParams % 3) - 1.0f : v);
      rtguard::arm();
      // Every seventh block, starting with block 0, has no frames, so control changes are also met
      // by an empty run.
      d->run(h, (b % 7 == 0) ? 0 : kFrames);
      rtguard::disarm();
    }
    rtguard::end();
    const rtguard::Counts c = rtguard::counts();
    EXPECT_EQ(c.total(), 0) << "plug-in " << which << ": allocations " << c.allocations << ", frees " << c.frees
                            << ", locks " << c.locks << ", calls " << c.wrappedCalls << ", trapped " << c.trappedCalls;
    d->deactivate(h);
    d->cleanup(h);
  }
}
