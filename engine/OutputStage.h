// The output stage over a run or on the values of one register (OutputStage.cpp).
#pragma once
#include <emmintrin.h>

#include "engine/BlockConstants.h"
#include "engine/Lanes.h"

// Output stage: the peak test, then the optional saturation curve, in place over `count`
// values (both channels of a stereo run, or a mono run). Returns whether a value was over.
struct OutputStage {
  static bool apply(const BlockConstants& k, float* o, int count);
  // The same on the values in one register: returns them, and ORs the lanes over into `over`.
  static __m128 step(__m128 v, bool saturate, __m128& over) {
    const __m128 limit = _mm_set1_ps(saturate ? 1.41f : 1.0f);
    over = _mm_or_ps(over, _mm_cmpgt_ps(_mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), limit));
    if (!saturate) return finiteOrZero(v);
    const __m128 sign = _mm_and_ps(v, _mm_set1_ps(-0.0f));
    const __m128 large = _mm_castsi128_ps(_mm_srai_epi32(_mm_slli_epi32(_mm_castps_si128(v), 1), 31));
    const __m128 q = _mm_mul_ps(_mm_mul_ps(v, v), _mm_set1_ps(0.25f));  // x / 4 and x * 0.25 round alike
    // v + q for a negative v as v - (-q), which IEEE subtraction defines to be the same.
    const __m128 curve = _mm_sub_ps(v, _mm_xor_ps(q, sign));
    // +-1.0: the bits of 1.0 with the value's sign.
    const __m128 bound = _mm_or_ps(_mm_set1_ps(1.0f), sign);
    // A NaN leaves as 0.0: its sign bit comes from the order of some operation's operands,
    // which compilers and kernel sets do not keep alike.
    return _mm_andnot_ps(_mm_cmpunord_ps(v, v), _mm_or_ps(_mm_and_ps(large, bound), _mm_andnot_ps(large, curve)));
  }
  // o = y * outputGain, for the run without the harmonics.
  static void scale(const BlockConstants& k, const float* y, float* o, int count);
};
