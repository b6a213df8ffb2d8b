// One frame of each section, with the section's state in locals (registers) for the length
// of a run: the block driver runs every recursive section in one loop over the frames, so
// that the recursions, which do not depend on each other within a frame, overlap. Each step
// is the arithmetic of its section exactly, in the same order.
//
// Stereo values travel as one register with L in lane 0 and R in lane 1 (lanes 2 and 3 hold
// whatever the operations leave there and are never read).
#pragma once
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "engine/Sections.h"

namespace steps {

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

// The mono steps are built twice, for SSE2 and into the engine's AVX2 loop (where the same
// operations take the three-operand encoding); everything they call must be inlined there.
#define MONO_STEP __attribute__((always_inline)) inline

// The stereo hiss remover's state and ring position for a run with the section off; the
// ring is written by the caller.
struct Hiss {
  float cc, cp, level;
  float d1L, d1R, d2L, d2R, a1L, a1R, a2L, a2R;
  int32_t w, r;

  Hiss(const HissRemover& h, bool mono)
      : cc(h.cutCoef), cp(h.cutPole), level(mono ? h.levelMono : h.levelStereo), d1L(h.detectLow1[0]),
        d1R(h.detectLow1[1]), d2L(h.detectLow2[0]), d2R(h.detectLow2[1]), a1L(h.audioLow1[0]), a1R(h.audioLow1[1]),
        a2L(h.audioLow2[0]), a2R(h.audioLow2[1]), w(h.delayWrite), r(h.delayRead) {}
  void store(HissRemover& h, bool mono) const {
    h.cutCoef = cc, h.cutPole = cp;
    (mono ? h.levelMono : h.levelStereo) = level;
    h.detectLow1[0] = d1L, h.detectLow2[0] = d2L, h.audioLow1[0] = a1L, h.audioLow2[0] = a2L;
    if (!mono) h.detectLow1[1] = d1R, h.detectLow2[1] = d2R, h.audioLow1[1] = a1R, h.audioLow2[1] = a2R;
    h.delayWrite = w, h.delayRead = r;
  }
  void advance() {
    w = (w + 1) & (kDelaySize - 1);
    r = (r + 1) & (kDelaySize - 1);
  }

};

// The mono hiss remover's lookahead ring over a whole run at once. Frame i writes its input
// to slot w + i and then reads slot r + i, so it reads what frame i - lag wrote (lag the
// distance from r to w) or, for the first lag frames, what the ring held before the run.
struct MonoRing {
  // A short run's pieces (up to four per run, most of a few frames or none) copied here
  // four values at a time rather than by memcpy's call and dispatch: a 16-frame mono block
  // measured about 6 % faster. Long pieces still go to memcpy.
  static void copy(float* d, const float* s, int n) {
    if (n > 32) {
      std::memcpy(d, s, sizeof(float) * n);
      return;
    }
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(d + i, _mm_loadu_ps(s + i));
    for (; i < n; ++i) d[i] = s[i];
  }
  // d[i] = the frame that frame i of the run filters; then the run's frames go into the ring.
  static void delayed(HissRemover& h, const float* x, float* d, int n) {
    const int lag = (h.delayWrite - h.delayRead) & (kDelaySize - 1);
    const int fromRing = n < lag ? n : lag;
    copyOut(h.delayLine[0], h.delayRead, d, fromRing);
    if (n > lag) copy(d + lag, x, n - lag);
    write(h, x, n);
  }
  static void write(HissRemover& h, const float* x, int n) {
    float* ring = h.delayLine[0];
    const int w = h.delayWrite, first = n < kDelaySize - w ? n : kDelaySize - w;
    copy(ring + w, x, first);
    copy(ring, x + first, n - first);
    h.delayWrite = (w + n) & (kDelaySize - 1);
    h.delayRead = (h.delayRead + n) & (kDelaySize - 1);
  }
  // The same for a run of one frame x (lane 0): returns the frame it filters.
  static __m128 one(HissRemover& h, __m128 x) {
    _mm_store_ss(&h.delayLine[0][h.delayWrite], x);
    const __m128 d = _mm_load_ss(&h.delayLine[0][h.delayRead]);
    h.delayWrite = (h.delayWrite + 1) & (kDelaySize - 1);
    h.delayRead = (h.delayRead + 1) & (kDelaySize - 1);
    return d;
  }
  static void copyOut(const float* ring, int from, float* d, int n) {
    const int first = n < kDelaySize - from ? n : kDelaySize - from;
    copy(d, ring + from, first);
    copy(d + first, ring, n - first);
  }
};

// The hiss remover's mono form. Its cutoff depends on the frame before through the detector
// stages and the level, the longest chain of all; every value stays in lane 0 of a register
// and only single-lane operations touch it, so nothing on the chain is broadcast or moved
// to and from an integer or a scalar register.
struct HissMono {
  __m128 cc, cp, cp2, level, d1, d2, a1, a2;
  __m128 one, zero, minCoef, minPole, minPole2, attack, release, tiny, floor;
  __m128 openBase, openScale, closeBase, closeScale, atten;
  float threshold, lowerThreshold, lowest;
  // Limiting is idempotent unless the lower bound is above the upper one: a cutoff left
  // alone since it was last limited need not be limited again.
  bool limitEveryFrame;

