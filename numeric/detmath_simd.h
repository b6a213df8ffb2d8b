// Two-lane SSE2 powf for hot loops.
//
// powf2_ps repeats, operation for operation, the scalar float pow path of
// detmath_core.h on the two low lanes, so its results are bit-identical to
// detmath::powf. When a lane is outside that path (x not a positive normal float,
// y not finite, or |y ln x| >= 700, where the float result is 0 or inf) both lanes go
// through the scalar powf instead. Needs SSE2 only. Like all the arithmetic here it
// assumes the default MXCSR (round to nearest); flush-to-zero and denormals-are-zero
// change subnormal inputs and results, in the scalar and the vector form alike.
#pragma once

#include <emmintrin.h>

#include "numeric/detmath.h"
#include "numeric/detmath_core.h"

namespace detmath {

namespace detail {
// Two-lane constants as 16-byte memory operands (a broadcast per use costs more).
struct alignas(16) Pair {
  double v[2];
};
struct alignas(16) MaskPair {
  std::uint64_t v[2];
};
struct PowfConsts {
  Pair one, ln2_hi, minus_half, log_p0, log_p1, log_p2, log_p3, log_p4, ln2_lo, pow_range, inv_ln2n,
      shift, ln2n_hi, ln2n_lo, half, exp_q0, exp_q1, exp_q2, exp_q3;
  MaskPair high29, abs_mask, exp_field;
};
// Defined in detmath.cpp: out of sight of the optimiser, so the constants stay memory
// operands instead of being rebuilt in registers on every call.
extern const PowfConsts kPowfConsts;
inline __m128d V(const Pair& p) { return _mm_load_pd(p.v); }
inline __m128d V(const MaskPair& m) { return _mm_castsi128_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(m.v))); }

inline __m128 powf2_scalar(__m128 x, __m128 y) {
  alignas(16) float xs[4], ys[4];
  _mm_store_ps(xs, x);
  _mm_store_ps(ys, y);
  return _mm_setr_ps(powf(xs[0], ys[0]), powf(xs[1], ys[1]), 0.0f, 0.0f);
}

