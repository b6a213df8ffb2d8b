// Host call orders that real hosts produce, the odd ones included: each order runs through
// the test host, must give finite output throughout, and must get the answers the effect
// gives to a well-behaved host.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"
#include "vst/TavExtensions.h"

using namespace testing_support;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Drives one effect with a music-like test signal and checks every output sample.
struct Session {
  std::unique_ptr<vsthost::Plugin> fx;
  // The fixed start makes each new Session produce the same signal, so a failure repeats exactly.
  uint32_t noise = 12345;
  long nonFinite = 0;

  // A linear congruential step that relies on unsigned wrap-around; read as signed and scaled, it
  // lies within -0.8..0.8. From 12345 the state becomes 87628868, which gives about 0.0326.
  float next() {
    noise = noise * 1664525u + 1013904223u;
    return (float)(int32_t)noise / 2147483648.0f * 0.8f;
  }

  void blocks(int count, int frames = 256, bool replacing = true) {
    for (int b = 0; b < count; ++b) block(frames, replacing);
  }

  void block(int frames, bool replacing = true) {
    // Allocates at least one frame, so the effect gets real buffers even when frames is zero or
    // negative; the unclamped count is what it is told.
    StereoBlock s((size_t)std::max(frames, 1));
    for (size_t i = 0; i < s.inL.size(); ++i) {
      s.inL[i] = next();
      // Every 97th frame, starting with the first, puts a 0.9 peak above the noise on the right
      // channel only, so the two channels differ in level as well as in content.
      s.inR[i] = (i % 97 == 0) ? 0.9f : next();
    }
    if (replacing)
      fx->processReplacing(s.inputs(), s.outputs(), frames);
    else
      fx->process(s.inputs(), s.outputs(), frames);
    // Counts instead of asserting, so an order runs to its end and the test reports a single
    // total. With no frames the loop does nothing.
    for (int i = 0; i < frames; ++i)
      if (!std::isfinite(s.outL[i]) || !std::isfinite(s.outR[i])) ++nonFinite;
  }

  // The effect renders its editor only while a frame exists, that is while it is open.
  bool editorOpen() {
    std::vector<uint32_t> pixels(622 * 272);
    TavEditorPixels full{pixels.data(), 622, 272};
    // An answer of 1 means the picture was drawn, which serves as the sign that the editor exists.
    // The size must be the exact one, or a refusal would look like a closed editor.
    return fx->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &full) == 1;
  }

  ERect rect() {
    ERect* r = nullptr;
    fx->dispatch(effEditGetRect, 0, 0, &r);
    // If the effect leaves the pointer null, the -1 values make the caller's comparisons fail
    // instead of dereferencing null.
    return r ? *r : ERect{-1, -1, -1, -1};
  }
};

struct Order {
  // Also becomes part of the GoogleTest name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  bool raw;  // created without the usual open, rate, block size and resume
  std::function<void(Session&)> run;
};