  HissMono(const BlockConstants& k, const HissRemover& h)
      : cc(_mm_set_ss(h.cutCoef)), cp(_mm_set_ss(h.cutPole)), cp2(_mm_setzero_ps()), level(_mm_set_ss(h.levelMono)),
        d1(_mm_set_ss(h.detectLow1[0])), d2(_mm_set_ss(h.detectLow2[0])), a1(_mm_set_ss(h.audioLow1[0])),
        a2(_mm_set_ss(h.audioLow2[0])), one(_mm_set_ss(1.0f)), zero(_mm_setzero_ps()), minCoef(_mm_set_ss(k.minCoef)),
        minPole(_mm_sub_ss(one, minCoef)), minPole2(secondPole(minCoef)), attack(_mm_set_ss(0.125f)),
        release(_mm_set_ss(0.0025f)), tiny(_mm_set_ss(0.00001f)), floor(_mm_set_ss(0.000001f)),
        openBase(_mm_set_ss(k.openBase)), openScale(_mm_set_ss(k.openScale)), closeBase(_mm_set_ss(k.closeBase)),
        closeScale(_mm_set_ss(k.closeScale)), atten(_mm_set1_ps(k.noiseAtten)), threshold(k.threshold),
        lowerThreshold(k.lowerThreshold), lowest(k.minCoef), limitEveryFrame(k.minCoef > 1.0f) {}
  void store(HissRemover& h) const {
    h.cutCoef = _mm_cvtss_f32(cc), h.cutPole = _mm_cvtss_f32(cp), h.levelMono = _mm_cvtss_f32(level);
    h.detectLow1[0] = _mm_cvtss_f32(d1), h.detectLow2[0] = _mm_cvtss_f32(d2);
    h.audioLow1[0] = _mm_cvtss_f32(a1), h.audioLow2[0] = _mm_cvtss_f32(a2);
  }

  // The second stage's pole for the cutoff c: 1 - min(1, c * 1.3). min(1, v) is v > 1 ? 1 : v
  // exactly, a NaN included (it returns its second operand).
  MONO_STEP __m128 secondPole(__m128 c) const {
    return _mm_sub_ss(one, _mm_min_ss(one, _mm_mul_ss(c, _mm_set_ss(1.3f))));
  }
  // The cutoff limited to [minCoef, 1] and its poles; at either bound they are constants.
  MONO_STEP void limit() {
    const float c = _mm_cvtss_f32(cc);
    if (c > 1.0f) {
      cc = one, cp = zero, cp2 = zero;
    } else if (c < lowest) {
      cc = minCoef, cp = minPole, cp2 = minPole2;
    } else {
      cp = _mm_sub_ss(one, cc);
      cp2 = secondPole(cc);
    }
  }

