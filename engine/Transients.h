// The transient processor: its state, the detector and envelope step by step in the stereo
// form (one lane per channel) and the mono form, and the knee and output over a whole run
// (Transients.cpp).
#pragma once
#include <emmintrin.h>

#include <cstddef>

#include "engine/BlockConstants.h"
#include "engine/Lanes.h"

struct Transients {
  alignas(16) float previous[2] = {};  // three rows with the rest
  float diff1[2] = {}, prevDiff1[2] = {}, diff2[2] = {}, smooth[2] = {}, env[2] = {};

  void reset() {
    for (int c = 0; c < 2; ++c) previous[c] = diff1[c] = prevDiff1[c] = diff2[c] = smooth[c] = env[c] = 0;
  }
  __m128i exponents() const { return exponentsOf(previous, 3); }
  void recoverIfNotFinite() {
    if (anyNonFinite(exponents())) reset();
  }

  // y from x, the detector signal s and the envelope env, `count` values of each.
  static void output(const BlockConstants& k, const float* x, const float* s, const float* env, float* y, int count);
  // The same for the values in one register, with `power` = env^boostExponent.
  static __m128 knee(const BlockConstants& k, __m128 x, __m128 s, __m128 env, __m128 power) {
    const __m128 kn = _mm_mul_ps(power, k.lanes.transientAmount);
    const __m128 gain = _mm_andnot_ps(_mm_cmpeq_ps(env, _mm_setzero_ps()),
                                      _mm_div_ps(kn, _mm_mul_ps(_mm_add_ps(kn, _mm_set1_ps(1.0f)), env)));
    return _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, gain), k.lanes.transientAmount), x);
  }
};
// The rows exponents() reads are the state items in a row, without gaps.
static_assert(offsetof(Transients, env) == offsetof(Transients, previous) + 10 * sizeof(float), "transients rows");

namespace steps {

// The transient detector and envelope, one lane per channel; the mono form adds no guard to
// the second difference.
struct Detect {
  __m128 previous, diff1, prevDiff1, diff2, smooth, env;
  __m128 mix, damp, release;

  Detect(const BlockConstants& k, const Transients& t)
      : previous(pairAt(t.previous)), diff1(pairAt(t.diff1)), prevDiff1(pairAt(t.prevDiff1)), diff2(pairAt(t.diff2)),
        smooth(pairAt(t.smooth)), env(pairAt(t.env)), mix(k.lanes.slopeMix), damp(k.lanes.tranDampCoef),
        release(k.lanes.tranReleaseCoef) {}
  void store(Transients& t, bool mono) const {
    auto put = [mono](float* v, __m128 a) { mono ? _mm_store_ss(v, a) : putPair(v, a); };
    put(t.previous, previous), put(t.diff1, diff1), put(t.prevDiff1, prevDiff1), put(t.diff2, diff2);
    put(t.smooth, smooth), put(t.env, env);
  }

