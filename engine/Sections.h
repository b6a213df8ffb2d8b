// The four processing sections and the output stage: each a small type with its state and
// its reset (what suspend clears). Their recursions run frame by frame in one loop of the
// block driver (SectionSteps.h); what follows them over a whole run is here. They know
// nothing of the host.
//
// A run is at most kRunFrames frames and starts on an even frame of the block, so the guard
// of frame i of a run is -1e-8 for even i and +1e-8 for odd i. Stereo runs keep their
// samples interleaved, L then R, so that one SSE register holds a frame (two lanes) or two.
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/Biquad.h"

// The stereo hiss remover's block values as its loop uses them. The cutoff's two clamped
// ends come with their poles ready: most frames the cutoff sits at one of them or does not
// move.
struct HissLanes {
  static constexpr float kUpper = 0.99f;  // the stereo cutoff's upper bound
  __m128 attack, release, openScale, openBase, closeScale, closeBase, atten;
  __m128 upper, upperPole, upperPole2, lower, lowerPole, lowerPole2;
  float threshold, lowerThreshold, upperValue, lowerValue;

  // The second stage's pole for the cutoff c: 1 - min(1, 1.3 c).
  static float secondPole(float c) {
    const float c2 = c * 1.3f;
    return 1.0f - (c2 > 1.0f ? 1.0f : c2);
  }
};

// Everything a block reads of the parameter quantities, taken once at block start.
struct BlockConstants {
  // Hiss Remover
  float threshold, minCoef, noiseAtten;
  float levelAttack, levelRelease, openScale, openBase, closeScale, closeBase, lowerThreshold;
  // Enhancer
  float enhSlope, midGain, sideGain;
  // Transients
  float slopeMix, tranDampCoef, boostExponent, transientAmount, tranReleaseCoef;
  int32_t slopeSecondOrder;
  // Harmonics
  BiquadCoefs bandPass, highPass;
  float driveGain, driveSlope, harmonicAmount;
  // Output
  float outputGain, saturationOn;
  int32_t processOn, hissOn, enhancerOn, transientsOn, harmonicsOn;

  // The values the loops use, in every lane of a register, set with the rest.
  struct Lanes {
    __m128 enhSlope, midGain, sideGain;
    __m128 slopeMix, tranDampCoef, tranReleaseCoef, transientAmount;
    __m128 bandB0, bandA1, bandA2, highB0, highB1, highA1, highA2, twoDriveGain, driveSlope, harmonicAmount;
    __m128 outputGain;
  } lanes;
  HissLanes hissLanes;
  void spread() {
    lanes = {_mm_set1_ps(enhSlope),   _mm_set1_ps(midGain),      _mm_set1_ps(sideGain),        _mm_set1_ps(slopeMix),
             _mm_set1_ps(tranDampCoef), _mm_set1_ps(tranReleaseCoef), _mm_set1_ps(transientAmount),
             _mm_set1_ps(bandPass.b0), _mm_set1_ps(bandPass.a1), _mm_set1_ps(bandPass.a2), _mm_set1_ps(highPass.b0),
             _mm_set1_ps(highPass.b1), _mm_set1_ps(highPass.a1), _mm_set1_ps(highPass.a2),
             _mm_set1_ps(2.0f * driveGain), _mm_set1_ps(driveSlope), _mm_set1_ps(harmonicAmount),
             _mm_set1_ps(outputGain)};
    const float upper = HissLanes::kUpper;
    hissLanes = {_mm_set1_ps(levelAttack),
                 _mm_set1_ps(levelRelease),
                 _mm_set1_ps(openScale),
                 _mm_set1_ps(openBase),
                 _mm_set1_ps(closeScale),
                 _mm_set1_ps(closeBase),
                 _mm_set1_ps(noiseAtten),
                 _mm_set1_ps(upper),
                 _mm_set1_ps(1.0f - upper),
                 _mm_set1_ps(HissLanes::secondPole(upper)),
                 _mm_set1_ps(minCoef),
                 _mm_set1_ps(1.0f - minCoef),
                 _mm_set1_ps(HissLanes::secondPole(minCoef)),
                 threshold,
                 lowerThreshold,
                 upper,
                 minCoef};
  }
};