// N independent lane pairs, each statement applied to all pairs before the next, so
// that several pairs progress side by side (the chain of dependent operations is
// long; interleaving hides its latency). Produces the double results of powf_core
// before their rounding to float. Returns false, leaving out untouched, when a lane
// needs the scalar path.
template <int N>
inline bool powf_pairs_pd(const __m128 (&x)[N], const __m128 (&y)[N], __m128d (&out)[N]) {
  const PowfConsts& C = kPowfConsts;
  __m128i ix[N], ok[N];
  for (int j = 0; j < N; ++j) {
    ix[j] = _mm_castps_si128(x[j]);
    const __m128i okx = _mm_and_si128(_mm_cmpgt_epi32(ix[j], _mm_set1_epi32(0x007fffff)),
                                      _mm_cmplt_epi32(ix[j], _mm_set1_epi32(0x7f800000)));
    const __m128i oky = _mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(y[j]), _mm_set1_epi32(0x7fffffff)),
                                        _mm_set1_epi32(0x7f800000));
    ok[j] = _mm_and_si128(okx, oky);
  }
  static_assert(N == 1 || N == 2, "one or two pairs");
  const __m128i all = N == 1 ? ok[0] : _mm_unpacklo_epi64(ok[0], ok[N - 1]);  // lanes 0, 1 of each
  const int want = N == 1 ? 3 : 15;
  if ((_mm_movemask_ps(_mm_castsi128_ps(all)) & want) != want) return false;

  // ---- y * ln(x), as pow_log_f
  __m128d r[N], s1[N], hr[N], r2[N], kd[N], logc_lo[N], h[N], th[N], tl[N];
  for (int j = 0; j < N; ++j) {
    const __m128i tmp = _mm_sub_epi32(ix[j], _mm_set1_epi32(static_cast<int>(kLogOff)));
    const __m128i iz = _mm_sub_epi32(ix[j], _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
    const __m128i idx = _mm_srli_epi32(tmp, 15);
    const int i0 = _mm_cvtsi128_si32(idx) & 255;
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(idx, 1)) & 255;
    kd[j] = _mm_cvtepi32_pd(_mm_srai_epi32(tmp, 23));
    const __m128d z = _mm_cvtps_pd(_mm_castsi128_ps(iz));
    const __m128d a0 = _mm_load_pd(&kLogTable[i0].invc);
    const __m128d a1 = _mm_load_pd(&kLogTable[i1].invc);
    logc_lo[j] = _mm_loadh_pd(_mm_load_sd(&kLogTable[i0].logc_lo), &kLogTable[i1].logc_lo);
    r[j] = _mm_sub_pd(_mm_mul_pd(z, _mm_unpacklo_pd(a0, a1)), V(C.one));
    const __m128d t = _mm_add_pd(_mm_mul_pd(kd[j], V(C.ln2_hi)), _mm_unpackhi_pd(a0, a1));
    s1[j] = _mm_add_pd(t, r[j]);
  }
  for (int j = 0; j < N; ++j) {
    r2[j] = _mm_mul_pd(r[j], r[j]);
    hr[j] = _mm_mul_pd(r2[j], V(C.minus_half));
    h[j] = _mm_add_pd(s1[j], hr[j]);
    const __m128d hh = _mm_and_pd(h[j], V(C.high29));
    th[j] = _mm_mul_pd(_mm_cvtps_pd(y[j]), hh);
  }
  for (int j = 0; j < N; ++j) {
    const __m128d e1 = _mm_add_pd(_mm_sub_pd(s1[j], h[j]), hr[j]);
    const __m128d r4 = _mm_mul_pd(r2[j], r2[j]);
    const __m128d pa = _mm_add_pd(V(C.log_p0), _mm_mul_pd(r[j], V(C.log_p1)));
    const __m128d pb = _mm_add_pd(V(C.log_p2), _mm_mul_pd(r[j], V(C.log_p3)));
    const __m128d p = _mm_add_pd(_mm_add_pd(pa, _mm_mul_pd(r2[j], pb)), _mm_mul_pd(r4, V(C.log_p4)));
    const __m128d l = _mm_add_pd(_mm_add_pd(e1, _mm_add_pd(_mm_mul_pd(kd[j], V(C.ln2_lo)), logc_lo[j])),
                                 _mm_mul_pd(_mm_mul_pd(r2[j], r[j]), p));
    const __m128d hl = _mm_sub_pd(h[j], _mm_and_pd(h[j], V(C.high29)));
    tl[j] = _mm_mul_pd(_mm_cvtps_pd(y[j]), _mm_add_pd(hl, l));
  }
  int in_range = 3;
  for (int j = 0; j < N; ++j) {
    in_range &= _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(th[j], V(C.abs_mask)), V(C.pow_range)));
  }
  if (in_range != 3) return false;

  // ---- e^(th + tl), as exp_core
  for (int j = 0; j < N; ++j) {
    __m128d ke = _mm_add_pd(_mm_mul_pd(th[j], V(C.inv_ln2n)), V(C.shift));
    const __m128i ki = _mm_castpd_si128(ke);
    ke = _mm_sub_pd(ke, V(C.shift));
    const __m128d rr = _mm_sub_pd(th[j], _mm_mul_pd(ke, V(C.ln2n_hi)));
    const __m128d tlp = _mm_sub_pd(tl[j], _mm_mul_pd(ke, V(C.ln2n_lo)));
    const int j0 = _mm_cvtsi128_si32(ki) & 127;
    const int j1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(ki, 2)) & 127;
    const __m128d t0 = _mm_load_pd(&kExpTable[j0].hi);
    const __m128d t1 = _mm_load_pd(&kExpTable[j1].hi);
    const __m128d thi = _mm_unpacklo_pd(t0, t1);
    const __m128d trel = _mm_unpackhi_pd(t0, t1);
    const __m128d c = _mm_add_pd(_mm_add_pd(tlp, trel), _mm_mul_pd(tlp, _mm_mul_pd(V(C.half), tlp)));
    const __m128d rr2 = _mm_mul_pd(rr, rr);
    const __m128d qa = _mm_add_pd(V(C.exp_q0), _mm_mul_pd(rr, V(C.exp_q1)));
    const __m128d qb = _mm_add_pd(V(C.exp_q2), _mm_mul_pd(rr, V(C.exp_q3)));
    const __m128d q = _mm_add_pd(qa, _mm_mul_pd(rr2, qb));
    const __m128d v = _mm_mul_pd(thi, c);
    const __m128d u = _mm_add_pd(thi, v);
    const __m128d res =
        _mm_add_pd(thi, _mm_add_pd(_mm_add_pd(v, _mm_mul_pd(u, rr)), _mm_mul_pd(_mm_mul_pd(u, rr2), q)));
    const __m128i scale = _mm_and_si128(_mm_slli_epi64(ki, 45), _mm_castpd_si128(V(C.exp_field)));
    out[j] = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(res), scale));
  }
  return true;
}

