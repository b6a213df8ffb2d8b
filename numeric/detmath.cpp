#include "numeric/detmath.h"

#include <atomic>

#include "numeric/detmath_core.h"
#include "numeric/detmath_simd.h"

#if DETMATH_AVX2
#include <immintrin.h>
#endif

namespace detmath {

namespace detail {
namespace {
constexpr Pair pair(double d) { return Pair{{d, d}}; }
constexpr MaskPair mask(std::uint64_t m) { return MaskPair{{m, m}}; }
}  // namespace

extern const PowfConsts kPowfConsts = {
    pair(1.0),      pair(kLn2Hi),   pair(-0.5),     pair(kLogP[0]), pair(kLogP[1]), pair(kLogP[2]),
    pair(kLogP[3]), pair(kLogP[4]), pair(kLn2Lo),   pair(kPowRange), pair(kInvLn2N), pair(kShift),
    pair(kLn2NHi),  pair(kLn2NLo),  pair(0.5),      pair(kExpQ[0]), pair(kExpQ[1]), pair(kExpQ[2]),
    pair(kExpQ[3]), mask(kHigh29),  mask(0x7fffffffffffffffull),    mask(kExpField)};
extern const QuickConsts kQuickConsts = {pair(1.0),       pair(kLog2P[0]), pair(kLog2P[1]), pair(kLog2P[2]),
                                         pair(kLog2P[3]), pair(kLog2P[4]), pair(kQuickShift), pair(kExp2Q[0]),
                                         pair(kExp2Q[1]), pair(kExp2Q[2]), pair(kExp2Q[3]), pair(kQuickRange)};
}  // namespace detail

namespace {

using detail::bits_of;
using detail::double_of;

constexpr std::uint64_t kAbsMask = 0x7fffffffffffffffull;
constexpr std::uint64_t kInfBits = 0x7ff0000000000000ull;
constexpr double kInf = __builtin_huge_val();

inline bool is_nan_bits(std::uint64_t u) { return (u & kAbsMask) > kInfBits; }

// a + b = s + e exactly.
inline void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// a + b = s + e exactly, provided a is zero or its exponent is not below b's.
inline void fast_two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  e = b - (s - a);
}

// a * b = p + e exactly (Dekker), for |a|, |b| below 2^995.
inline void two_prod(double a, double b, double& p, double& e) {
  p = a * b;
  const double ca = 134217729.0 * a;  // 2^27 + 1
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = 134217729.0 * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// ln(x) = h + l for positive finite x (subnormals included), relative error < 2^-66.
void log_dd(double x, double& h, double& l) {
  using namespace detail;
  std::uint64_t ix = bits_of(x);
  int kadj = 0;
  if (ix < 0x0010000000000000ull) {  // subnormal: normalise
    ix = bits_of(x * 0x1p54);
    kadj = -54;
  }
  const std::uint64_t tmp = ix - kLogOff64;
  const std::int64_t k = static_cast<std::int64_t>(tmp) >> 52;  // arithmetic shift
  const unsigned i = static_cast<unsigned>(tmp >> 44) & 255u;
  const std::uint64_t iz = ix - (tmp & kExpField);
  const double z = double_of(iz);
  const double zh = double_of(iz & ~((1ull << 29) - 1));  // 24 bits, same cell as z
  const double zl = z - zh;
  const LogEntry& e = kLogTable[i];
  const double kd = static_cast<double>(k + kadj);
  const double rh = zh * e.invc - 1.0;  // exact
  const double rl = zl * e.invc;        // exact
  double r, re;
  two_sum(rh, rl, r, re);
  const double t = kd * kLn2Hi + e.logc_hi;  // exact
  double s, se;
  two_sum(t, r, s, se);
  const double r2 = r * r;
  const double hr = r2 * -0.5;
  double hs, e1;
  fast_two_sum(s, hr, hs, e1);
  const double p = kLogP[0] + r * (kLogP[1] + r * (kLogP[2] + r * (kLogP[3] + r * kLogP[4])));
  const double lo = (se + e1) + re * (1.0 - r) + (kd * kLn2Lo + e.logc_lo) + r2 * r * p;
  fast_two_sum(hs, lo, h, l);
}

// e^(th + tl) for any finite th with |tl| <= 2^-20, overflow and underflow included.
double exp_dd(double th, double tl) {
  if (th > 709.8) return kInf;
  if (th < -745.2) return 0.0;
  std::uint64_t scale;
  const double r = detail::exp_core(th, tl, scale);
  const std::int64_t m = static_cast<std::int64_t>(scale) >> 52;
  if (m >= -1021 && m <= 1022) return double_of(bits_of(r) + scale);
  if (m > 0) {  // may overflow in the final multiply
    return double_of(bits_of(r) + (static_cast<std::uint64_t>(m - 100) << 52)) * 0x1p100;
  }
  // Subnormal range: the final multiply rounds once more.
  return double_of(bits_of(r) + (static_cast<std::uint64_t>(m + 200) << 52)) * 0x1p-200;
}

// 0: not an integer, 1: odd integer, 2: even integer. y finite, nonzero.
int integer_kind(std::uint64_t iy) {
  const int ex = static_cast<int>((iy >> 52) & 0x7ff) - 1023;
  if (ex < 0) return 0;
  if (ex >= 53) return 2;
  const std::uint64_t mant = (iy & 0x000fffffffffffffull) | 0x0010000000000000ull;
  const int frac = 52 - ex;
  if (frac > 0 && (mant & ((1ull << frac) - 1)) != 0) return 0;
  return ((mant >> frac) & 1) ? 1 : 2;
}

// True when d is exactly a float value with |d| <= FLT_MAX.
inline bool is_float_value(double d, float& f) {
  if ((bits_of(d) & kAbsMask) > 0x47efffffe0000000ull) return false;  // |d| > FLT_MAX or NaN
  f = static_cast<float>(d);
  return static_cast<double>(f) == d;
}

// Range reduction for sin/cos: x = n*pi/2 + (rh + rl), |rh| <= ~pi/4; returns n mod 4.
int reduce_pio2(double x, double& rh, double& rl) {
  using namespace detail;
  const double ax = double_of(bits_of(x) & kAbsMask);
  if (ax <= kPio4) {
    rh = x;
    rl = 0.0;
    return 0;
  }
  double n = x * kTwoOverPi + kShift;
  const std::uint64_t ni = bits_of(n);
  n = n - kShift;
  if (ax <= 0x1p20) {
    // n < 2^20, so n * kPio2_{1,2,3} are exact; pi/2 is carried to about 150 bits.
    const double a = x - n * kPio2_1;  // exact
    double b, be, c, ce;
    two_sum(a, -(n * kPio2_2), b, be);
    two_sum(b, -(n * kPio2_3), c, ce);
    two_sum(c, (be + ce) - n * kPio2_4, rh, rl);
    return static_cast<int>(ni & 3);
  }
  // |x| > 2^20: no accurate reduction. The value stays deterministic and bounded.
  double a = x - n * kPio2_1;
  a = a < -kPio4 ? -kPio4 : a;
  a = a > kPio4 ? kPio4 : a;
  rh = a;
  rl = 0.0;
  return static_cast<int>(ni & 3);
}

// sin(rh + rl) for |rh| <= ~pi/4, |rl| <= 2^-52 |rh|. The r^3 term is carried in
// double-double so that only the final addition rounds noticeably.
double sin_kernel(double rh, double rl) {
  using detail::kSinS;
  double w, wl;
  two_prod(rh, rh, w, wl);
  const double rest =
      w * (kSinS[1] +
           w * (kSinS[2] + w * (kSinS[3] + w * (kSinS[4] + w * (kSinS[5] + w * (kSinS[6] + w * kSinS[7]))))));
  double s, se;
  fast_two_sum(kSinS[0], rest, s, se);  // S(w) = s + se
  se = se + detail::kSinS0Lo;
  double t3, t3l;
  two_prod(rh, w, t3, t3l);  // rh^3 = t3 + t3l
  t3l = t3l + rh * wl;
  double u, ul;
  two_prod(t3, s, u, ul);  // rh^3 S(w) = u + ul
  ul = ul + (t3 * se + t3l * s);
  double res, rese;
  fast_two_sum(rh, u, res, rese);
  return res + ((rese + ul) + rl * (1.0 - 0.5 * w));
}

// cos(rh + rl) for |rh| <= ~pi/4, |rl| <= 2^-52 |rh|.
double cos_kernel(double rh, double rl) {
  using detail::kCosC;
  double w, wl;
  two_prod(rh, rh, w, wl);
  const double hw = 0.5 * w;
  const double a = 1.0 - hw;
  const double ae = (1.0 - a) - hw;  // exact: 1 >= hw
  const double c =
      kCosC[0] +
      w * (kCosC[1] + w * (kCosC[2] + w * (kCosC[3] + w * (kCosC[4] + w * (kCosC[5] + w * kCosC[6])))));
  return a + ((ae - 0.5 * wl) + (w * w * c - rh * rl));
}

}  // namespace

double pow(double x, double y) {
  // Float arguments take the same path as powf, so (float)pow(x, y) == powf(x, y).
  float xf, yf;
  if (is_float_value(x, xf) && is_float_value(y, yf)) {
    const std::uint32_t ixf = bits_of(xf);
    double r;
    if (detail::powf_fast_args(ixf, bits_of(yf)) && detail::powf_core(ixf, yf, r)) return r;
  }

  const std::uint64_t ix = bits_of(x);
  const std::uint64_t iy = bits_of(y);
  if ((iy & kAbsMask) == 0 || x == 1.0) return 1.0;
  // x + x, not x + y: with two NaNs the payload would depend on the operand order the
  // compiler picks.
  if (is_nan_bits(ix)) return x + x;
  if (is_nan_bits(iy)) return y + y;
  const double ax = double_of(ix & kAbsMask);
  if ((iy & kAbsMask) == kInfBits) {
    if (ax == 1.0) return 1.0;  // x == -1
    return (ax < 1.0) == (y < 0.0) ? kInf : 0.0;
  }
  bool negate = false;
  if (ix >> 63) {
    const int kind = integer_kind(iy);
    if (kind == 0 && ax != 0.0 && ax != kInf) return (x - x) / (x - x);  // NaN
    negate = kind == 1;
  }
  double r;
  if (ax == 0.0) {
    r = y < 0.0 ? kInf : 0.0;
  } else if (ax == kInf) {
    r = y < 0.0 ? 0.0 : kInf;
  } else if ((iy & kAbsMask) >= 0x43f0000000000000ull) {
    // |y| >= 2^64 (an even integer) and |ln(ax)| >= 2^-53 unless ax == 1: the result
    // over- or underflows.
    r = ax == 1.0 ? 1.0 : (y > 0.0) == (ax > 1.0) ? kInf : 0.0;
  } else {
    double h, l;
    log_dd(ax, h, l);
    double ph, pl;
    two_prod(y, h, ph, pl);
    pl = pl + y * l;
    double th, tl;
    fast_two_sum(ph, pl, th, tl);
    r = exp_dd(th, tl);
  }
  return negate ? -r : r;
}

double exp(double x) {
  const std::uint64_t ix = bits_of(x);
  if (is_nan_bits(ix)) return x + x;
  if ((ix & kAbsMask) < 0x3c90000000000000ull) return 1.0 + x;  // |x| < 2^-54
  return exp_dd(x, 0.0);
}

double log10(double x) {
  const std::uint64_t ix = bits_of(x);
  if (is_nan_bits(ix)) return x + x;
  if ((ix & kAbsMask) == 0) return -kInf;
  if (ix >> 63) return (x - x) / (x - x);  // NaN
  if (ix == kInfBits) return x;
  if (x == 1.0) return 0.0;
  double h, l;
  log_dd(x, h, l);
  double ph, pl;
  two_prod(h, detail::kInvLn10Hi, ph, pl);
  pl = pl + (h * detail::kInvLn10Lo + l * detail::kInvLn10Hi);
  return ph + pl;
}

double sin(double x) {
  const std::uint64_t ax = bits_of(x) & kAbsMask;
  if (ax >= kInfBits) return x - x;           // NaN for inf and NaN
  if (ax < 0x3e50000000000000ull) return x;   // |x| < 2^-26: sin x rounds to x
  double rh, rl;
  switch (reduce_pio2(x, rh, rl)) {
    case 0: return sin_kernel(rh, rl);
    case 1: return cos_kernel(rh, rl);
    case 2: return -sin_kernel(rh, rl);
    default: return -cos_kernel(rh, rl);
  }
}

double cos(double x) {
  const std::uint64_t ax = bits_of(x) & kAbsMask;
  if (ax >= kInfBits) return x - x;
  if (ax < 0x3e40000000000000ull) return 1.0;  // |x| < 2^-27
  double rh, rl;
  switch (reduce_pio2(x, rh, rl)) {
    case 0: return cos_kernel(rh, rl);
    case 1: return -sin_kernel(rh, rl);
    case 2: return -cos_kernel(rh, rl);
    default: return sin_kernel(rh, rl);
  }
}

float powf(float x, float y) {
  const std::uint32_t ix = bits_of(x);
  double r;
  if (detail::powf_fast_args(ix, bits_of(y)) && detail::powf_core(ix, y, r)) return static_cast<float>(r);
  return static_cast<float>(pow(static_cast<double>(x), static_cast<double>(y)));
}

void powf2(const float x[2], const float y[2], float out[2]) {
  const __m128 vx = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)));
  const __m128 vy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(powf2_ps(vx, vy)));
}

