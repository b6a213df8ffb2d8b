// Timing for the benchmarks that set two forms against each other round by round: the time per
// frame of one pass over a signal in blocks, and the median and spread of a round's figures.
#pragma once
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

// The calling thread's processor time in seconds: on a machine whose cores are shared, the
// time slices other processes take on the benchmark's core are not counted, as a wall clock
// would count them.
inline double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Seconds per frame (of the thread's processor time) for the whole blocks of `block` frames in
// a signal of `signalFrames`; `process(pos, n)` runs the block of n frames at pos.
template <class Process>
double perFrame(size_t signalFrames, int block, Process process) {
  const size_t frames = signalFrames / (size_t)block * (size_t)block;
  const double start = threadSeconds();
  for (size_t pos = 0; pos < frames; pos += (size_t)block) process(pos, block);
  return (threadSeconds() - start) / (double)frames;
}

// The median and the 10th and 90th percentiles.
struct Spread {
  double median, low, high;
};
inline Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[(size_t)(q * (double)(v.size() - 1) + 0.5)]; };
  return {at(0.5), at(0.1), at(0.9)};
}

}  // namespace bench