template <int N>
inline bool powf_pairs(const __m128 (&x)[N], const __m128 (&y)[N], __m128 (&out)[N]) {
  __m128d d[N];
  if (!powf_pairs_pd<N>(x, y, d)) return false;
  for (int j = 0; j < N; ++j) out[j] = _mm_cvtpd_ps(d[j]);
  return true;
}

// ---- The quick path for a run of powers with one exponent (powf_n).
//
// It needs only the float rounding of x^y, not the double that powf_core rounds, and
// gets it with about half the work: base-2 logarithm and exponential in plain double
// arithmetic (no double-double), relative error below 2^-42 for |y log2 x| < 128. Such a
// result rounds to the same float as the exact value, and so as powf, unless it lies
// within twice that error of a midpoint between two floats; the lanes where it does
// (about one in 2^14) and those outside the path are left to the scalar powf.
//
// Error of t = y log2 x: the sum k + log2 c, the fit of log2(1 + r) (2^-50.8) and the
// rounding of L and t each add at most a few 2^-53 |t|, so |dt| < 2^-48.5 |t| < 2^-41.5,
// i.e. a relative error of 2^-42 in 2^t; the exponential adds 2^-52.5 (fit) and three
// roundings. A double ulp of the result is at least 2^-53 of it, so the error is below
// 2^11.5 ulps; the midpoint guard is 2^14 ulps each side.
inline constexpr double kQuickRange = 125.0;       // |t| < 125: the float result is normal
inline constexpr double kQuickShift = 0x1.8p45;    // rounds to a multiple of 1/128
inline constexpr std::int32_t kMidGuard = 1 << 14;  // in ulps of the double result

// The quick kernel's double constants as 16-byte memory operands, as kPowfConsts: where the
// kernel runs once (a one-frame block's pair) a broadcast per constant would cost two
// instructions each; in loops they are loaded once either way.
struct QuickConsts {
  Pair one, log2_p0, log2_p1, log2_p2, log2_p3, log2_p4, shift, exp2_q0, exp2_q1, exp2_q2, exp2_q3, range;
};
extern const QuickConsts kQuickConsts;