  // The filtered frame for the input x, the delayed frame d and the guard g. kLimited: not
  // the first frame of a run, so the cutoff was limited by the frame before.
  template <bool kLimited = false>
  MONO_STEP __m128 step(__m128 x, __m128 d, __m128 g) {
    const __m128 low = lowBand<kLimited>(x, d, g);
    return _mm_add_ss(_mm_mul_ss(_mm_sub_ss(d, low), atten), low);
  }
  // The output of four frames from their delayed frames d and low bands a2.
  MONO_STEP __m128 output(__m128 d, __m128 low) const {
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d, low), atten), low);
  }
  // The recursions of a frame, up to the audio stages' low band a2.
  template <bool kLimited = false>
  MONO_STEP __m128 lowBand(__m128 x, __m128 d, __m128 g) {
    d1 = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(d1, x), cp), x);
    d2 = _mm_add_ss(_mm_add_ss(_mm_mul_ss(_mm_sub_ss(d2, d1), cp), d1), g);
    const __m128 e = _mm_add_ss(_mm_and_ps(_mm_sub_ss(x, d2), absMask()), floor);
    // level + (e - level) * (e > level ? 0.125 : 0.0025), without a branch (which one is a coin
    // toss): both coefficients are positive and the attack's is the larger, so the product
    // that applies is the larger of the two, as e - level > 0 exactly when e > level (and a
    // NaN gives the same NaN in both).
    const __m128 toward = _mm_sub_ss(e, level);
    level = _mm_add_ss(level, _mm_max_ss(_mm_mul_ss(toward, attack), _mm_mul_ss(toward, release)));
    const float l = _mm_cvtss_f32(level);
    if (l >= threshold) {
      cc = _mm_mul_ss(cc, _mm_add_ss(openBase, _mm_mul_ss(openScale, _mm_add_ss(level, tiny))));
      limit();
    } else if (l < lowerThreshold) {
      cc = _mm_mul_ss(cc, _mm_add_ss(closeBase, _mm_mul_ss(closeScale, _mm_add_ss(level, tiny))));
      limit();
    } else if (!kLimited || limitEveryFrame) {
      limit();
    }
    a1 = _mm_add_ss(_mm_mul_ss(a1, cp), _mm_mul_ss(d, cc));
    a2 = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(a2, a1), cp2), a1);
    return a2;
  }
};

// The stereo form with the channels' stages in lanes 0 (L) and 1 (R) of one register each.
// The level and the cutoff, one for both channels, are in every lane, so that nothing on
// their recursions is broadcast; the poles' values follow the cutoff.
struct HissStereo {
  __m128 cc, cp, cp2, level;
  __m128 d1, d2, a1, a2;
  int32_t w, r;

  explicit HissStereo(const HissRemover& h)
      : cc(_mm_set1_ps(h.cutCoef)), cp(_mm_set1_ps(h.cutPole)), cp2(cp), level(_mm_set1_ps(h.levelStereo)),
        d1(pairAt(h.detectLow1)), d2(pairAt(h.detectLow2)), a1(pairAt(h.audioLow1)), a2(pairAt(h.audioLow2)),
        w(h.delayWrite), r(h.delayRead) {}
  void store(HissRemover& h) const {
    h.cutCoef = _mm_cvtss_f32(cc), h.cutPole = _mm_cvtss_f32(cp), h.levelStereo = _mm_cvtss_f32(level);
    putPair(h.detectLow1, d1), putPair(h.detectLow2, d2), putPair(h.audioLow1, a1), putPair(h.audioLow2, a2);
    h.delayWrite = w, h.delayRead = r;
  }