constexpr int kDelaySize = 256;
// The hiss remover filters the frame written this many frames before.
constexpr int kLookaheadFrames = kDelaySize - 1;
constexpr int kRunFrames = 256;
constexpr float kGuard = 1e-8f;

inline float guardAt(int i) { return (i & 1) ? kGuard : -kGuard; }

// |v| with the sign bit cleared. Where the sections take a magnitude, -0.0 and +0.0 lead
// to the same values downstream, so this matches the written v < 0 ? -v : v.
inline float magnitudeOf(float v) {
  return _mm_cvtss_f32(_mm_and_ps(_mm_set1_ps(v), _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))));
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

struct Enhancer {
  alignas(16) float previous[2] = {};  // one row with difference
  float difference[2] = {};

  void reset() { previous[0] = previous[1] = difference[0] = difference[1] = 0; }
  __m128i exponents() const { return exponentsOf(previous, 1); }
  void recoverIfNotFinite() {
    if (anyNonFinite(exponents())) reset();
  }
};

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

// The filters' histories in the layout of the loop that runs them, so that a run starts and
// ends with plain loads and stores: the band-pass one pair (L, R) per item x1, x2, y1, y2;
// the two high-passes one row per item with the lanes shaped L, shaped R, linear L, linear R.
struct Harmonics {
  enum Item { kX1, kX2, kY1, kY2 };
  alignas(16) float bandPass[4][2] = {};
  alignas(16) float highPasses[4][4] = {};

  void reset() {
    std::memset(bandPass, 0, sizeof(bandPass));
    std::memset(highPasses, 0, sizeof(highPasses));
  }
  __m128i exponents() const { return exponentsOf(bandPass, 6); }  // both arrays, in a row
  void recoverIfNotFinite() {
    if (anyNonFinite(exponents())) reset();
  }
  // The histories filter by filter, as the frame-by-frame form keeps them (for tests and tools).
  struct Histories {
    BiquadHistory bandPass[2], shapedHighPass[2], linearHighPass[2];
  };
  Histories histories() const {
    Histories h;
    auto history = [](const auto& rows, int lane) {
      return BiquadHistory{rows[kX1][lane], rows[kX2][lane], rows[kY1][lane], rows[kY2][lane]};
    };
    for (int c = 0; c < 2; ++c) {
      h.bandPass[c] = history(bandPass, c);
      h.shapedHighPass[c] = history(highPasses, c);
      h.linearHighPass[c] = history(highPasses, 2 + c);
    }
    return h;
  }

  // o from the filters' terms `hw` (hs of every value, L and R of a frame side by side on two
  // channels, then from channels * kRunFrames on w in the same order) and y, the Transients'
  // output, for n frames.
  static void output(const BlockConstants& k, const float* hw, const float* y, float* o, int n, int channels);
  // o of the values in one register, from their terms hs and w and y.
  static __m128 term(const BlockConstants& k, __m128 hs, __m128 w, __m128 y) {
    const __m128 amount = k.lanes.harmonicAmount;
    return _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(hs, amount), y), _mm_mul_ps(w, amount)), k.lanes.outputGain);
  }

  // Asymmetric square-root-law shaper; the square root comes from the float's bits.
  static float shape(const BlockConstants& k, const float* expTable, const float* mantissaTable, float b) {
    uint32_t bits;
    std::memcpy(&bits, &b, 4);
    bits <<= 1;
    const float t = expTable[bits >> 24] * mantissaTable[(bits >> 16) & 0xFF];
    if (b >= 0) {
      const float q = (2.0f * k.driveGain * t) / (t * k.driveSlope + 1.0f);
      return q * q;
    }
    const float q = (2.0f * k.driveGain * -t) / (t * 0.49f * k.driveSlope + 1.0f);
    return -(q * q);
  }
};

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

// The rows nonFiniteRows reads are the state items in a row, without gaps.
static_assert(offsetof(HissRemover, levelMono) == offsetof(HissRemover, cutCoef) + 11 * sizeof(float), "hiss rows");
static_assert(offsetof(Enhancer, difference) == offsetof(Enhancer, previous) + 2 * sizeof(float), "enhancer row");
static_assert(offsetof(Transients, env) == offsetof(Transients, previous) + 10 * sizeof(float), "transients rows");
static_assert(offsetof(Harmonics, highPasses) == offsetof(Harmonics, bandPass) + 8 * sizeof(float), "harmonics rows");