// First half, t = y log2 x for the lanes of x (P pairs: lanes 0-1, and with P = 2 lanes
// 2-3 too) and the exponent yd (the same finite value in both lanes): t[j] for lanes 2j and
// 2j + 1; NaN where x is not a positive normal float. Table reads stay in bounds for any
// input bits.
template <int P>
inline void powf_quick_t(__m128 x, __m128d yd, __m128d (&t)[P]) {
  static_assert(P == 1 || P == 2, "one or two pairs");
  const QuickConsts& Q = kQuickConsts;
  const __m128i ix = _mm_castps_si128(x);
  const __m128i bad_x = _mm_or_si128(_mm_cmplt_epi32(ix, _mm_set1_epi32(0x00800000)),
                                     _mm_cmpgt_epi32(ix, _mm_set1_epi32(0x7f7fffff)));
  const __m128i tmp = _mm_sub_epi32(ix, _mm_set1_epi32(static_cast<int>(kLogOff)));
  const __m128i iz = _mm_sub_epi32(ix, _mm_and_si128(tmp, _mm_set1_epi32(static_cast<int>(0xff800000u))));
  const __m128i off = _mm_and_si128(_mm_srli_epi32(tmp, 15 - 4), _mm_set1_epi32(0xff0));  // bytes, 16 per entry
  const __m128i k = _mm_srai_epi32(tmp, 23);
  alignas(16) std::uint32_t o[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(o), off);
  const char* base = reinterpret_cast<const char*>(kLog2Table);
  for (int j = 0; j < P; ++j) {
    const __m128d e0 = _mm_load_pd(reinterpret_cast<const double*>(base + o[2 * j]));
    const __m128d e1 = _mm_load_pd(reinterpret_cast<const double*>(base + o[2 * j + 1]));
    const __m128d z = _mm_cvtps_pd(_mm_castsi128_ps(j ? _mm_shuffle_epi32(iz, _MM_SHUFFLE(3, 2, 3, 2)) : iz));
    const __m128d kd = _mm_cvtepi32_pd(j ? _mm_shuffle_epi32(k, _MM_SHUFFLE(3, 2, 3, 2)) : k);
    const __m128d invc = _mm_unpacklo_pd(e0, e1);
    const __m128d log2c = _mm_unpackhi_pd(e0, e1);
    // All ones (a NaN) in the 64-bit lanes of the rejected x.
    const __m128d nan = _mm_castsi128_pd(j ? _mm_unpackhi_epi32(bad_x, bad_x) : _mm_unpacklo_epi32(bad_x, bad_x));
    const __m128d r = _mm_sub_pd(_mm_mul_pd(z, invc), V(Q.one));  // exact
    const __m128d a = _mm_add_pd(kd, log2c);
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d pa = _mm_add_pd(V(Q.log2_p0), _mm_mul_pd(r, V(Q.log2_p1)));
    __m128d pb = _mm_add_pd(V(Q.log2_p2), _mm_mul_pd(r, V(Q.log2_p3)));
    pb = _mm_add_pd(pb, _mm_mul_pd(r2, V(Q.log2_p4)));
    const __m128d p = _mm_mul_pd(r, _mm_add_pd(pa, _mm_mul_pd(r2, pb)));
    t[j] = _mm_or_pd(_mm_mul_pd(yd, _mm_add_pd(a, p)), nan);
  }
}

// Second half, 2^t for the lanes of powf_quick_t: sets r[j] to the double results and
// returns the mask of the lanes (bit i for lane i) whose float rounding it does not settle
// (NaN t, |t| out of range, near a midpoint); their results are meaningless.
template <int P>
inline int powf_quick_exp(const __m128d (&t)[P], __m128d (&r)[P]) {
  const QuickConsts& Q = kQuickConsts;
  const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll));
  const __m128d range = V(Q.range);
  // Not (|t| < range), so a NaN is out too; the low halves as 32-bit lanes 0-3.
  const __m128d out0 = _mm_cmpnlt_pd(_mm_and_pd(t[0], abs_mask), range);
  const __m128d out1 = P == 2 ? _mm_cmpnlt_pd(_mm_and_pd(t[P - 1], abs_mask), range) : out0;
  const __m128 bad_t = _mm_shuffle_ps(_mm_castpd_ps(out0), _mm_castpd_ps(out1), _MM_SHUFFLE(2, 0, 2, 0));
  const char* base = reinterpret_cast<const char*>(kExpTable);
  __m128i bits[P];
  for (int j = 0; j < P; ++j) {
    __m128d kq = _mm_add_pd(t[j], V(Q.shift));
    const __m128i ki = _mm_castpd_si128(kq);
    kq = _mm_sub_pd(kq, V(Q.shift));
    const __m128d f = _mm_sub_pd(t[j], kq);  // exact, |f| <= 1/256
    alignas(16) std::uint32_t o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o), _mm_and_si128(_mm_slli_epi64(ki, 4), _mm_set1_epi32(0x7f0)));
    const __m128d hi = _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(base + o[0])),
                                    reinterpret_cast<const double*>(base + o[2]));
    const __m128d f2 = _mm_mul_pd(f, f);
    const __m128d qa = _mm_add_pd(V(Q.exp2_q0), _mm_mul_pd(f, V(Q.exp2_q1)));
    const __m128d qb = _mm_add_pd(V(Q.exp2_q2), _mm_mul_pd(f, V(Q.exp2_q3)));
    const __m128d g = _mm_mul_pd(f, _mm_add_pd(qa, _mm_mul_pd(f2, qb)));  // 2^f - 1
    const __m128d res = _mm_add_pd(hi, _mm_mul_pd(hi, g));
    const __m128i scale = _mm_and_si128(_mm_slli_epi64(ki, 45), _mm_set1_epi64x(static_cast<long long>(kExpField)));
    bits[j] = _mm_add_epi64(_mm_castpd_si128(res), scale);
    r[j] = _mm_castsi128_pd(bits[j]);
  }
  // The 29 bits below a float's precision, against the midpoint 2^28 (low 32-bit halves).
  const __m128i lo29 = _mm_set1_epi32(0x1fffffff);
  const __m128i from = _mm_set1_epi32((1 << 28) - kMidGuard), width = _mm_set1_epi32(2 * kMidGuard);
  const __m128i near0 = _mm_cmplt_epi32(_mm_and_si128(_mm_sub_epi32(bits[0], from), lo29), width);
  const __m128i near1 = P == 2 ? _mm_cmplt_epi32(_mm_and_si128(_mm_sub_epi32(bits[P - 1], from), lo29), width) : near0;
  const __m128 near = _mm_shuffle_ps(_mm_castsi128_ps(near0), _mm_castsi128_ps(near1), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm_movemask_ps(_mm_or_ps(bad_t, near)) & (P == 2 ? 15 : 3);
}

