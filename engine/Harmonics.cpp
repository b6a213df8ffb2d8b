// The harmonics generator's output over a run: its filters run frame by frame in the block
// driver's loop (their steps in Harmonics.h) and leave per value the shaped term hs and the
// linear high-pass w; here they meet the Transients' output y and the output gain.
#include <emmintrin.h>

#include "engine/Harmonics.h"
#include "numeric/detmath.h"
#if DETMATH_AVX2
#include <immintrin.h>
#endif

namespace {

#if DETMATH_AVX2
// Harmonics::term on eight values per register, over the whole groups of eight; returns how many.
__attribute__((target("avx2"))) int outputWide(const BlockConstants& k, const float* hs, const float* w,
                                               const float* y, float* o, int count) {
  const __m256 amount = _mm256_set1_ps(k.harmonicAmount), gain = _mm256_set1_ps(k.outputGain);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(hs + i), amount), _mm256_loadu_ps(y + i));
    _mm256_storeu_ps(o + i, _mm256_mul_ps(_mm256_sub_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(w + i), amount)), gain));
  }
  return i;
}
#endif

}  // namespace

void Harmonics::output(const BlockConstants& k, const float* hw, const float* y, float* o, int n, int channels) {
  const int count = channels * n;
  const float* w = hw + channels * kRunFrames;
  int i = 0;
#if DETMATH_AVX2
  if (count >= 8 && detmath::kernels() == detmath::Kernels::Avx2) i = outputWide(k, hw, w, y, o, count);
#endif
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(o + i, term(k, _mm_load_ps(hw + i), _mm_load_ps(w + i), _mm_loadu_ps(y + i)));
  if (i < count) {
    const int r = count - i;
    storeFew(o + i, term(k, loadFew(hw + i, r), loadFew(w + i, r), loadFew(y + i, r)), r);
  }
}