namespace {

// Values per pass: t of a whole stretch first, then its exponentials, so that the long
// dependency chain of each value is cut in two and the halves of many values overlap.
constexpr int kQuickStretch = 256;

// Lanes the quick kernel leaves unsettled go through the scalar powf.
inline void settle(int bad, const float* x, float y, float* v, int lanes) {
  for (int j = 0; j < lanes; ++j)
    if (bad & (1 << j)) v[j] = powf(x[j], y);
}

// out[i] = x[i]^y for a stretch of count values, a multiple of 4; x and out may be the same.
void powf_quick_stretch(const float* x, float y, __m128d yd, float* out, int count) {
  alignas(16) double t[kQuickStretch];
  for (int i = 0; i < count; i += 4) {
    __m128d t01, t23;
    detail::powf_quick_t4(_mm_loadu_ps(x + i), yd, t01, t23);
    _mm_store_pd(t + i, t01);
    _mm_store_pd(t + i + 2, t23);
  }
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128d r[4];
    const int bad = detail::powf_quick_exp4(_mm_load_pd(t + i), _mm_load_pd(t + i + 2), r[0], r[1]) |
                    (detail::powf_quick_exp4(_mm_load_pd(t + i + 4), _mm_load_pd(t + i + 6), r[2], r[3]) << 4);
    alignas(16) float v[8];
    _mm_store_ps(v, _mm_movelh_ps(_mm_cvtpd_ps(r[0]), _mm_cvtpd_ps(r[1])));
    _mm_store_ps(v + 4, _mm_movelh_ps(_mm_cvtpd_ps(r[2]), _mm_cvtpd_ps(r[3])));
    if (bad) settle(bad, x + i, y, v, 8);
    std::memcpy(out + i, v, sizeof v);
  }
  if (i < count) {
    __m128d r[2];
    const int bad = detail::powf_quick_exp4(_mm_load_pd(t + i), _mm_load_pd(t + i + 2), r[0], r[1]);
    alignas(16) float v[4];
    _mm_store_ps(v, _mm_movelh_ps(_mm_cvtpd_ps(r[0]), _mm_cvtpd_ps(r[1])));
    if (bad) settle(bad, x + i, y, v, 4);
    std::memcpy(out + i, v, sizeof v);
  }
}