  template <bool kSecondOrder, bool kStereo>
  void step(__m128 x, __m128 g) {
    diff1 = _mm_add_ps(_mm_sub_ps(x, previous), g);
    previous = x;
    diff2 = kStereo ? _mm_add_ps(_mm_sub_ps(diff1, prevDiff1), g) : _mm_sub_ps(diff1, prevDiff1);
    prevDiff1 = diff1;
    envelope(kSecondOrder ? _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff2, diff1), mix), diff1)
                          : _mm_add_ps(_mm_mul_ps(_mm_sub_ps(diff1, x), mix), x));
  }

  // The recursions on the detector signal d of one frame.
  void envelope(__m128 d) {
    smooth = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(smooth, d), damp), d);
    const __m128 a = _mm_and_ps(smooth, absMask());
    const __m128 coef = selectFlip(_mm_cmpgt_ps(a, env), release, _mm_xor_ps(release, _mm_set1_ps(0.35f)));
    env = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a, env), coef), env);
  }

  // What comes before the recursions, for the frames `from` (even) to `to` of a stereo run
  // ahead of them: d of every frame (L, R) into d, two frames per register, as step works it
  // out. Leaves the differences' state as after frame to - 1.
  template <bool kSecondOrder>
  void feed(const float* x, float* d, int from, int to) {
    const __m128 guards = _mm_setr_ps(-kGuard, -kGuard, kGuard, kGuard);
    auto detector = [&](__m128 xv, __m128 d1, __m128 d2) {
      return kSecondOrder ? _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d2, d1), mix), d1)
                          : _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d1, xv), mix), xv);
    };
    // Lanes 2-3: the first difference of the frame before the next pair (an odd one).
    __m128 last = _mm_movelh_ps(prevDiff1, prevDiff1), lastSecond = diff2;
    if (from > 0) {
      const __m128 d1 = _mm_add_ps(_mm_sub_ps(pairAt(x + 2 * from - 2), pairAt(x + 2 * from - 4)), _mm_set1_ps(kGuard));
      last = _mm_movelh_ps(d1, d1);
    }
    const int n = to;
    int i = from;
    for (; i + 2 <= n; i += 2) {
      const __m128 xv = _mm_load_ps(x + 2 * i);
      const __m128 before = i ? _mm_loadu_ps(x + 2 * i - 2) : _mm_movelh_ps(previous, xv);
      const __m128 d1 = _mm_add_ps(_mm_sub_ps(xv, before), guards);
      const __m128 d2 = _mm_add_ps(_mm_sub_ps(d1, _mm_shuffle_ps(last, d1, _MM_SHUFFLE(1, 0, 3, 2))), guards);
      _mm_store_ps(d + 2 * i, detector(xv, d1, d2));
      last = d1, lastSecond = d2;
    }
    if (i < n) {
      // One more frame, an even one.
      const __m128 g = _mm_set1_ps(-kGuard), xv = pairAt(x + 2 * i);
      const __m128 d1 = _mm_add_ps(_mm_sub_ps(xv, i ? pairAt(x + 2 * i - 2) : previous), g);
      const __m128 d2 = _mm_add_ps(_mm_sub_ps(d1, _mm_movehl_ps(last, last)), g);
      putPair(d + 2 * i, detector(xv, d1, d2));
      previous = xv, diff1 = prevDiff1 = d1, diff2 = d2;
    } else if (n > from) {
      previous = _mm_movehl_ps(previous, _mm_load_ps(x + 2 * n - 4));
      diff1 = prevDiff1 = _mm_movehl_ps(last, last), diff2 = _mm_movehl_ps(lastSecond, lastSecond);
    }
  }
};

// The mono form. On one channel only lane 0 of a frame's register would do work, so the
// detector up to its smoothing runs four frames at a time; the smoothing and the envelope,
// the recursions, run frame by frame in lane 0.
struct MonoDetect {
  __m128 previous, diff1, diff2, smooth, env;  // lane 0; diff1 is also the next frame's prevDiff1
  __m128 mix, damp, release, attackFlip;

  MonoDetect(const BlockConstants& k, const Transients& t)
      : previous(_mm_set_ss(t.previous[0])), diff1(_mm_set_ss(t.prevDiff1[0])), diff2(_mm_set_ss(t.diff2[0])),
        smooth(_mm_set_ss(t.smooth[0])), env(_mm_set_ss(t.env[0])), mix(k.lanes.slopeMix), damp(k.lanes.tranDampCoef),
        release(k.lanes.tranReleaseCoef), attackFlip(_mm_xor_ps(_mm_set1_ps(0.35f), release)) {}
  void store(Transients& t) const {
    t.previous[0] = _mm_cvtss_f32(previous);
    t.diff1[0] = t.prevDiff1[0] = _mm_cvtss_f32(diff1);
    t.diff2[0] = _mm_cvtss_f32(diff2);
    t.smooth[0] = _mm_cvtss_f32(smooth), t.env[0] = _mm_cvtss_f32(env);
  }

  // The smoothing's input for four frames x with the guards g.
  template <bool kSecondOrder>
  MONO_STEP __m128 four(__m128 x, __m128 g) {
    const __m128 d1 = _mm_add_ps(_mm_sub_ps(x, framesBefore(x, previous)), g);
    const __m128 d2 = _mm_sub_ps(d1, framesBefore(d1, diff1));
    previous = lane3(x), diff1 = lane3(d1), diff2 = lane3(d2);
    return kSecondOrder ? _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d2, d1), mix), d1)
                        : _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d1, x), mix), x);
  }
  // The same for one frame (lane 0).
  template <bool kSecondOrder>
  MONO_STEP __m128 one(__m128 x, __m128 g) {
    const __m128 d1 = _mm_add_ss(_mm_sub_ss(x, previous), g);
    diff2 = _mm_sub_ss(d1, diff1);
    previous = x, diff1 = d1;
    return kSecondOrder ? _mm_add_ss(_mm_mul_ss(_mm_sub_ss(diff2, d1), mix), d1)
                        : _mm_add_ss(_mm_mul_ss(_mm_sub_ss(d1, x), mix), x);
  }
  // The recursions: the smoothing of the input d (lane 0), then the envelope.
  MONO_STEP void smoothing(__m128 d) {
    smooth = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(smooth, d), damp), d);
    const __m128 a = _mm_and_ps(smooth, absMask());
    env = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(a, env), selectFlip(_mm_cmplt_ss(env, a), release, attackFlip)), env);
  }
};

}  // namespace steps
