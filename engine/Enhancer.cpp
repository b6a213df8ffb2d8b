// The stereo enhancer over a run: no state but the previous frame, so two frames go through
// each SSE register.
#include <emmintrin.h>

#include <utility>

#include "Sections.h"

int32_t Enhancer::stereo(const BlockConstants& k, float* xy, int n) {
  const __m128 slope = _mm_set1_ps(k.enhSlope), midGain = _mm_set1_ps(k.midGain), sideGain = _mm_set1_ps(k.sideGain);
  const __m128 guards = _mm_setr_ps(-kGuard, -kGuard, kGuard, kGuard);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32((int)0x80000000u));
  // Lanes: L, R of frame i, then L, R of frame i + 1.
  __m128 previous2 = _mm_setr_ps(previous[0], previous[1], 0.0f, 0.0f);
  int32_t count = 0;
  int i = 0;
  auto step = [&](__m128 x, __m128 prev, __m128 g, int lanes) {
    const __m128 diff = _mm_add_ps(_mm_sub_ps(x, prev), g);
    const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff, x), slope), x);
    const __m128 rest = _mm_sub_ps(x, t);
    const __m128 tSwap = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));  // R, L per frame
    // Lane L of each frame holds the frame's mid and side; lane R is not used.
    const __m128 mid = _mm_mul_ps(_mm_add_ps(t, tSwap), midGain);
    const __m128 side = _mm_mul_ps(_mm_sub_ps(t, tSwap), sideGain);
    const int over = _mm_movemask_ps(_mm_cmpgt_ps(_mm_andnot_ps(signMask, side), _mm_and_ps(absMask, mid)));
    count += (over & 1) + (lanes > 2 ? ((over >> 2) & 1) : 0);
    // L = (mid + side) + rL, R = (mid - side) + rR: spread lane L's mid and side to both lanes.
    const __m128 midBoth = _mm_shuffle_ps(mid, mid, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 sideBoth = _mm_shuffle_ps(side, side, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 signedSide = _mm_xor_ps(sideBoth, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f));
    return std::make_pair(_mm_add_ps(_mm_add_ps(midBoth, signedSide), rest), diff);
  };
  for (; i + 2 <= n; i += 2) {
    const __m128 x = _mm_loadu_ps(xy + 2 * i);
    const __m128 prev = _mm_movelh_ps(previous2, x);
    const auto result = step(x, prev, guards, 4);
    _mm_storeu_ps(xy + 2 * i, result.first);
    previous2 = _mm_movehl_ps(x, x);
    _mm_storel_pi(reinterpret_cast<__m64*>(difference), _mm_movehl_ps(result.second, result.second));
  }
  if (i < n) {
    const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(xy + 2 * i)));
    const auto result = step(x, previous2, guards, 2);
    _mm_storel_pi(reinterpret_cast<__m64*>(xy + 2 * i), result.first);
    previous2 = x;
    _mm_storel_pi(reinterpret_cast<__m64*>(difference), result.second);
  }
  _mm_storel_pi(reinterpret_cast<__m64*>(previous), previous2);
  return count;
}