#if DETMATH_AVX2
// Four 16-byte table entries at the byte offsets o[0..3] from base: their first doubles in
// `first`, their second in `second`, lane j from o[j]. Plain loads and two unpacks, where a
// gather would cost several times as much on many processors (and two of them would read
// the same entries twice).
__attribute__((target("avx2"))) inline void entries(const char* base, std::uint32_t o0, std::uint32_t o1,
                                                     std::uint32_t o2, std::uint32_t o3, __m256d& first,
                                                     __m256d& second) {
  auto at = [base](std::uint32_t o) { return _mm_load_pd(reinterpret_cast<const double*>(base + o)); };
  const __m256d e02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(at(o0)), at(o2), 1);
  const __m256d e13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(at(o1)), at(o3), 1);
  first = _mm256_unpacklo_pd(e02, e13);
  second = _mm256_unpackhi_pd(e02, e13);
}

// The logarithm half for 4 R values from x (R registers of four): t, and the byte offsets of
// the table entries its exponential will read. logAt: the offsets into kLog2Table.
template <int R>
__attribute__((target("avx2"))) inline void log2Regs(const float* x, const std::uint32_t* logAt, __m256d yd,
                                                     double* t, std::uint64_t* expAt) {
  using namespace detail;
  const char* base = reinterpret_cast<const char*>(kLog2Table);
  __m256d r[R], a[R], r2[R], pa[R], pb[R], p[R], th[R];
  for (int h = 0; h < R; ++h) {
    const __m128i ix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * h));
    const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(static_cast<int>(kLogOff)));
    const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
    __m256d invc, log2c;
    entries(base, logAt[4 * h], logAt[4 * h + 1], logAt[4 * h + 2], logAt[4 * h + 3], invc, log2c);
    r[h] = _mm256_sub_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_castsi128_ps(iz)), invc), _mm256_set1_pd(1.0));
    a[h] = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_srai_epi32(tmp, 23)), log2c);
  }
  for (int h = 0; h < R; ++h) r2[h] = _mm256_mul_pd(r[h], r[h]);
  for (int h = 0; h < R; ++h)
    pa[h] = _mm256_add_pd(_mm256_set1_pd(kLog2P[0]), _mm256_mul_pd(r[h], _mm256_set1_pd(kLog2P[1])));
  for (int h = 0; h < R; ++h)
    pb[h] = _mm256_add_pd(_mm256_set1_pd(kLog2P[2]), _mm256_mul_pd(r[h], _mm256_set1_pd(kLog2P[3])));
  for (int h = 0; h < R; ++h) pb[h] = _mm256_add_pd(pb[h], _mm256_mul_pd(r2[h], _mm256_set1_pd(kLog2P[4])));
  for (int h = 0; h < R; ++h) p[h] = _mm256_mul_pd(r[h], _mm256_add_pd(pa[h], _mm256_mul_pd(r2[h], pb[h])));
  for (int h = 0; h < R; ++h) th[h] = _mm256_mul_pd(yd, _mm256_add_pd(a[h], p[h]));
  for (int h = 0; h < R; ++h) {
    _mm256_store_pd(t + 4 * h, th[h]);
    const __m256i ki = _mm256_castpd_si256(_mm256_add_pd(th[h], _mm256_set1_pd(kQuickShift)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(expAt + 4 * h),
                       _mm256_and_si256(_mm256_slli_epi64(ki, 4), _mm256_set1_epi64x(0x7f0)));
  }
}