  // Writes the frame x into the ring and returns the filtered frame of kLookaheadFrames before.
  // kSettled: the poles are those of the cutoff (true after the first frame of a run), so a
  // cutoff that neither moves nor needs the clamp keeps them.
  template <bool kSettled>
  __m128 step(const HissLanes& c, HissRemover& h, __m128 x, __m128 g) {
    _mm_store_ss(&h.delayLine[0][w], x);
    _mm_store_ss(&h.delayLine[1][w], _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
    d1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d1, x), cp), x);
    d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(d2, d1), cp), d1), g);
    const __m128 a = _mm_add_ps(_mm_and_ps(_mm_sub_ps(x, d2), absMask()), _mm_set1_ps(0.000001f));
    // (|hR| + 0.000001) + (|hL| + 0.000001): the sum of the two lanes, in either order.
    const __m128 sum = _mm_add_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 2, 0, 1)));
    const __m128 e = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(0, 0, 0, 0));
    // (e - level) * (e > level ? attack : release) + level. The attack coefficient is larger
    // than the release one and both are positive (the same powers of 0.125 and 0.0025), so
    // the product that applies is the larger of the two: toward > 0 exactly when e > level.
    // Where toward is a NaN the maximum gives its second operand, the release's product,
    // as the comparison does.
    const __m128 toward = _mm_sub_ps(e, level);
    level = _mm_add_ps(_mm_max_ps(_mm_mul_ps(toward, c.attack), _mm_mul_ps(toward, c.release)), level);
    const float now = _mm_cvtss_f32(level);
    if (now >= c.threshold) {
      cc = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(level, c.openScale), c.openBase), cc);
      limit<true>(c);
    } else if (now < c.lowerThreshold) {
      cc = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(level, c.closeScale), c.closeBase), cc);
      limit<true>(c);
    } else {
      limit<!kSettled>(c);
    }
    const __m128 d = _mm_unpacklo_ps(_mm_load_ss(&h.delayLine[0][r]), _mm_load_ss(&h.delayLine[1][r]));
    a1 = _mm_add_ps(_mm_mul_ps(a1, cp), _mm_mul_ps(d, cc));
    a2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a2, a1), cp2), a1);
    w = (w + 1) & (kDelaySize - 1);
    r = (r + 1) & (kDelaySize - 1);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(d, a2), c.atten), a2);
  }

  // The clamp of the cutoff in every lane and the poles that follow from it: above the upper
  // bound the cutoff becomes that bound, else below the lowest cutoff that one; the poles are
  // 1 - cutoff and 1 - min(1, 1.3 cutoff). Without kDerive the cutoff is the one the poles
  // were derived from, so within the bounds nothing changes.
  template <bool kDerive>
  void limit(const HissLanes& c) {
    const float v = _mm_cvtss_f32(cc);
    if (v > c.upperValue) {
      cc = c.upper, cp = c.upperPole, cp2 = c.upperPole2;
    } else if (v < c.lowerValue) {
      cc = c.lower, cp = c.lowerPole, cp2 = c.lowerPole2;
    } else if (kDerive) {
      const __m128 one = _mm_set1_ps(1.0f);
      cp = _mm_sub_ps(one, cc);
      // min(1, v) is 1 where v > 1 and v otherwise, a NaN included.
      cp2 = _mm_sub_ps(one, _mm_min_ps(one, _mm_mul_ps(cc, _mm_set1_ps(1.3f))));
    }
  }
};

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

// The shaper on four values, as Harmonics::shape: the square root from the float's bits
// through the two tables, then the positive or the negative form by each value's sign. The
// table indices are bytes 3 and 2 of the doubled bits, read back from memory: moving lanes
// into integer registers would take the vector ports, which bind the loops.
MONO_STEP __m128 shapeFour(__m128 b, __m128 twoGain, __m128 slope, const float* expTable, const float* mantissaTable) {
  alignas(16) uint8_t bytes[16];
  alignas(16) float t[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_slli_epi32(_mm_castps_si128(b), 1));
  inMemory(bytes);
  for (int j = 0; j < 4; ++j) t[j] = expTable[bytes[4 * j + 3]] * mantissaTable[bytes[4 * j + 2]];
  const __m128 tv = _mm_load_ps(t), one = _mm_set1_ps(1.0f), knee = _mm_set1_ps(0.49f);
  // One form for both signs: the negative one negates t in the numerator and the square,
  // and has 0.49 t in the denominator where the positive has t * 1.0, which is t exactly.
  const __m128 positive = _mm_cmpge_ps(b, _mm_setzero_ps());
  const __m128 sign = _mm_andnot_ps(positive, _mm_set1_ps(-0.0f));
  const __m128 q = _mm_div_ps(_mm_mul_ps(twoGain, _mm_xor_ps(tv, sign)),
                              _mm_add_ps(_mm_mul_ps(_mm_mul_ps(tv, selectFlip(positive, knee, _mm_xor_ps(knee, one))), slope), one));
  return _mm_xor_ps(_mm_mul_ps(q, q), sign);
}

