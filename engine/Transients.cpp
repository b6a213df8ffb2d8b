// The transient processor's output over a run: the power of every envelope value (one
// exponent for the whole run, through detmath::powf_n), then the knee and the output, four
// values per register. The detector and envelope run frame by frame in the block driver's
// loop (their steps in Transients.h).
#include <emmintrin.h>

#include "engine/Transients.h"
#include "numeric/detmath.h"
#if DETMATH_AVX2
#include <immintrin.h>
#endif

namespace {

#if DETMATH_AVX2
// The knee on eight values per register, over the whole groups of eight; returns how many.
__attribute__((target("avx2"))) int kneeWide(const BlockConstants& k, const float* x, const float* s,
                                             const float* env, float* y, int count) {
  const __m256 amount = _mm256_set1_ps(k.transientAmount), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 ev = _mm256_loadu_ps(env + i);
    const __m256 kn = _mm256_mul_ps(_mm256_loadu_ps(y + i), amount);
    const __m256 gain = _mm256_andnot_ps(_mm256_cmp_ps(ev, zero, _CMP_EQ_OQ),
                                         _mm256_div_ps(kn, _mm256_mul_ps(_mm256_add_ps(kn, one), ev)));
    _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(s + i), gain), amount),
                                          _mm256_loadu_ps(x + i)));
  }
  return i;
}
#endif

}  // namespace

// y = (s * gain) * transientAmount + x with gain = kn / ((kn + 1) * env), kn = env^b * amount;
// an envelope of exactly 0 has no defined gain and gets 0.
void Transients::output(const BlockConstants& k, const float* x, const float* s, const float* env, float* y,
                        int count) {
  detmath::powf_n(env, k.boostExponent, y, count);  // y holds the powers until the knee
  auto step = [&](__m128 xv, __m128 sv, __m128 ev, __m128 pv) { return knee(k, xv, sv, ev, pv); };
  int i = 0;
#if DETMATH_AVX2
  if (count >= 8 && detmath::kernels() == detmath::Kernels::Avx2) i = kneeWide(k, x, s, env, y, count);
#endif
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(y + i, step(_mm_loadu_ps(x + i), _mm_loadu_ps(s + i), _mm_loadu_ps(env + i), _mm_loadu_ps(y + i)));
  if (i < count) {
    const int r = count - i;
    storeFew(y + i, step(loadFew(x + i, r), loadFew(s + i, r), loadFew(env + i, r), loadFew(y + i, r)), r);
  }
}
