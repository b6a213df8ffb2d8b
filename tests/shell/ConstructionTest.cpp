// Construction (indicator delay, host requests), indicator histories and the peak flag,
// tested on the effect object itself.
#include <gtest/gtest.h>

#include <vector>

#include "shell/TrebleEnhancer.h"

namespace {

// Builds the effect object against a scripted host and reads the indicator state straight from its
// engine. The static fields here answer the constructor's requests, so reset has to run before
// each effect is made; the callback also logs the opcodes it receives. A derived effect gives
// access to the sink pointer, through which a recording sink collects lamp values push by push.
// The tests set the flag read at once from the engine against the lamp value that arrives some
// blocks later, the lag being the distance between the history's write and read indices.
struct FakeHost {
  static VstIntPtr latency, block;
  static bool setBlockFirst;
  static std::vector<VstInt32> opcodes;
  static VstIntPtr VSTCALLBACK callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                        float opt) {
    opcodes.push_back(opcode);
    switch (opcode) {
      case audioMasterVersion: return 2400;
      case audioMasterGetOutputLatency: return latency;
      case audioMasterGetBlockSize:
        // Calls back into the effect while its constructor still waits for this answer, so the
        // block size is set before the request returns. With latency 4096 and block 512 this makes
        // the expected delay 6 instead of 3.
        if (setBlockFirst) e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0);
        return block;
      default: return 0;
    }
  }
  static void reset(VstIntPtr l, VstIntPtr b, bool first) {
    latency = l;
    block = b;
    setBlockFirst = first;
    opcodes.clear();
  }
};
VstIntPtr FakeHost::latency = 0, FakeHost::block = 512;
bool FakeHost::setBlockFirst = false;
std::vector<VstInt32> FakeHost::opcodes;

int32_t delayOf(TrebleEnhancer& fx) {
  // The mask keeps the distance right once the write index has wrapped: write 2 and read 252 give
  // -250 & 255 = 6.
  return (fx.getEngine().historyWriteIndex() - fx.getEngine().historyReadIndex()) & 255;
}

// Records the lamp values of the block-end (and suspend) pushes.
struct RecordingSink : IndicatorSink {
  std::vector<float> overLamp, peakLamp;
  void push(unsigned mask, const float* values) override {
    // Pushes with another mask are dropped, so a position in the vectors counts only pushes that
    // carry exactly these two lamps.
    if (mask != (1u << kOverEnhancedLamp | 1u << kPeakOverLamp)) return;
    peakLamp.push_back(values[kPeakOverLamp]);
    overLamp.push_back(values[kOverEnhancedLamp]);
  }
};

struct SinkedEnhancer : TrebleEnhancer {
  explicit SinkedEnhancer(audioMasterCallback m) : TrebleEnhancer(m) {}
  void attach(IndicatorSink* s) { indicatorSink = s; }
};

}  // namespace

TEST(Construction, IndicatorDelayFromLatencyAndBlockSize) {
  const struct {
    VstIntPtr latency, block;
    bool setFirst;
    int32_t delay;
  } cases[] = {
      {0, 512, true, 1},      {4096, 1, true, 1},     {4096, 512, true, 6},  {2, 512, true, 0},
      {100000, 2, true, 255}, {1300, 1000, true, 1},  {-50, 512, true, 1},
      {4096, 512, false, 3},  // the stored 1024 counts unless the host set the block size while answering
  };
  for (const auto& c : cases) {
    FakeHost::reset(c.latency, c.block, c.setFirst);
    TrebleEnhancer fx(FakeHost::callback);
    EXPECT_EQ(delayOf(fx), c.delay) << c.latency << "/" << c.block;
    float* io[2] = {nullptr, nullptr};
    // 300 blocks are more than the 256 history positions, so the distance is also checked across a
    // wrap of the indices.
    for (int i = 0; i < 300; ++i) fx.processReplacing(io, io, 0);
    EXPECT_EQ(delayOf(fx), c.delay) << "stays";
  }
}

TEST(Construction, HostRequestsInOrder) {
  FakeHost::reset(0, 512, false);
  TrebleEnhancer fx(FakeHost::callback);
  // The constructor is called directly here, so no version request is expected, and the comparison
  // fixes the order as well as the number of requests.
  std::vector<VstInt32> expected = {audioMasterGetOutputLatency, audioMasterGetBlockSize};
  EXPECT_EQ(FakeHost::opcodes, expected);
  EXPECT_EQ(fx.getAeffect()->flags, effFlagsHasVu | effFlagsCanReplacing);
}

TEST(Indicators, PeakLampShowsTheFlagDelayedAndZeroBlocksWriteZero) {
  FakeHost::reset(4096, 512, true);  // delay 6
  SinkedEnhancer fx(FakeHost::callback);
  RecordingSink sink;
  fx.attach(&sink);
  for (VstInt32 i : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) fx.setParameter(i, 0.0f);
  fx.setParameter(kOutput, 1.0f);  // gain 2
  fx.setParameter(kSaturation, 0.0f);
  std::vector<float> quiet(32, 0.1f), loud(32, 0.1f), out(64);
  loud[7] = 0.5000001f;  // 1.0000002 after the gain: over without saturation
  float* outs[2] = {out.data(), out.data() + 32};
  auto run = [&](std::vector<float>& in, int frames) {
    float* ins[2] = {in.data(), in.data()};
    fx.processReplacing(ins, outs, frames);
    return fx.getEngine().peakOverFlagValue();
  };
  EXPECT_EQ(run(loud, 32), 1.0f);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(run(quiet, b == 3 ? 0 : 32), 0.0f);
  // Nine pushes, one per block. The loud block is push 0, so with delay 6 its flag shows in push
  // 6. The zero-frame block is push 4 and still takes up one step of the delay.
  const std::vector<float> expected = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  EXPECT_EQ(sink.peakLamp, expected);

  // With saturation on, 1.4 passes the curve without lighting the flag, 1.5 lights it.
  fx.setParameter(kSaturation, 1.0f);
  std::vector<float> s14(4, 0.7f), s15(4, 0.75f);
  EXPECT_EQ(run(s14, 4), 0.0f);
  EXPECT_EQ(run(s15, 4), 1.0f);
}

TEST(Indicators, SuspendClearsHistoriesButNotIndices) {
  FakeHost::reset(0, 512, false);  // delay 1
  SinkedEnhancer fx(FakeHost::callback);
  for (VstInt32 i : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) fx.setParameter(i, 0.0f);
  fx.setParameter(kOutput, 1.0f);
  std::vector<float> loud(8, 0.9f), out(16);
  float* ins[2] = {loud.data(), loud.data()};
  float* outs[2] = {out.data(), out.data() + 8};
  fx.processReplacing(ins, outs, 8);
  const int32_t write = fx.getEngine().historyWriteIndex();
  fx.suspend();
  // Attached only after suspend, so the sink holds nothing but the quiet block's push. With delay
  // 1 that push would show the loud block's 1 if the history had kept it.
  RecordingSink sink;
  fx.attach(&sink);
  std::vector<float> quiet(8, 0.0f);
  float* qins[2] = {quiet.data(), quiet.data()};
  fx.processReplacing(qins, outs, 8);
  ASSERT_FALSE(sink.peakLamp.empty());
  EXPECT_EQ(sink.peakLamp.back(), 0.0f) << "the loud block's flag was cleared by suspend";
  EXPECT_EQ(fx.getEngine().historyWriteIndex(), (write + 1) & 255);
}