// The harmonics filters: the band-pass (a lane per channel), the shaper, and the two
// high-passes side by side (lanes shaped L, shaped R, linear L, linear R).
struct Bend {
  __m128 bx1, bx2, by1, by2;  // band-pass
  __m128 hx1, hx2, hy1, hy2;  // high-passes
  __m128 bb0, ba1, ba2, hb0, hb1, ha1, ha2;
  __m128 twoGain, slope;
  const float* expTable;
  const float* mantissaTable;

  Bend(const BlockConstants& k, const Harmonics& h, const float* expT, const float* mantissaT)
      : bb0(k.lanes.bandB0), ba1(k.lanes.bandA1), ba2(k.lanes.bandA2), hb0(k.lanes.highB0), hb1(k.lanes.highB1),
        ha1(k.lanes.highA1), ha2(k.lanes.highA2), twoGain(k.lanes.twoDriveGain), slope(k.lanes.driveSlope),
        expTable(expT), mantissaTable(mantissaT) {
    using H = Harmonics;
    bx1 = pairAt(h.bandPass[H::kX1]), bx2 = pairAt(h.bandPass[H::kX2]);
    by1 = pairAt(h.bandPass[H::kY1]), by2 = pairAt(h.bandPass[H::kY2]);
    hx1 = _mm_load_ps(h.highPasses[H::kX1]), hx2 = _mm_load_ps(h.highPasses[H::kX2]);
    hy1 = _mm_load_ps(h.highPasses[H::kY1]), hy2 = _mm_load_ps(h.highPasses[H::kY2]);
  }
  // On one channel only the lanes of L are stored: R's histories wait for stereo again.
  void store(Harmonics& h, bool mono) const {
    using H = Harmonics;
    if (!mono) {
      putPair(h.bandPass[H::kX1], bx1), putPair(h.bandPass[H::kX2], bx2);
      putPair(h.bandPass[H::kY1], by1), putPair(h.bandPass[H::kY2], by2);
      _mm_store_ps(h.highPasses[H::kX1], hx1), _mm_store_ps(h.highPasses[H::kX2], hx2);
      _mm_store_ps(h.highPasses[H::kY1], hy1), _mm_store_ps(h.highPasses[H::kY2], hy2);
      return;
    }
    _mm_store_ss(h.bandPass[H::kX1], bx1), _mm_store_ss(h.bandPass[H::kX2], bx2);
    _mm_store_ss(h.bandPass[H::kY1], by1), _mm_store_ss(h.bandPass[H::kY2], by2);
    const __m128 left = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
    auto putLeft = [left](float* row, __m128 v) { _mm_store_ps(row, selectMask(left, v, _mm_load_ps(row))); };
    putLeft(h.highPasses[H::kX1], hx1), putLeft(h.highPasses[H::kX2], hx2);
    putLeft(h.highPasses[H::kY1], hy1), putLeft(h.highPasses[H::kY2], hy2);
  }