// The low 32-bit halves of the 64-bit lanes of a and b in one register, in the order of values
// 0, 1, 4, 5, 2, 3, 6, 7 (a holding values 0-3, b 4-7).
__attribute__((target("avx2"))) inline __m256i lowHalves(__m256i a, __m256i b) {
  return _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The exponential half for eight values (two registers): their float results in v and the
// mask of those it does not settle (bit j for value j).
__attribute__((target("avx2"))) inline int exp2Eight(const double* t, const std::uint64_t* expAt, __m256& v) {
  using namespace detail;
  constexpr int R = 2;
  const char* base = reinterpret_cast<const char*>(kExpTable);
  const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
  __m256d th[R], bad_t[R], f[R], hi[R], f2[R], qa[R], qb[R], g[R];
  __m256i ki[R];
  for (int h = 0; h < R; ++h) {
    th[h] = _mm256_load_pd(t + 4 * h);
    bad_t[h] = _mm256_cmp_pd(_mm256_and_pd(th[h], abs_mask), _mm256_set1_pd(kQuickRange), _CMP_NLT_UQ);
    __m256d kq = _mm256_add_pd(th[h], _mm256_set1_pd(kQuickShift));
    ki[h] = _mm256_castpd_si256(kq);
    kq = _mm256_sub_pd(kq, _mm256_set1_pd(kQuickShift));
    f[h] = _mm256_sub_pd(th[h], kq);
    const std::uint64_t* o = expAt + 4 * h;
    __m256d rel;
    entries(base, static_cast<std::uint32_t>(o[0]), static_cast<std::uint32_t>(o[1]), static_cast<std::uint32_t>(o[2]),
            static_cast<std::uint32_t>(o[3]), hi[h], rel);
  }
  for (int h = 0; h < R; ++h) f2[h] = _mm256_mul_pd(f[h], f[h]);
  for (int h = 0; h < R; ++h)
    qa[h] = _mm256_add_pd(_mm256_set1_pd(kExp2Q[0]), _mm256_mul_pd(f[h], _mm256_set1_pd(kExp2Q[1])));
  for (int h = 0; h < R; ++h)
    qb[h] = _mm256_add_pd(_mm256_set1_pd(kExp2Q[2]), _mm256_mul_pd(f[h], _mm256_set1_pd(kExp2Q[3])));
  for (int h = 0; h < R; ++h) g[h] = _mm256_mul_pd(f[h], _mm256_add_pd(qa[h], _mm256_mul_pd(f2[h], qb[h])));
  __m256i bits[R];
  for (int h = 0; h < R; ++h) {
    const __m256d res = _mm256_add_pd(hi[h], _mm256_mul_pd(hi[h], g[h]));
    const __m256i scale =
        _mm256_and_si256(_mm256_slli_epi64(ki[h], 45), _mm256_set1_epi64x(static_cast<long long>(kExpField)));
    bits[h] = _mm256_add_epi64(_mm256_castpd_si256(res), scale);
  }
  v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_castsi256_pd(bits[0]))),
                           _mm256_cvtpd_ps(_mm256_castsi256_pd(bits[1])), 1);
  // In the low 32-bit halves of both registers' lanes at once (lowHalves): the 29 bits below a
  // float's precision against the midpoint 2^28, and the out-of-range lanes.
  const __m256i below = _mm256_sub_epi32(lowHalves(bits[0], bits[1]), _mm256_set1_epi32((1 << 28) - kMidGuard));
  const __m256i near =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * kMidGuard), _mm256_and_si256(below, _mm256_set1_epi32(0x1fffffff)));
  const __m256i out = _mm256_or_si256(near, lowHalves(_mm256_castpd_si256(bad_t[0]), _mm256_castpd_si256(bad_t[1])));
  const int m = _mm256_movemask_ps(_mm256_castsi256_ps(out));
  const int bad = (m & 0xc3) | ((m & 0x0c) << 2) | ((m & 0x30) >> 2);  // bit j for value j
  return bad;
}

