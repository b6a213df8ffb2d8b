// The transient processor's output over a run: the power of every envelope value (one
// exponent for the whole run, through detmath::powf_n), then the knee and the output, four
// values per register. The detector and envelope run frame by frame in the block driver's
// loop (SectionSteps.h).
#include <emmintrin.h>

#include "Sections.h"
#include "detmath.h"

// y = (s * gain) * transientAmount + x with gain = kn / ((kn + 1) * env), kn = env^b * amount;
// an envelope of exactly 0 has no defined gain and gets 0.
void Transients::output(const BlockConstants& k, const float* x, const float* s, const float* env, float* y,
                        int count) {
  detmath::powf_n(env, k.boostExponent, y, count);  // y holds the powers until the knee
  const __m128 amount = k.lanes.transientAmount, one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  auto step = [&](__m128 xv, __m128 sv, __m128 ev, __m128 pv) {
    const __m128 kn = _mm_mul_ps(pv, amount);
    const __m128 gain = _mm_andnot_ps(_mm_cmpeq_ps(ev, zero), _mm_div_ps(kn, _mm_mul_ps(_mm_add_ps(kn, one), ev)));
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sv, gain), amount), xv);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(y + i, step(_mm_loadu_ps(x + i), _mm_loadu_ps(s + i), _mm_loadu_ps(env + i), _mm_loadu_ps(y + i)));
  if (i < count) {
    const int r = count - i;
    storeFew(y + i, step(loadFew(x + i, r), loadFew(s + i, r), loadFew(env + i, r), loadFew(y + i, r)), r);
  }
}
