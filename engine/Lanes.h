// The SIMD helpers every section's steps and the block driver share: pairs of floats in the
// low lanes of a register, a run's tail of one to three values, masks and choices, and the
// tests for infinities and NaNs. Stereo values travel as one register with L in lane 0 and R
// in lane 1 (lanes 2 and 3 hold whatever the operations leave there and are never read).
#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

// The mono steps are built twice, for SSE2 and into the engine's AVX2 loop (where the same
// operations take the three-operand encoding); everything they call must be inlined there.
#define MONO_STEP __attribute__((always_inline)) inline

inline __m128 pairAt(const float* v) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(v))); }
inline void putPair(float* v, __m128 a) { _mm_storel_pi(reinterpret_cast<__m64*>(v), a); }
inline __m128 selectMask(__m128 mask, __m128 ifSet, __m128 otherwise) {
  return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
}
// Makes the compiler take `v` as read and written in memory here: what was stored to it is
// stored, and what is read from it after is loaded. Without it the compiler moves such
// values through the vector registers lane by lane, which costs the vector ports the
// loops are bound by, where loads and stores are nearly free.
template <typename T>
inline void inMemory(T& v) {
  asm("" : "+m"(v));
}
inline __m128 absMask() { return _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)); }
// `otherwise`, or where `mask` is set the value whose bits are otherwise ^ flip: a choice
// between two constants in two operations.
inline __m128 selectFlip(__m128 mask, __m128 otherwise, __m128 flip) {
  return _mm_xor_ps(otherwise, _mm_and_ps(mask, flip));
}

// The first `count` (1 to 3) floats at p in the low lanes, zeros above, and back: the tail of
// a pass over a run in one step.
inline __m128 loadFew(const float* p, int count) {
  const __m128 low = count >= 2 ? _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))) : _mm_load_ss(p);
  return count == 3 ? _mm_movelh_ps(low, _mm_load_ss(p + 2)) : low;
}
inline void storeFew(float* p, __m128 v, int count) {
  if (count == 1) return _mm_store_ss(p, v);
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
  if (count == 3) _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

// All ones in the lanes of v that hold an infinity or a NaN (all exponent bits set).
inline __m128i nonFiniteLanes(__m128 v) {
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
}
// v with its infinities and NaNs replaced by 0.0.
inline __m128 finiteOrZero(__m128 v) { return _mm_andnot_ps(_mm_castsi128_ps(nonFiniteLanes(v)), v); }
inline bool anyLane(__m128i mask) { return _mm_movemask_epi8(mask) != 0; }
// The block-end check of a section's state, which each section keeps in whole rows of four
// floats for it (from `first`, 16-byte aligned): the exponent fields of all the values (in
// the high 16 bits of each lane), combined by a 16-bit maximum, which is all ones exactly
// when one of them is an infinity or a NaN. Cheaper per row than nonFiniteLanes and an OR.
inline __m128i exponentsOf(const void* first, int rows) {
  const char* p = static_cast<const char*>(first);
  const __m128i field = _mm_set1_epi32(0x7f800000);
  __m128i top = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), field);
  for (int i = 1; i < rows; ++i)
    top = _mm_max_epi16(top, _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), field));
  return top;
}
inline bool anyNonFinite(__m128i exponents) { return anyLane(_mm_cmpeq_epi32(exponents, _mm_set1_epi32(0x7f800000))); }

// v lanes 3, 0, 1, 2 with `before` (lane 0) in lane 0: the frame before each frame of four.
MONO_STEP __m128 framesBefore(__m128 v, __m128 before) {
  return _mm_move_ss(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 0)), before);
}
// The two frames before each: lanes (lane 0 of) before2, before1, v0, v1.
MONO_STEP __m128 twoFramesBefore(__m128 v, __m128 before1, __m128 before2) {
  return _mm_movelh_ps(_mm_unpacklo_ps(before2, before1), v);
}
MONO_STEP __m128 lane3(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }
MONO_STEP __m128 lane2(__m128 v) { return _mm_movehl_ps(v, v); }
MONO_STEP __m128 lane1(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)); }

// Whether n floats from a and from b share no element. A host may pass one buffer for both
// outputs; then the frames go out one by one, in the order the sums need.
inline bool apart(const float* a, const float* b, int n) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = sizeof(float) * static_cast<uintptr_t>(n);
  return x >= y + bytes || y >= x + bytes;
}