// The values of a group of eight the quick kernel leaves unsettled, from the group's x.
__attribute__((target("avx2"), noinline)) void settleEight(int bad, __m256 xv, float y, float* out) {
  alignas(32) float xs[8];
  _mm256_store_ps(xs, xv);
  settle(bad, xs, y, out, 8);
}

// The same kernel eight values at a time: every double operation of powf_quick_t4 and
// powf_quick_exp4, in the same order, on four lanes per register, several registers side by
// side statement by statement, so that the scheduler sees the work of several chains. The
// table offsets are worked out a pass ahead and read back as plain integers.
__attribute__((target("avx2"))) void powf_quick_stretch_avx2(const float* x, float y, float* out, int count) {
  using namespace detail;
  constexpr int kR = 4;  // registers side by side in the logarithm
  alignas(32) double t[kQuickStretch];
  // Byte offsets into kLog2Table by value, then into kExpTable by value (64-bit lanes).
  alignas(32) std::uint32_t logAt[kQuickStretch];
  alignas(32) std::uint64_t expAt[kQuickStretch];
  // Per group of eight, the values whose x is not a positive normal float (bit j for x[j]).
  std::uint8_t badX[kQuickStretch / 8];
  for (int i = 0; i < count; i += 8) {
    const __m256i ix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    const __m256i tmp = _mm256_sub_epi32(ix, _mm256_set1_epi32(static_cast<int>(kLogOff)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(logAt + i),
                       _mm256_and_si256(_mm256_srli_epi32(tmp, 15 - 4), _mm256_set1_epi32(0xff0)));
    const __m256i bad = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), ix),
                                        _mm256_cmpgt_epi32(ix, _mm256_set1_epi32(0x7f7fffff)));
    badX[i / 8] = static_cast<std::uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bad)));
  }
  const __m256d yd = _mm256_set1_pd(static_cast<double>(y));
  int i = 0;
  for (; i + 4 * kR <= count; i += 4 * kR) log2Regs<kR>(x + i, logAt + i, yd, t + i, expAt + i);
  if (i < count) log2Regs<2>(x + i, logAt + i, yd, t + i, expAt + i);
  for (i = 0; i < count; i += 8) {
    const __m256 xv = _mm256_loadu_ps(x + i);  // before out, which may be x, is written
    __m256 v;
    const int bad = exp2Eight(t + i, expAt + i, v) | badX[i / 8];
    _mm256_storeu_ps(out + i, v);
    if (bad) settleEight(bad, xv, y, out + i);
  }
}
#endif

