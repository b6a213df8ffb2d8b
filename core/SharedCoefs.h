// A coefficient set shared between the threads that design it and the audio thread.
// Writers are one at a time (the parameter mapping's turn, or the set's only writer, which may
// be the audio thread); the write takes no lock. The audio thread reads the
// set once per block without waiting: if a write is in progress it keeps the set it used
// before, so a block never mixes old and new coefficients.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/BiquadCoefs.h"

class SharedCoefs {
 public:
  void write(const BiquadCoefs& c) {
    const uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    store(c);
    sequence.store(s + 2, std::memory_order_release);
  }

  // Audio thread: updates `c` when a consistent set can be read; otherwise leaves it.
  void read(BiquadCoefs& c) const {
    const uint32_t before = sequence.load(std::memory_order_acquire);
    if (before & 1) return;
    BiquadCoefs fresh = load();
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence.load(std::memory_order_relaxed) == before) c = fresh;
  }

  BiquadCoefs current() const { return load(); }

 private:
  void store(const BiquadCoefs& c) {
    b0.store(c.b0, std::memory_order_relaxed);
    b1.store(c.b1, std::memory_order_relaxed);
    b2.store(c.b2, std::memory_order_relaxed);
    a1.store(c.a1, std::memory_order_relaxed);
    a2.store(c.a2, std::memory_order_relaxed);
  }
  BiquadCoefs load() const {
    BiquadCoefs c;
    c.b0 = b0.load(std::memory_order_relaxed);
    c.b1 = b1.load(std::memory_order_relaxed);
    c.b2 = b2.load(std::memory_order_relaxed);
    c.a1 = a1.load(std::memory_order_relaxed);
    c.a2 = a2.load(std::memory_order_relaxed);
    return c;
  }

  std::atomic<uint32_t> sequence{0};
  std::atomic<float> b0{0}, b1{0}, b2{0}, a1{0}, a2{0};
};