  __m128 bandPass(__m128 x, __m128 g) {
    const __m128 b = _mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_sub_ps(x, bx2), bb0), _mm_mul_ps(ba1, by1)), _mm_mul_ps(ba2, by2)), g);
    by2 = by1, by1 = b, bx2 = bx1, bx1 = x;
    return b;
  }

  // The shaper on lanes 0 and 1 (lane 1 only when `lanes` is 2); the square root from the
  // float's bits through the two tables, as Harmonics::shape.
  __m128 shape(__m128 b, int lanes) const {
    alignas(16) uint32_t bits[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_slli_epi32(_mm_castps_si128(b), 1));
    const float tL = expTable[bits[0] >> 24] * mantissaTable[(bits[0] >> 16) & 0xFF];
    const float tR = lanes == 2 ? expTable[bits[1] >> 24] * mantissaTable[(bits[1] >> 16) & 0xFF] : 0.0f;
    const __m128 t = _mm_setr_ps(tL, tR, tL, tR);
    // Lanes 0, 1 the positive form, lanes 2, 3 the negative one, with one division for both
    // (t * 1.0 is t exactly).
    const __m128 sign = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
    const __m128 knee = _mm_setr_ps(1.0f, 1.0f, 0.49f, 0.49f);
    const __m128 den = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(t, knee), slope), _mm_set1_ps(1.0f));
    const __m128 q = _mm_div_ps(_mm_mul_ps(twoGain, _mm_xor_ps(t, sign)), den);
    const __m128 qq = _mm_xor_ps(_mm_mul_ps(q, q), sign);
    return selectMask(_mm_cmpge_ps(b, _mm_setzero_ps()), qq, _mm_movehl_ps(qq, qq));
  }

  // The shaper on all four lanes (four frames of one channel).
  __m128 shape4(__m128 b) const { return shapeFour(b, twoGain, slope, expTable, mantissaTable); }

  // The shaped and the linear high-pass of one frame: `in` holds s in lanes 0-1 and the
  // band-pass value in lanes 2-3, `g` the guard added after each filter (for the mono linear
  // filter -0.0, which changes no value). Returns the filters' outputs.
  __m128 highPasses(__m128 in, __m128 g) {
    const __m128 feed = _mm_add_ps(_mm_mul_ps(_mm_add_ps(in, hx2), hb0), _mm_mul_ps(hb1, hx1));
    const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(feed, _mm_mul_ps(ha1, hy1)), _mm_mul_ps(ha2, hy2)), g);
    hy2 = hy1, hy1 = v, hx2 = hx1, hx1 = in;
    return v;
  }
};

// The mono forms of the transient detector and the harmonics filters. On one channel only
// lane 0 of a frame's register would do work, so what does not depend on a recursion runs
// four frames at a time: the detector up to its smoothing, the band-pass's feed-forward
// term, the shaper and the high-passes' feed-forward terms. The recursions themselves run
// frame by frame in lane 0 (both high-passes in lanes 0 and 1).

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

struct MonoBend {
  __m128 bx1, bx2, by1, by2;  // band-pass, lane 0
  // The high-passes' inputs two frames and one frame before: shaped, linear, shaped, linear.
  __m128 hx;
  __m128 hy1, hy2;            // the high-passes' outputs, shaped in lane 0, linear in lane 1
  __m128 bb0, ba1, ba2, hb0, hb1, ha1, ha2, twoGain, slope;
  const float* expTable;
  const float* mantissaTable;

  MonoBend(const BlockConstants& k, const Harmonics& h, const float* expT, const float* mantissaT)
      : bx1(_mm_set_ss(h.bandPass[Harmonics::kX1][0])), bx2(_mm_set_ss(h.bandPass[Harmonics::kX2][0])),
        by1(_mm_set_ss(h.bandPass[Harmonics::kY1][0])), by2(_mm_set_ss(h.bandPass[Harmonics::kY2][0])),
        hx(_mm_movelh_ps(pairOf(h.highPasses[Harmonics::kX2]), pairOf(h.highPasses[Harmonics::kX1]))),
        hy1(pairOf(h.highPasses[Harmonics::kY1])), hy2(pairOf(h.highPasses[Harmonics::kY2])), bb0(k.lanes.bandB0),
        ba1(k.lanes.bandA1), ba2(k.lanes.bandA2), hb0(k.lanes.highB0), hb1(k.lanes.highB1), ha1(k.lanes.highA1),
        ha2(k.lanes.highA2), twoGain(k.lanes.twoDriveGain), slope(k.lanes.driveSlope), expTable(expT),
        mantissaTable(mantissaT) {}
  void store(Harmonics& h) const {
    alignas(16) float x[4], y1[4], y2[4];
    _mm_store_ps(x, hx), _mm_store_ps(y1, hy1), _mm_store_ps(y2, hy2);
    const float band[4] = {_mm_cvtss_f32(bx1), _mm_cvtss_f32(bx2), _mm_cvtss_f32(by1), _mm_cvtss_f32(by2)};
    const float shaped[4] = {x[2], x[0], y1[0], y2[0]};
    const float linear[4] = {x[3], x[1], y1[1], y2[1]};
    for (int item = 0; item < 4; ++item) {
      h.bandPass[item][0] = band[item];
      h.highPasses[item][0] = shaped[item], h.highPasses[item][2] = linear[item];
    }
  }
  // The shaped (lane 0) and the linear filter's (lane 1) value of a row of the high-passes.
  static __m128 pairOf(const float (&row)[4]) { return _mm_setr_ps(row[0], row[2], 0.0f, 0.0f); }