Kernels initialKernels() {
#if DETMATH_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return Kernels::Avx2;
#endif
  return Kernels::Sse2;
}
const Kernels kAvailable = initialKernels();
std::atomic<Kernels> kernelsInUse{kAvailable};

}  // namespace

bool avx2Available() { return kAvailable == Kernels::Avx2; }
Kernels kernels() { return kernelsInUse.load(std::memory_order_relaxed); }
void useKernels(Kernels k) {
  kernelsInUse.store(k == Kernels::Avx2 && !avx2Available() ? Kernels::Sse2 : k, std::memory_order_relaxed);
}

void powf_n(const float* x, float y, float* out, int n) {
  if ((bits_of(y) & 0x7fffffffu) >= 0x7f800000u) {  // y inf or NaN: off the quick path
    for (int i = 0; i < n; ++i) out[i] = powf(x[i], y);
    return;
  }
  int i = 0;
#if DETMATH_AVX2
  if (kernels() == Kernels::Avx2) {
    for (; i + kQuickStretch <= n; i += kQuickStretch) powf_quick_stretch_avx2(x + i, y, out + i, kQuickStretch);
    const int whole = (n - i) & ~7;
    if (whole > 0) powf_quick_stretch_avx2(x + i, y, out + i, whole);
    i += whole;
    if (i == n) return;  // most runs are whole groups of eight
  }
#endif
  const __m128d yd = _mm_set1_pd(static_cast<double>(y));
  for (; i + kQuickStretch <= n; i += kQuickStretch) powf_quick_stretch(x + i, y, yd, out + i, kQuickStretch);
  const int whole = (n - i) & ~3;
  if (whole > 0) powf_quick_stretch(x + i, y, yd, out + i, whole);
  i += whole;
  // One to three values: a pair through the quick kernel's two-lane form, a last one through
  // powf.
  if (i + 2 <= n) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out + i),
                  powf_pair(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(x + i))), y));
    i += 2;
  }
  if (i < n) out[i] = powf(x[i], y);
}

}  // namespace detmath