// The table is a local static because the suite instantiation below asks for its size during
// static initialization; a global in another file could not be relied on to exist by then.
const std::vector<Order>& orders() {
  static const std::vector<Order> table = {
      {"OpenTwice", true,
       [](Session& s) {
         EXPECT_EQ(s.fx->dispatch(effOpen), 0);
         EXPECT_EQ(s.fx->dispatch(effOpen), 0);
         s.blocks(8);
       }},
      {"CloseWithoutOpen", true, [](Session& s) { s.fx->close(); }},
      {"ProcessBeforeResumeOrAnySetup", true,
       [](Session& s) {
         s.blocks(4, 64, false);
         s.blocks(16, 512, true);
       }},
      {"SuspendAndResumeBetweenEveryBlock", false,
       [](Session& s) {
         // Every third round, starting with the first, skips the resume, so the next block reaches
         // a suspended effect. The block grows by one frame a round, from 64 to 263.
         for (int b = 0; b < 200; ++b) {
           s.block(64 + b);
           s.fx->suspend();
           if (b % 3) s.fx->resume();
         }
       }},
      {"SuspendTwiceResumeTwice", false,
       [](Session& s) {
         s.fx->suspend();
         s.fx->suspend();
         s.blocks(4);
         s.fx->resume();
         s.fx->resume();
         s.blocks(4);
       }},
      {"BlockSizeZeroNegativeAndHuge", false,
       [](Session& s) {
         // The 300-frame blocks exceed the announced sizes 0, -1 and 1, so the effect may not rely
         // on the announcement. The value 1 << 40 becomes 0 if it is cut to 32 bits.
         for (VstIntPtr size : {VstIntPtr(0), VstIntPtr(-1), VstIntPtr(1) << 40, VstIntPtr(2147483647), VstIntPtr(1)}) {
           EXPECT_EQ(s.fx->dispatch(effSetBlockSize, 0, size), 0);
           s.blocks(3, 300);
         }
       }},
      {"SampleRateChangesBetweenBlocks", false,
       [](Session& s) {
         for (float rate : {0.0f, -44100.0f, kNaN, 1e9f, kInf, -kInf, 8000.0f, 384000.0f, 44100.5f, 1e-30f}) {
           EXPECT_EQ(s.fx->dispatch(effSetSampleRate, 0, 0, nullptr, rate), 0);
           s.blocks(20, 200);
         }
         // Nothing the odd rates did may linger in the running state.
         s.fx->setSampleRate(44100.0f);
         // 25600 frames, a little over half a second at 44100, give a NaN left in some feedback
         // path time to reach the output.
         s.blocks(50, 512);
       }},
      {"ProgramChangeAtOddSampleRates", false,
       [](Session& s) {
         for (float rate : {0.0f, -44100.0f, kNaN, 1e9f, kInf}) {
           s.fx->setSampleRate(rate);
           // Set while the odd rate is in force, so whatever a program change derives from the
           // rate is computed from that rate.
           s.fx->setProgram(2);
           s.blocks(10, 200);
         }
         s.fx->setSampleRate(44100.0f);
         // Loaded again only after the rate is sane, so the long run that follows starts from
         // values computed at 44100.
         s.fx->setProgram(2);
         s.blocks(50, 512);
       }},
      {"BlockSizeAndRateTogether", false,
       [](Session& s) {
         s.fx->dispatch(effSetBlockSizeAndSampleRate, 0, 0, nullptr, kNaN);
         s.blocks(3);
       }},
      {"FramesZeroAndNegative", false,
       [](Session& s) {
         // The smallest int is included because negating it overflows, which a plain -1 would not
         // reveal.
         for (int frames : {0, -1, -4096, std::numeric_limits<int>::min()}) {
           // A block of no frames must leave the host's buffers alone.
           StereoBlock b(4);
           // 7.0 is neither silence nor a likely sample, so clearing the buffer shows as clearly
           // as writing audio into it.
           b.outL.assign(4, 7.0f);
           b.outR.assign(4, 7.0f);
           s.fx->processReplacing(b.inputs(), b.outputs(), frames);
           s.fx->process(b.inputs(), b.outputs(), frames);
           for (int i = 0; i < 4; ++i) {
             EXPECT_EQ(b.outL[i], 7.0f);
             EXPECT_EQ(b.outR[i], 7.0f);
           }
         }
         s.blocks(2);
       }},
      {"OneFrameBlocks", false, [](Session& s) { s.blocks(3000, 1); }},
      {"ProcessAndReplacingAlternate", false,
       [](Session& s) {
         for (int b = 0; b < 40; ++b) s.block(128, b % 2 == 0);
       }},
      {"ProgramChangesDuringProcessing", false,
       [](Session& s) {
         // Goes through the 32 programs twice, so the second pass enters program 0 from 31 with
         // sound still running.
         for (int p = 0; p < 64; ++p) {
           s.fx->setProgram(p % 32);
           EXPECT_EQ(s.fx->program(), p % 32);
           s.blocks(2, 333);
         }
       }},
      {"BadProgramIndicesDuringProcessing", false,
       [](Session& s) {
         // Starts from a program other than 0, so that falling back to the first program is told
         // apart from keeping the current one.
         s.fx->setProgram(5);
         // The last two values become 0 when cut to 32 bits, so a range check made after narrowing
         // would accept them and switch to program 0.
         for (VstIntPtr bad : {VstIntPtr(-1), VstIntPtr(32), VstIntPtr(1) << 33, VstIntPtr(-(VstIntPtr(1) << 40))}) {
           s.fx->dispatch(effSetProgram, 0, bad);
           EXPECT_EQ(s.fx->program(), 5);
           s.blocks(2);
         }
       }},
      {"ParameterIndicesOutOfRange", false,
       [](Session& s) {
         for (VstInt32 bad : {-1, 23, 1000, std::numeric_limits<VstInt32>::min(), std::numeric_limits<VstInt32>::max()}) {
           s.fx->setParameter(bad, 0.5f);
           EXPECT_EQ(s.fx->parameter(bad), 0.0f);
           s.blocks(1);
         }
       }},
      {"EditGetRectBeforeOpen", false,
       [](Session& s) {
         const ERect r = s.rect();
         EXPECT_EQ(r.top, 0);
         EXPECT_EQ(r.left, 0);
         EXPECT_EQ(r.bottom, 272);
         EXPECT_EQ(r.right, 622);
         EXPECT_EQ(s.fx->dispatch(effEditGetRect, 0, 0, nullptr), 0);
         EXPECT_FALSE(s.editorOpen());
       }},
      {"EditIdleWithNoEditorOpen", false,
       [](Session& s) {
         for (int i = 0; i < 10; ++i) EXPECT_EQ(s.fx->dispatch(effEditIdle), 0);
         s.blocks(2);
       }},
      {"EditOpenTwice", false,
       [](Session& s) {
         EXPECT_EQ(s.fx->dispatch(effEditOpen), 1);
         s.blocks(2);
         // The second open must succeed without stacking another editor: the single close below
         // has to end it.
         EXPECT_EQ(s.fx->dispatch(effEditOpen), 1);
         EXPECT_TRUE(s.editorOpen());
         s.blocks(2);
         s.fx->dispatch(effEditIdle);
         s.fx->dispatch(effEditClose);
         EXPECT_FALSE(s.editorOpen());
       }},
      {"EditCloseTwice", false,
       [](Session& s) {
         s.fx->dispatch(effEditOpen);
         s.fx->dispatch(effEditIdle);
         EXPECT_EQ(s.fx->dispatch(effEditClose), 0);
         EXPECT_EQ(s.fx->dispatch(effEditClose), 0);
         EXPECT_FALSE(s.editorOpen());
         s.blocks(2);
       }},
      {"EditCloseWithoutOpen", false,
       [](Session& s) {
         EXPECT_EQ(s.fx->dispatch(effEditClose), 0);
         s.blocks(2);
       }},
      {"EditOpenCloseWithNoIdle", false,
       [](Session& s) {
         for (int i = 0; i < 5; ++i) {
           s.fx->dispatch(effEditOpen);
           s.blocks(1);
           s.fx->dispatch(effEditClose);
         }
         s.blocks(2);
       }},
      {"CloseWithEditorOpen", false,
       [](Session& s) {
         s.fx->dispatch(effEditOpen);
         s.blocks(3);
         s.fx->dispatch(effEditIdle);
         // No effEditClose comes first, so the effect is closed while its editor still exists.
         s.fx->close();
       }},
      {"OutOfRangeValuesWithEditorOpen", false,
       [](Session& s) {
         // Values outside 0..1 reach the controls unchanged; drawing them must stay defined.
         s.fx->dispatch(effEditOpen);
         std::vector<uint32_t> pixels(622 * 272);
         TavEditorPixels picture{pixels.data(), 622, 272};
         for (float odd : {kNaN, kInf, -kInf, 1e30f, -1e30f}) {
           for (VstInt32 index = 0; index < kNumParams; ++index) s.fx->setParameter(index, odd);
           s.fx->dispatch(effEditIdle);
           EXPECT_EQ(s.fx->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &picture), 1);
         }
         // No audio has run since the odd values went in. The program change, suspend and resume
         // come before the blocks, so what is judged is whether the effect recovers fully.
         s.fx->setProgram(0);
         s.fx->suspend();
         s.fx->resume();
         s.blocks(4);
         s.fx->dispatch(effEditClose);
       }},
      {"SuspendWithEditorOpen", false,
       [](Session& s) {
         s.fx->dispatch(effEditOpen);
         s.blocks(3);
         s.fx->suspend();
         s.fx->dispatch(effEditIdle);
         s.fx->resume();
         s.blocks(3);
         s.fx->dispatch(effEditClose);
       }},
      {"EditorOpenedBeforeAnySetup", true,
       [](Session& s) {
         EXPECT_EQ(s.fx->dispatch(effEditOpen), 1);
         s.fx->dispatch(effEditIdle);
         s.blocks(2);
         s.fx->close();
       }},
      {"MonoHostRedetectsMidStream", false,
       [](Session& s) {
         s.fx->config().secondInputConnected = false;
         // Writing -1 asks the effect to detect the host's wiring again. After the blocks the
         // parameter must read 1 with the second input missing and, further down, 0 once it is
         // connected.
         s.fx->setParameter(kStereoMono, -1.0f);
         s.blocks(3);
         EXPECT_EQ(s.fx->parameter(kStereoMono), 1.0f);
         s.fx->config().secondInputConnected = true;
         s.fx->setParameter(kStereoMono, -1.0f);
         s.blocks(3);
         EXPECT_EQ(s.fx->parameter(kStereoMono), 0.0f);
       }},
      {"ChunksRefused", false,
       [](Session& s) {
         // A known non-null address, so the comparison below can tell that a refused request left
         // the host's pointer alone.
         void* chunk = &s;
         EXPECT_EQ(s.fx->dispatch(effGetChunk, 0, 0, &chunk), 0);
         EXPECT_EQ(s.fx->dispatch(effGetChunk, 1, 0, &chunk), 0);
         EXPECT_EQ(chunk, (void*)&s);
         char data[16] = {};
         EXPECT_EQ(s.fx->dispatch(effSetChunk, 0, sizeof(data), data), 0);
         s.blocks(2);
       }},
      {"NullBuffersWithFrames", false,
       [](Session& s) {
         float* none[2] = {nullptr, nullptr};
         // Null channel pointers inside a valid array are one case, a null array the next; the
         // real blocks afterwards show that the effect still works.
         s.fx->processReplacing(none, none, 64);
         s.fx->processReplacing(nullptr, nullptr, 64);
         s.blocks(2);
       }},
  };
  return table;
}

