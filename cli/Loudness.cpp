// Loudness measurement through libebur128.
#include "cli/Loudness.h"

#include <algorithm>
#include <new>

namespace tavl {

namespace {

// Feeds interleaved frames to libebur128, in the caller's thread or through a bounded queue to a
// worker. add() gathers frames, handOver() queues them under the mutex, and work() measures one
// chunk at a time with the lock released. result() hands over the remainder and waits for the
// worker to go idle before it reads the library's state. One condition variable serves both
// directions, hence notify_all().
constexpr size_t kChunkFrames = 16384;  // handed over at once, so the lock is taken rarely
constexpr size_t kQueuedChunks = 8;     // the render waits beyond this, so memory stays bounded

}  // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, bool integratedOnly) : channelCount(channels) {
  // Gating keeps every 400 ms block rather than a histogram of them, whose bins would cost the
  // integrated figure up to a twentieth of a LU.
  state = ebur128_init((unsigned)channels, (unsigned long)sampleRate,
                       integratedOnly ? EBUR128_MODE_I : EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (!state) throw std::bad_alloc();
  // Started last, because the thread uses `state` at once.
  if (!integratedOnly) worker = std::thread(&LoudnessMeter::work, this);
}

LoudnessMeter::~LoudnessMeter() {
  if (worker.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex so that the worker cannot miss it between testing its condition and
      // going to sleep. It still drains the queue before it returns, and must be joined before the
      // state is destroyed.
      stopping = true;
    }
    changed.notify_all();
    worker.join();
  }
  ebur128_destroy(&state);
}

void LoudnessMeter::measure(std::vector<float>& samples) {
  for (float& v : samples)
    if (!std::isfinite(v)) v = 0.0f;
  if (ebur128_add_frames_float(state, samples.data(), samples.size() / (size_t)channelCount) != EBUR128_SUCCESS)
    throw std::bad_alloc();
}

void LoudnessMeter::add(const float* interleaved, size_t frames) {
  gathering.insert(gathering.end(), interleaved, interleaved + frames * (size_t)channelCount);
  if (!worker.joinable()) {
    measure(gathering);
    gathering.clear();
  } else if (gathering.size() >= kChunkFrames * (size_t)channelCount) {
    handOver();
  }
}

void LoudnessMeter::handOver() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return queue.size() < kQueuedChunks; });
  queue.push_back(std::move(gathering));
  // A moved-from vector has unspecified contents, so it is emptied before reuse.
  gathering.clear();
  changed.notify_all();
}

void LoudnessMeter::work() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    changed.wait(lock, [&] { return stopping || !queue.empty(); });
    if (queue.empty()) return;
    std::vector<float> chunk = std::move(queue.front());
    queue.pop_front();
    // Set under the same lock as the pop, so result() cannot find the queue empty while a chunk is
    // still unmeasured.
    busy = true;
    changed.notify_all();
    lock.unlock();
    bool ok = true;
    try {
      measure(chunk);
    } catch (const std::bad_alloc&) {
      // An exception leaving the thread would end the process. It is kept as a flag for result()
      // to throw, and the loop goes on so that handOver() does not block.
      ok = false;
    }
    lock.lock();
    failed = failed || !ok;
    busy = false;
    changed.notify_all();
  }
}

Loudness LoudnessMeter::result() {
  if (worker.joinable()) {
    if (!gathering.empty()) handOver();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queue.empty() && !busy; });
    if (failed) throw std::bad_alloc();
  }
  Loudness l;
  double value = 0;
  if (ebur128_loudness_global(state, &value) == EBUR128_SUCCESS && std::isfinite(value)) l.integratedLufs = value;
  if (ebur128_loudness_range(state, &value) == EBUR128_SUCCESS && std::isfinite(value)) l.rangeLu = value;
  double peak = 0;
  // The true-peak mode combines several bits, so all of them are compared; a non-zero test could
  // match on a shared bit.
  for (int c = 0; c < channelCount && (state->mode & EBUR128_MODE_TRUE_PEAK) == EBUR128_MODE_TRUE_PEAK; ++c)
    if (ebur128_true_peak(state, (unsigned)c, &value) == EBUR128_SUCCESS) peak = std::max(peak, value);
  l.truePeakDbtp = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
  return l;
}

double loudnessGainDb(double fromLufs, double toLufs) {
  return std::isfinite(fromLufs) && std::isfinite(toLufs) ? toLufs - fromLufs : 0.0;
}

}  // namespace tavl
