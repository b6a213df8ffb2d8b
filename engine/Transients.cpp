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

template <int kChannels>
void detectAll(const BlockConstants& k, Transients& t, const float* x, int n, float* s, float* e) {
  if (k.slopeSecondOrder == 1)
    detect<true, kChannels>(k, t, x, n, s, e);
  else
    detect<false, kChannels>(k, t, x, n, s, e);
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
