// Freq, Q and FirstOut changed on three threads at once: the harmonics filters must always end
// up designed from the quantities that stay stored.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "shell/TrebleEnhancer.h"

namespace {

// Three writer threads each own one parameter and set it once per round, released together by the
// round counter. The main thread waits until all three calls have returned, gives the same values
// one after another to a second effect, and compares the stored quantities and both filters'
// coefficients exactly. Because it compares only between rounds, a difference means that the
// result depended on how the calls interleaved.
VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

bool sameBits(const BiquadCoefs& a, const BiquadCoefs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Reproducible values from 0 to 1 that both effects can compute alone: round 1 with salt 1 gives
// 112648 % 1000 = 648, so about 0.6486.
float valueFor(int round, int salt) { return (float)((round * 7919 + salt * 104729) % 1000) / 999.0f; }

}  // namespace

TEST(ConcurrentMapping, HarmonicsFiltersMatchTheStoredQuantities) {
  TrebleEnhancer fx(quietHost);
  const VstInt32 indices[] = {kFreq, kQ, kFirstOut};
  constexpr int kThreads = 3;
  constexpr int kRounds = 20000;
  std::atomic<int> round{0}, finished{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int r = 1; r <= kRounds; ++r) {
        while (round.load(std::memory_order_acquire) < r) std::this_thread::yield();
        fx.setParameter(indices[t], valueFor(r, t));
        finished.fetch_add(1, std::memory_order_acq_rel);
      }
    });

  int mismatches = 0, firstBad = 0;
  TrebleEnhancer sequential(quietHost);
  const EngineQuantities& q = fx.getEngine().q;
  const EngineQuantities& expected = sequential.getEngine().q;
  for (int r = 1; r <= kRounds; ++r) {
    // The finished count is not reset between rounds, so round r is complete at kThreads * r
    // calls.
    round.store(r, std::memory_order_release);
    while (finished.load(std::memory_order_acquire) < kThreads * r) std::this_thread::yield();
    for (int t = 0; t < kThreads; ++t) sequential.setParameter(indices[t], valueFor(r, t));
    const bool same = q.harmonicFreq == expected.harmonicFreq && q.harmonicQ == expected.harmonicQ &&
                      q.firstOutFreq == expected.firstOutFreq &&
                      sameBits(q.bandPass.current(), expected.bandPass.current()) &&
                      sameBits(q.highPass.current(), expected.highPass.current());
    if (!same && mismatches++ == 0) firstBad = r;
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(mismatches, 0) << mismatches << " rounds, the first " << firstBad << " of " << kRounds;
}