  // The band-pass's feed-forward term (x - x2) * b0 of four frames x.
  MONO_STEP __m128 bandFeed(__m128 x) {
    const __m128 f = _mm_mul_ps(_mm_sub_ps(x, twoFramesBefore(x, bx1, bx2)), bb0);
    bx2 = lane2(x), bx1 = lane3(x);
    return f;
  }
  MONO_STEP __m128 bandFeedOne(__m128 x) {
    const __m128 f = _mm_mul_ss(_mm_sub_ss(x, bx2), bb0);
    bx2 = bx1, bx1 = x;
    return f;
  }
  // The band-pass's recursion on its feed f (lane 0).
  MONO_STEP __m128 band(__m128 f, __m128 g) {
    const __m128 b = _mm_add_ss(_mm_sub_ss(_mm_sub_ss(f, _mm_mul_ss(ba1, by1)), _mm_mul_ss(ba2, by2)), g);
    by2 = by1, by1 = b;
    return b;
  }

  // The high-passes' feed-forward terms (in + x2) * b0 + b1 * x1 of four frames, from the
  // shaped and the linear filter's inputs: both filters' in the pairs the recursion takes,
  // frames 0 and 1 in `early`, 2 and 3 in `late`. In these pairs a frame's inputs one and two
  // frames before are lanes of the pairs already at hand.
  MONO_STEP void highFeeds(__m128 shaped, __m128 linear, __m128& early, __m128& late) {
    const __m128 p01 = _mm_unpacklo_ps(shaped, linear), p23 = _mm_unpackhi_ps(shaped, linear);
    const __m128 before01 = _mm_shuffle_ps(hx, p01, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 before23 = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(1, 0, 3, 2));
    early = _mm_add_ps(_mm_mul_ps(_mm_add_ps(p01, hx), hb0), _mm_mul_ps(hb1, before01));
    late = _mm_add_ps(_mm_mul_ps(_mm_add_ps(p23, p01), hb0), _mm_mul_ps(hb1, before23));
    hx = p23;
  }
  // The same for one frame (lanes 0 and 1 of the result).
  MONO_STEP __m128 highFeedOne(__m128 shaped, __m128 linear) {
    const __m128 p = _mm_unpacklo_ps(shaped, linear), before = _mm_movehl_ps(hx, hx);
    const __m128 f = _mm_add_ps(_mm_mul_ps(_mm_add_ps(p, hx), hb0), _mm_mul_ps(hb1, before));
    hx = _mm_movelh_ps(before, p);
    return f;
  }
  // Both high-passes' recursion on their feeds f (shaped lane 0, linear lane 1); `after` is
  // the guard added to each (for the linear filter -0.0, which changes no value).
  MONO_STEP __m128 high(__m128 f, __m128 after) {
    const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(f, _mm_mul_ps(ha1, hy1)), _mm_mul_ps(ha2, hy2)), after);
    hy2 = hy1, hy1 = v;
    return v;
  }

  MONO_STEP __m128 shape(__m128 b) const { return shapeFour(b, twoGain, slope, expTable, mantissaTable); }
};

}  // namespace steps
