// Compares detmath results against long double references.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace detmath_test {

// A reference this close (relative) to a midpoint between two floats does not decide
// the float rounding by itself: long double carries only 11 bits more than double.
constexpr long double kNearMidpoint = 0x1p-60L;

struct Tally {
  std::string name;
  long points = 0;
  long float_mismatches = 0;      // (float)result != rounded reference, reference clear of a midpoint
  long near_midpoint = 0;         // reference within kNearMidpoint of a float midpoint
  long near_midpoint_mismatches = 0;
  double max_ulp = 0.0;           // double error, in ulps of the result
  long double worst_a = 0, worst_b = 0;
  long double first_bad_a = 0, first_bad_b = 0;

  explicit Tally(std::string n) : name(std::move(n)) {}

  void add(long double ref, double got, long double a, long double b = 0) {
    ++points;
    const float want = static_cast<float>(ref);
    const float have = static_cast<float>(got);
    bool near = false;
    if (std::isfinite(want) && static_cast<long double>(want) != ref) {
      const float other = std::nextafter(want, ref > want ? INFINITY : -INFINITY);
      if (std::isfinite(other)) {
        const long double mid = (static_cast<long double>(want) + other) / 2;
        near = std::fabs(ref - mid) <= kNearMidpoint * std::fabs(ref);
      }
    }
    const bool same = have == want || (std::isnan(have) && std::isnan(want));
    if (near) {
      ++near_midpoint;
      if (!same) ++near_midpoint_mismatches;
    } else if (!same) {
      if (float_mismatches++ == 0) {
        first_bad_a = a;
        first_bad_b = b;
      }
    }
    if (std::isfinite(got) && std::fabs(ref) >= DBL_MIN && std::fabs(ref) <= DBL_MAX) {
      const double ag = std::fabs(got);
      const double ulp = std::nextafter(ag, INFINITY) - ag;
      const double err = static_cast<double>(std::fabs(got - ref) / ulp);
      if (err > max_ulp) {
        max_ulp = err;
        worst_a = a;
        worst_b = b;
      }
    } else if (!std::isfinite(got) && std::fabs(ref) <= DBL_MAX * (1 - 0x1p-54L)) {
      max_ulp = INFINITY;
      worst_a = a;
      worst_b = b;
    }
  }

  void print() const {
    std::printf("%-34s points %9ld  float mismatches %ld  near midpoint %ld (%ld differ)  max %.3f ulp at (%.17Lg, %.17Lg)\n",
                name.c_str(), points, float_mismatches, near_midpoint, near_midpoint_mismatches, max_ulp,
                worst_a, worst_b);
    if (float_mismatches) std::printf("  first mismatch at (%.17Lg, %.17Lg)\n", first_bad_a, first_bad_b);
  }
};

inline std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float float_of(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline std::uint64_t bits_of(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
inline double double_of(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// splitmix64: a small deterministic generator for the sweeps.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53); }
};

}  // namespace detmath_test
