// The audio thread's discipline: no allocation in any block, and no subnormal number in the
// engine's state or output after a long silence with flush-to-zero and denormals-are-zero off.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/engine/EffectRig.h"
#include "tests/engine/EngineState.h"
#include "tests/engine/MusicSignal.h"
#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

// Every allocation of the process, the plug-in's included, passes through these and is
// counted while counting is on.
namespace {
// Replaces the C allocation functions of the whole process with versions that count while a switch
// is on, then runs plug-in blocks with counting on and expects a count of zero. A first test
// proves that the counter sees allocations, without which that zero would mean nothing. The last
// test turns off the processor's subnormal handling, feeds a minute of silence after loud music,
// and looks for subnormals in the output and in the engine state.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
// This runs inside malloc, so it must not allocate; it touches only the two atomics.
void note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
// The replacements forward to these glibc entry points because a call to malloc from here would
// come back to the replacement without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  note();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
void* aligned_alloc(size_t a, size_t n) {
  note();
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
  note();
  *p = __libc_memalign(a, n);
  // posix_memalign reports failure through its return value, so a null result has to become a
  // nonzero code.
  return *p ? 0 : 12;
}
}

namespace {

struct CountedBlocks {
  bool mono, replacing;
  int block;
};

class NoAllocation : public ::testing::TestWithParam<CountedBlocks> {};
INSTANTIATE_TEST_SUITE_P(Blocks, NoAllocation,
                         ::testing::Values(CountedBlocks{false, true, 1}, CountedBlocks{false, true, 64},
                                           CountedBlocks{false, false, 4096}, CountedBlocks{false, true, 5000},
                                           CountedBlocks{true, true, 7}, CountedBlocks{true, false, 5000}));

}  // namespace

TEST(AllocationCounter, SeesTheAllocationsOfThisProcess) {
  counting = true;
  allocations = 0;
  // Two allocations at least: the vector object and its buffer of 100 ints.
  std::vector<int>* v = new std::vector<int>(100);
  counting = false;
  delete v;
  EXPECT_GE(allocations.load(), 2);
}

TEST_P(NoAllocation, NothingIsAllocatedWhileBlocksRun) {
  vsthost::HostConfig config;
  config.secondInputConnected = !GetParam().mono;
  auto p = makePlugin(config);
  const int n = GetParam().block;
  const StereoSignal in = musicSignal(20000);
  StereoBlock b((size_t)n);
  auto runBlocks = [&](int count) {
    // The modulus keeps pos + n inside the 20000 frames: with n = 5000, pos goes 0, 5000, 10000
    // and back to 0.
    for (int k = 0, pos = 0; k < count; ++k, pos = (pos + n) % (20000 - n)) {
      std::copy(in.left.begin() + pos, in.left.begin() + pos + n, b.inL.begin());
      std::copy(in.right.begin() + pos, in.right.begin() + pos + n, b.inR.begin());
      if (GetParam().replacing)
        p->processReplacing(b.inputs(), b.outputs(), n);
      else
        p->process(b.inputs(), b.outputs(), n);
    }
  };
  runBlocks(1);  // settles stereo/mono; the test host records that query
  counting = true;
  allocations = 0;
  // Small blocks cover the signal about once, and the minimum of 3 keeps several blocks for large
  // sizes.
  runBlocks(std::max(3, 20000 / n));
  p->setProgram(6);  // new constants and coefficients for the next blocks
  runBlocks(3);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

namespace {

// The control register belongs to the calling thread, so the blocks under test must run on this
// same thread.
void clearFlushModes() {
  // Bit 15 flush-to-zero, bit 6 denormals-are-zero.
  _mm_setcsr(_mm_getcsr() & ~((1u << 15) | (1u << 6)));
}

}  // namespace

TEST(Denormals, NoneInStateOrOutputAfterLongSilence) {
  // Restored at the end so that later tests in this process run with the usual modes.
  const unsigned saved = _mm_getcsr();
  clearFlushModes();
  for (bool connected : {true, false}) {
    for (int program : {0, 6}) {
      EffectRig rig(connected);
      rig.effect().setProgram(program);
      const StereoSignal loud = musicSignal(44100);
      std::vector<float> outL, outR;
      rig.run(loud.left, loud.right, outL, outR);
      const std::vector<float> silence(44100, 0.0f);
      long subnormalOutputs = 0;
      for (int second = 0; second < 60; ++second) {
        rig.run(silence, silence, outL, outR, 512);
        for (size_t i = 0; i < outL.size(); ++i) subnormalOutputs += isSubnormal(outL[i]) + isSubnormal(outR[i]);
      }
      EXPECT_EQ(subnormalOutputs, 0) << connected << " " << program;
      // Outputs are checked sample by sample, the state once after the whole minute.
      for (const StateItem& item : stateFloats(rig.engine()))
        EXPECT_FALSE(isSubnormal(item.value)) << item.name << " = " << item.value << " (" << connected << ")";
    }
  }
  _mm_setcsr(saved);
}