// The four-lane forms.
inline void powf_quick_t4(__m128 x, __m128d yd, __m128d& t01, __m128d& t23) {
  __m128d t[2];
  powf_quick_t<2>(x, yd, t);
  t01 = t[0];
  t23 = t[1];
}
inline int powf_quick_exp4(__m128d t01, __m128d t23, __m128d& r01, __m128d& r23) {
  const __m128d t[2] = {t01, t23};
  __m128d r[2];
  const int bad = powf_quick_exp<2>(t, r);
  r01 = r[0];
  r23 = r[1];
  return bad;
}

}  // namespace detail

// Lanes 0 and 1: powf(x[i], y[i]). Lanes 2 and 3 of the result are unspecified.
inline __m128 powf2_ps(__m128 x, __m128 y) {
  const __m128 xs[1] = {x}, ys[1] = {y};
  __m128 out[1];
  if (detail::powf_pairs<1>(xs, ys, out)) return out[0];
  return detail::powf2_scalar(x, y);
}

// Two independent pairs at once (lanes 0 and 1 of each); faster per pair than two
// powf2_ps calls when the caller has both at hand.
inline void powf2x2_ps(__m128 x0, __m128 y0, __m128 x1, __m128 y1, __m128& out0, __m128& out1) {
  const __m128 xs[2] = {x0, x1}, ys[2] = {y0, y1};
  __m128 out[2];
  if (detail::powf_pairs<2>(xs, ys, out)) {
    out0 = out[0];
    out1 = out[1];
  } else {
    out0 = powf2_ps(x0, y0);
    out1 = powf2_ps(x1, y1);
  }
}

// Lanes 0 and 1: powf(x[i], y), one exponent for both, bit-identical to powf; lanes 2 and 3
// zero. The short path that powf_n takes for a pair of values, here for callers with the
// pair in a register: the quick kernel on two lanes, the lanes it leaves unsettled through
// powf. Lanes 2 and 3 of x are not read.
inline __m128 powf_pair(__m128 x, float y) {
  alignas(16) float xs[4], vs[4];
  if ((detail::bits_of(y) & 0x7fffffffu) >= 0x7f800000u) {  // y inf or NaN: off the quick path
    _mm_store_ps(xs, x);
    return _mm_setr_ps(powf(xs[0], y), powf(xs[1], y), 0.0f, 0.0f);
  }
  __m128d t[1], r[1];
  detail::powf_quick_t<1>(x, _mm_set1_pd(static_cast<double>(y)), t);
  const int bad = detail::powf_quick_exp<1>(t, r);
  const __m128 v = _mm_cvtpd_ps(r[0]);
  if (!bad) return v;
  _mm_store_ps(xs, x);
  _mm_store_ps(vs, v);
  for (int j = 0; j < 2; ++j)
    if (bad & (1 << j)) vs[j] = powf(xs[j], y);
  return _mm_load_ps(vs);
}

}  // namespace detmath
