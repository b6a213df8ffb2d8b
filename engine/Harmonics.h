// The harmonics generator: its filters' histories, the band-pass, the shaper and the two
// high-passes step by step in the stereo form and the mono form, and the sum of their terms
// with the Transients' output over a whole run (Harmonics.cpp).
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/Biquad.h"
#include "engine/BlockConstants.h"
#include "engine/Lanes.h"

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
};
// The rows exponents() reads are the state items in a row, without gaps.
static_assert(offsetof(Harmonics, highPasses) == offsetof(Harmonics, bandPass) + 8 * sizeof(float), "harmonics rows");

namespace steps {

// The asymmetric square-root-law shaper on four values: the square root from the float's
// bits through the two tables, then the positive or the negative form by each value's sign. The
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
  // float's bits through the two tables, as shapeFour.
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

// The mono form. On one channel only lane 0 of a frame's register would do work, so what
// does not depend on a recursion runs four frames at a time: the band-pass's feed-forward
// term, the shaper and the high-passes' feed-forward terms. The recursions themselves run
// frame by frame, the band-pass in lane 0 and both high-passes in lanes 0 and 1.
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
