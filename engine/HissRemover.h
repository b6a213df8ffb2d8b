// The hiss remover: its state and lookahead ring, and its steps, one frame at a time with
// the state in registers for the length of a run, in the stereo form (both channels in one
// register), the mono form (lane 0 only) and the form for a run with the section off, which
// only writes the ring. Each step is the section's arithmetic exactly, in the same order.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/BlockConstants.h"
#include "engine/Lanes.h"

constexpr int kDelaySize = 256;
// The hiss remover filters the frame written this many frames before.
constexpr int kLookaheadFrames = kDelaySize - 1;

struct HissRemover {
  // Three rows for the block-end check, from cutCoef to levelMono.
  alignas(16) float cutCoef = 0.5f;
  float cutPole = 0.5f;  // survive reset
  float detectLow1[2] = {}, detectLow2[2] = {}, audioLow1[2] = {}, audioLow2[2] = {};
  float levelStereo = 0, levelMono = 0;
  float delayLine[2][kDelaySize] = {};
  int32_t delayWrite = 255, delayRead = 0;

  void clearDelay() { std::memset(delayLine, 0, sizeof(delayLine)); }
  void reset() {
    levelStereo = levelMono = 0;
    for (int c = 0; c < 2; ++c) detectLow1[c] = detectLow2[c] = audioLow1[c] = audioLow2[c] = 0;
    delayWrite = 255;
    delayRead = 0;
    clearDelay();
  }
  // After a block: a state that overflowed starts again from reset, and a cutoff that did
  // from its initial value. The ring holds guarded inputs only, which are always finite.
  __m128i exponents() const { return exponentsOf(&cutCoef, 3); }
  void recoverIfNotFinite() {
    if (!anyNonFinite(exponents())) return;
    if (anyLane(nonFiniteLanes(_mm_setr_ps(cutCoef, cutPole, 0.0f, 0.0f)))) cutCoef = cutPole = 0.5f;
    reset();
  }
};
// The rows exponents() reads are the state items in a row, without gaps.
static_assert(offsetof(HissRemover, levelMono) == offsetof(HissRemover, cutCoef) + 11 * sizeof(float), "hiss rows");

namespace steps {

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

}  // namespace steps
