// The transient processor over a run, in three passes: the detector and envelope (a
// recursion, frame by frame), the power of every envelope value (one exponent for the
// whole run, through detmath::powf_n), and the knee and output (four values per register).
#include <emmintrin.h>

#include "Sections.h"
#include "detmath.h"

namespace {

// The detector and envelope over the run: one channel, or both interleaved side by side
// (two independent recursions in one loop).
template <bool kSecondOrder, int kChannels>
void detect(const BlockConstants& k, Transients& t, const float* x, int n, float* s, float* e) {
  constexpr bool kStereoForm = kChannels == 2;
  float previous[kChannels], prevDiff1[kChannels], smooth[kChannels], env[kChannels], diff1[kChannels],
      diff2[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    previous[c] = t.previous[c], prevDiff1[c] = t.prevDiff1[c], smooth[c] = t.smooth[c], env[c] = t.env[c];
    diff1[c] = t.diff1[c], diff2[c] = t.diff2[c];
  }
  const float mix = k.slopeMix, damp = k.tranDampCoef, release = k.tranReleaseCoef;
  for (int i = 0; i < n; ++i) {
    const float g = guardAt(i);
    for (int c = 0; c < kChannels; ++c) {
      const float xi = x[i * kChannels + c];
      diff1[c] = (xi - previous[c]) + g;
      previous[c] = xi;
      diff2[c] = kStereoForm ? (diff1[c] - prevDiff1[c]) + g : diff1[c] - prevDiff1[c];
      prevDiff1[c] = diff1[c];
      const float d = kSecondOrder ? (diff2[c] - diff1[c]) * mix + diff1[c] : (diff1[c] - xi) * mix + xi;
      smooth[c] = (smooth[c] - d) * damp + d;
      s[i * kChannels + c] = smooth[c];
      const float a = magnitudeOf(smooth[c]);
      env[c] = (a - env[c]) * selectGreater(a, env[c], 0.35f, release) + env[c];
      e[i * kChannels + c] = env[c];
    }
  }
  for (int c = 0; c < kChannels; ++c) {
    t.previous[c] = previous[c], t.prevDiff1[c] = prevDiff1[c], t.smooth[c] = smooth[c], t.env[c] = env[c];
    t.diff1[c] = diff1[c], t.diff2[c] = diff2[c];
  }
}

// The stereo detector with L and R side by side in the low two lanes of one register (the
// high two stay 0). Two frames per iteration, so each step's guard is a constant.
template <bool kSecondOrder>
void detectStereo(const BlockConstants& k, Transients& t, const float* x, int n, float* s, float* e) {
  auto pair = [](const float* v) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(v))); };
  auto put = [](float* v, __m128 a) { _mm_storel_pi(reinterpret_cast<__m64*>(v), a); };
  __m128 previous = pair(t.previous), prevDiff1 = pair(t.prevDiff1), smooth = pair(t.smooth), env = pair(t.env);
  __m128 diff1 = pair(t.diff1), diff2 = pair(t.diff2);
  const __m128 mix = _mm_set1_ps(k.slopeMix), damp = _mm_set1_ps(k.tranDampCoef);
  const __m128 release = _mm_set1_ps(k.tranReleaseCoef), attack = _mm_set1_ps(0.35f);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 evenGuard = _mm_setr_ps(-kGuard, -kGuard, 0.0f, 0.0f);
  const __m128 oddGuard = _mm_setr_ps(kGuard, kGuard, 0.0f, 0.0f);
  auto step = [&](const float* xv, __m128 g) {
    const __m128 xi = pair(xv);
    diff1 = _mm_add_ps(_mm_sub_ps(xi, previous), g);
    previous = xi;
    diff2 = _mm_add_ps(_mm_sub_ps(diff1, prevDiff1), g);
    prevDiff1 = diff1;
    const __m128 d = kSecondOrder ? _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff2, diff1), mix), diff1)
                                  : _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff1, xi), mix), xi);
    smooth = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(smooth, d), damp), d);
    const __m128 a = _mm_and_ps(smooth, absMask);
    const __m128 up = _mm_cmpgt_ps(a, env);
    const __m128 coef = _mm_or_ps(_mm_and_ps(up, attack), _mm_andnot_ps(up, release));
    env = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a, env), coef), env);
  };
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    step(x + 2 * i, evenGuard);
    const __m128 s0 = smooth, e0 = env;
    step(x + 2 * i + 2, oddGuard);
    _mm_storeu_ps(s + 2 * i, _mm_movelh_ps(s0, smooth));
    _mm_storeu_ps(e + 2 * i, _mm_movelh_ps(e0, env));
  }
  if (i < n) {
    step(x + 2 * i, evenGuard);
    put(s + 2 * i, smooth);
    put(e + 2 * i, env);
  }
  put(t.previous, previous), put(t.prevDiff1, prevDiff1), put(t.smooth, smooth), put(t.env, env);
  put(t.diff1, diff1), put(t.diff2, diff2);
}

template <int kChannels>
void detectAll(const BlockConstants& k, Transients& t, const float* x, int n, float* s, float* e) {
  if constexpr (kChannels == 2) {
    if (k.slopeSecondOrder == 1)
      detectStereo<true>(k, t, x, n, s, e);
    else
      detectStereo<false>(k, t, x, n, s, e);
  } else {
    if (k.slopeSecondOrder == 1)
      detect<true, kChannels>(k, t, x, n, s, e);
    else
      detect<false, kChannels>(k, t, x, n, s, e);
  }
}

// y = (s * gain) * transientAmount + x with gain = kn / ((kn + 1) * env), kn = env^b * amount;
// an envelope of exactly 0 has no defined gain and gets 0. `p` holds env^b.
void knee(const BlockConstants& k, const float* x, const float* s, const float* env, const float* p, float* y,
          int count) {
  const __m128 amount = _mm_set1_ps(k.transientAmount), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  int i = 0;
  auto step = [&](__m128 xv, __m128 sv, __m128 ev, __m128 pv) {
    const __m128 kn = _mm_mul_ps(pv, amount);
    const __m128 gain = _mm_andnot_ps(_mm_cmpeq_ps(ev, zero), _mm_div_ps(kn, _mm_mul_ps(_mm_add_ps(kn, one), ev)));
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sv, gain), amount), xv);
  };
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(y + i, step(_mm_loadu_ps(x + i), _mm_loadu_ps(s + i), _mm_loadu_ps(env + i), _mm_loadu_ps(p + i)));
  for (; i < count; ++i)
    _mm_store_ss(y + i, step(_mm_load_ss(x + i), _mm_load_ss(s + i), _mm_load_ss(env + i), _mm_load_ss(p + i)));
}

}  // namespace

void Transients::stereo(const BlockConstants& k, const float* xy, float* y, int n, float* s, float* e) {
  detectAll<2>(k, *this, xy, n, s, e);
  // y holds the envelopes' powers until the knee overwrites it.
  detmath::powf_n(e, k.boostExponent, y, 2 * n);
  knee(k, xy, s, e, y, y, 2 * n);
}

void Transients::mono(const BlockConstants& k, const float* x, float* y, int n, float* s, float* e) {
  detectAll<1>(k, *this, x, n, s, e);
  detmath::powf_n(e, k.boostExponent, y, n);
  knee(k, x, s, e, y, y, n);
}