// The parameter is an index into orders(), not an Order, so it stays cheap to copy and print.
class Lifecycle : public ::testing::TestWithParam<size_t> {};

TEST_P(Lifecycle, StaysFiniteAndAnswers) {
  const Order& order = orders()[GetParam()];
  Session s;
  if (order.raw) {
    // Bypasses makePlugin(), so the order itself decides which setup calls the effect gets.
    s.fx = vsthost::Plugin::create(pluginLibrary().entry());
  } else {
    s.fx = makePlugin();
  }
  // Fatal, because the order dereferences the effect right away.
  ASSERT_TRUE(s.fx);
  order.run(s);
  EXPECT_EQ(s.nonFinite, 0) << order.name;
}

// The range excludes its end, so it covers exactly the rows of the table, and a row added there
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Orders, Lifecycle, ::testing::Range<size_t>(0, orders().size()),
                         [](const ::testing::TestParamInfo<size_t>& which) {
                           return std::string(orders()[which.param].name);
                         });

// Instances share nothing: one effect's output does not depend on what another does between
// its blocks.
TEST(Lifecycle, InstancesAreIndependent) {
  Session a, b, other;
  a.fx = makePlugin();
  b.fx = makePlugin();
  other.fx = makePlugin();
  // A different program and an open editor make this instance unlike the other two, so shared
  // state would disturb them.
  other.fx->setProgram(7);
  other.fx->dispatch(effEditOpen);
  for (int block = 0; block < 30; ++block) {
    StereoBlock x(256), y(256);
    for (size_t i = 0; i < 256; ++i) {
      // Both effects get the same samples from the generator of a; drawing from b as well would do
      // only while the two stayed in step.
      x.inL[i] = y.inL[i] = a.next();
      x.inR[i] = y.inR[i] = a.next();
    }
    a.fx->processReplacing(x.inputs(), x.outputs(), 256);
    // Runs between the blocks of a and b, so state leaking from it would reach b in this round
    // before a. Since it is suspended and not resumed, its later blocks also run in that state.
    other.blocks(1, 999);
    other.fx->suspend();
    b.fx->processReplacing(y.inputs(), y.outputs(), 256);
    for (size_t i = 0; i < 256; ++i) {
      // Compares bit patterns, so even 0.0 against -0.0 counts as a difference, while identical
      // NaNs would not.
      ASSERT_EQ(bitsOf(x.outL[i]), bitsOf(y.outL[i])) << "block " << block << " frame " << i;
      ASSERT_EQ(bitsOf(x.outR[i]), bitsOf(y.outR[i])) << "block " << block << " frame " << i;
    }
  }
}

}  // namespace
