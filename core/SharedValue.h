// Values shared between the audio thread and the others: one 32-bit float or integer each,
// written whole and read whole (relaxed atomics, plain loads and stores on our targets).
#pragma once
#include <atomic>
#include <cstdint>

template <typename T>
class Shared {
 public:
  Shared(T initial = T()) : value(initial) {}
  Shared(const Shared& other) : value(other.load()) {}
  Shared& operator=(const Shared& other) {
    store(other.load());
    return *this;
  }
  Shared& operator=(T v) {
    store(v);
    return *this;
  }
  operator T() const { return load(); }
  T load() const { return value.load(std::memory_order_relaxed); }
  void store(T v) { value.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<T> value;
};

using SharedFloat = Shared<float>;
using SharedInt = Shared<int32_t>;
static_assert(sizeof(SharedFloat) == 4 && sizeof(SharedInt) == 4, "shared values are 32-bit words");

// Integer part toward zero, safe for every float: NaN gives 0, out-of-range values saturate.
inline int32_t truncToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.f) return INT32_MAX;
  if (v <= -2147483648.f) return INT32_MIN;
  return (int32_t)v;
}
