// The enhancer: its state and its stereo step (two frames per register, or one); on one
// channel it does not run.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/BlockConstants.h"
#include "engine/Lanes.h"

struct Enhancer {
  alignas(16) float previous[2] = {};  // one row with difference
  float difference[2] = {};

  void reset() { previous[0] = previous[1] = difference[0] = difference[1] = 0; }
  __m128i exponents() const { return exponentsOf(previous, 1); }
  void recoverIfNotFinite() {
    if (anyNonFinite(exponents())) reset();
  }
};
// The rows exponents() reads are the state items in a row, without gaps.
static_assert(offsetof(Enhancer, difference) == offsetof(Enhancer, previous) + 2 * sizeof(float), "enhancer row");

namespace steps {

// The stereo enhancer. The side of the R lane comes out negated, which is exactly what
// R's mid - side needs, so no lane is moved but the tilted parts' swap.
struct Widen {
  __m128 previous, difference, slope, midGain, sideGain;
  // Lanes 0 and 2 count the frames whose side outweighed the mid, each frame in one of them
  // (the R lanes hold the same comparisons and are not read).
  __m128i over;

  Widen(const BlockConstants& k, const Enhancer& e)
      : previous(pairAt(e.previous)), difference(pairAt(e.difference)), slope(k.lanes.enhSlope),
        midGain(k.lanes.midGain), sideGain(k.lanes.sideGain), over(_mm_setzero_si128()) {}
  void store(Enhancer& e) const {
    putPair(e.previous, previous);
    putPair(e.difference, difference);
  }
  int32_t count() const { return _mm_cvtsi128_si32(_mm_add_epi32(over, _mm_shuffle_epi32(over, _MM_SHUFFLE(3, 2, 3, 2)))); }

  // Two frames, i (lanes 0, 1) and i + 1 (lanes 2, 3), for an even i.
  __m128 twoFrames(__m128 x) {
    const __m128 guards = _mm_setr_ps(-kGuard, -kGuard, kGuard, kGuard);
    const __m128 diff = _mm_add_ps(_mm_sub_ps(x, _mm_movelh_ps(previous, x)), guards);
    previous = _mm_movehl_ps(x, x);
    difference = _mm_movehl_ps(diff, diff);
    const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff, x), slope), x);
    const __m128 rest = _mm_sub_ps(x, t);
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 mid = _mm_mul_ps(_mm_add_ps(t, swapped), midGain);
    const __m128 side = _mm_mul_ps(_mm_sub_ps(t, swapped), sideGain);
    // All ones (-1) where the side outweighs the mid.
    over = _mm_sub_epi32(over, _mm_castps_si128(_mm_cmpgt_ps(_mm_and_ps(side, absMask()), _mm_and_ps(mid, absMask()))));
    return _mm_add_ps(_mm_add_ps(mid, side), rest);
  }

  __m128 step(__m128 x, __m128 g) {
    difference = _mm_add_ps(_mm_sub_ps(x, previous), g);
    previous = x;
    const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(difference, x), slope), x);
    const __m128 rest = _mm_sub_ps(x, t);
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128 mid = _mm_mul_ps(_mm_add_ps(t, swapped), midGain);
    const __m128 side = _mm_mul_ps(_mm_sub_ps(t, swapped), sideGain);
    const __m128 outweighs = _mm_cmpgt_ps(_mm_and_ps(side, absMask()), _mm_and_ps(mid, absMask()));
    over = _mm_sub_epi32(over, _mm_and_si128(_mm_castps_si128(outweighs), _mm_setr_epi32(-1, 0, 0, 0)));
    return _mm_add_ps(_mm_add_ps(mid, side), rest);
  }
};

}  // namespace steps
