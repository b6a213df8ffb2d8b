// The output stage over a run, four values per register: the peak test on every value,
// then, with saturation on, the curve chosen by each value's sign bit and bit 30. The curve
// bounds infinities too; without it they leave as 0.0, and a NaN always does.
#include <emmintrin.h>

#include "engine/OutputStage.h"
#include "numeric/detmath.h"
#if DETMATH_AVX2
#include <immintrin.h>
#endif

namespace {

#if DETMATH_AVX2
// The same operations on eight values per register, over the whole groups of eight; returns
// how many values it did and ORs the peak test into `over`.
__attribute__((target("avx2"))) int applyWide(const BlockConstants& k, float* o, int count, bool& over) {
  const bool saturate = k.saturationOn != 0.0f;
  const __m256 limit = _mm256_set1_ps(saturate ? 1.41f : 1.0f);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 quarter = _mm256_set1_ps(0.25f);
  const __m256 one = _mm256_set1_ps(1.0f), signBit = _mm256_set1_ps(-0.0f);
  const __m256i exponent = _mm256_set1_epi32(0x7f800000);
  __m256 peak = _mm256_setzero_ps();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 v = _mm256_loadu_ps(o + i);
    peak = _mm256_or_ps(peak, _mm256_cmp_ps(_mm256_and_ps(v, absMask), limit, _CMP_GT_OQ));
    const __m256i bits = _mm256_castps_si256(v);
    if (!saturate) {
      const __m256i bad = _mm256_cmpeq_epi32(_mm256_and_si256(bits, exponent), exponent);
      _mm256_storeu_ps(o + i, _mm256_andnot_ps(_mm256_castsi256_ps(bad), v));
      continue;
    }
    const __m256 sign = _mm256_and_ps(v, signBit);
    const __m256 large = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_slli_epi32(bits, 1), 31));
    const __m256 q = _mm256_mul_ps(_mm256_mul_ps(v, v), quarter);
    const __m256 curve = _mm256_sub_ps(v, _mm256_xor_ps(q, sign));
    const __m256 bound = _mm256_or_ps(one, sign);
    const __m256 nan = _mm256_cmp_ps(v, v, _CMP_UNORD_Q);
    _mm256_storeu_ps(o + i, _mm256_andnot_ps(nan, _mm256_or_ps(_mm256_and_ps(large, bound), _mm256_andnot_ps(large, curve))));
  }
  over = over || _mm256_movemask_ps(peak) != 0;
  return i;
}
#endif

}  // namespace

void OutputStage::scale(const BlockConstants& k, const float* y, float* o, int count) {
  const __m128 gain = k.lanes.outputGain;
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(o + i, _mm_mul_ps(_mm_loadu_ps(y + i), gain));
  if (i < count) storeFew(o + i, _mm_mul_ps(loadFew(y + i, count - i), gain), count - i);
}

bool OutputStage::apply(const BlockConstants& k, float* o, int count) {
  const bool saturate = k.saturationOn != 0.0f;
  __m128 over = _mm_setzero_ps();
  auto step = [&](__m128 v) { return OutputStage::step(v, saturate, over); };
  int i = 0;
  bool wideOver = false;
#if DETMATH_AVX2
  if (count >= 8 && detmath::kernels() == detmath::Kernels::Avx2) i = applyWide(k, o, count, wideOver);
#endif
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(o + i, step(_mm_loadu_ps(o + i)));
  // The tail's zeros above are neither over nor changed by the curve.
  if (i < count) storeFew(o + i, step(loadFew(o + i, count - i)), count - i);
  return wideOver || _mm_movemask_ps(over) != 0;
}
