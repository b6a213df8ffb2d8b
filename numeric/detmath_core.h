// Kernels shared by detmath.cpp and detmath_simd.h. Not a public interface.
//
// The float pow path (pow_log_f, clamp, exp_core) is written once here in scalar
// form; detmath_simd.h repeats exactly the same IEEE operations in the same order
// on two lanes, so both give the same bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace detmath {
namespace detail {

struct LogEntry {
  double invc;     // 1/c, 11 significant bits (so z * invc is exact for 24-bit z)
  double logc_hi;  // -log(invc) rounded to a multiple of 2^-42
  double logc_lo;  // -log(invc) - logc_hi
  double pad;
};

struct Log2Entry {
  double invc;   // as in LogEntry
  double log2c;  // -log2(invc) rounded to double
};

struct ExpEntry {
  double hi;   // 2^(j/128) rounded to double
  double rel;  // (2^(j/128) - hi) / hi
};

#include "numeric/detmath_tables.inc"

inline std::uint64_t bits_of(double d) {
  std::uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}
inline double double_of(std::uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}
inline std::uint32_t bits_of(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float float_of(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// Rounds to the nearest integer (as a double) when added and then subtracted.
inline constexpr double kShift = 0x1.8p52;
// Bits of (double)float_of(kLogOff): the same cell layout for double arguments.
inline constexpr std::uint64_t kLogOff64 = 0x3fe6580000000000ull;
// Keeps the 29 leading significant bits of a double, so the product with a float is exact.
inline constexpr std::uint64_t kHigh29 = 0xffffffffff000000ull;
inline constexpr std::uint64_t kExpField = 0xfff0000000000000ull;
// The float pow path evaluates e^(th + tl) while |th| < kPowRange; beyond it the
// float result is 0 or inf and the general double path gives it.
inline constexpr double kPowRange = 700.0;

// Whether the float pow path applies: x a positive normal float, y finite.
inline bool powf_fast_args(std::uint32_t ix, std::uint32_t iy) {
  return ix - 0x00800000u < 0x7f000000u && (iy & 0x7fffffffu) < 0x7f800000u;
}

// y * ln(x) = th + tl for a positive normal float x (bits ix) and a finite float y.
// th = y * hh is exact; the pair has a relative error below 2^-66.
inline void pow_log_f(std::uint32_t ix, float y, double& th, double& tl) {
  const std::uint32_t tmp = ix - kLogOff;
  const std::int32_t k = static_cast<std::int32_t>(tmp) >> 23;  // arithmetic shift
  const std::uint32_t i = (tmp >> 15) & 255u;
  const std::uint32_t iz = ix - (tmp & 0xff800000u);
  const double z = static_cast<double>(float_of(iz));  // x = 2^k z, z in [0.698, 1.397)
  const LogEntry& e = kLogTable[i];
  const double kd = static_cast<double>(k);
  const double r = z * e.invc - 1.0;          // exact, at most 26 bits
  const double t = kd * kLn2Hi + e.logc_hi;   // exact
  const double s1 = t + r;                    // exact: both multiples of 2^-42
  const double r2 = r * r;                    // exact
  const double hr = r2 * -0.5;                // exact
  const double h = s1 + hr;
  const double e1 = (s1 - h) + hr;            // rounding error of h (|s1| >= |hr|)
  const double r4 = r2 * r2;
  const double pa = kLogP[0] + r * kLogP[1];
  const double pb = kLogP[2] + r * kLogP[3];
  const double p = (pa + r2 * pb) + r4 * kLogP[4];
  const double l = e1 + (kd * kLn2Lo + e.logc_lo) + r2 * r * p;
  const double hh = double_of(bits_of(h) & kHigh29);
  const double hl = h - hh;
  const double yd = static_cast<double>(y);
  th = yd * hh;
  tl = yd * (hl + l);
}

// e^(th + tl) for |th| <= 746 and |tl| <= 2^-20: returns R in [0.99, 2) and sets
// scale to the bits that, added to the bits of R, multiply it by the power of two
// (valid while the scaled result is a normal double). Relative error below 2^-61.
//
// th = n ln2/128 + rr, e^th = 2^(n/128) e^rr, |rr| <= ln2/256; tl and the low part
// of n ln2/128 are applied as a factor e^tlp = 1 + tlp + tlp^2/2 alongside the
// polynomial, which keeps them off the longest dependency chain.
inline double exp_core(double th, double tl, std::uint64_t& scale) {
  double kd = th * kInvLn2N + kShift;
  const std::uint64_t ki = bits_of(kd);
  kd = kd - kShift;
  const double rr = th - kd * kLn2NHi;  // exact
  const double tlp = tl - kd * kLn2NLo;
  const ExpEntry& e = kExpTable[ki & 127u];
  const double c = (tlp + e.rel) + tlp * (0.5 * tlp);  // (e^tlp)(1 + rel) - 1
  const double rr2 = rr * rr;
  const double qa = kExpQ[0] + rr * kExpQ[1];
  const double qb = kExpQ[2] + rr * kExpQ[3];
  const double q = qa + rr2 * qb;  // e^rr = 1 + rr + rr^2 q
  const double v = e.hi * c;
  const double u = e.hi + v;
  scale = (ki << 45) & kExpField;  // (ki >> 7) << 52, two's complement
  return e.hi + ((v + u * rr) + (u * rr2) * q);
}

// The float pow path after the argument checks; false when |y ln x| is out of range.
inline bool powf_core(std::uint32_t ix, float y, double& result) {
  double th, tl;
  pow_log_f(ix, y, th, tl);
  if (!(th > -kPowRange && th < kPowRange)) return false;
  std::uint64_t scale;
  const double r = exp_core(th, tl, scale);
  result = double_of(bits_of(r) + scale);
  return true;
}

}  // namespace detail
}  // namespace detmath
