// The harmonics generator over a run, in passes: the band-pass (a recursion, frame by
// frame), the shaper (a function of each value alone, four per register), and the two
// high-passes, which share their coefficients and so run side by side in one register:
// lanes shaped L, shaped R, linear L, linear R.
#include <emmintrin.h>

#include "Sections.h"

namespace {

template <int kChannels>
void runBandPass(const BlockConstants& k, BiquadHistory* h, const float* x, float* b, int n) {
  const BiquadCoefs& c = k.bandPass;
  float x1[kChannels], x2[kChannels], y1[kChannels], y2[kChannels];
  for (int ch = 0; ch < kChannels; ++ch) x1[ch] = h[ch].x1, x2[ch] = h[ch].x2, y1[ch] = h[ch].y1, y2[ch] = h[ch].y2;
  for (int i = 0; i < n; ++i) {
    const float g = guardAt(i);
    for (int ch = 0; ch < kChannels; ++ch) {
      const float xi = x[i * kChannels + ch];
      const float v = ((xi - x2[ch]) * c.b0 - c.a1 * y1[ch] - c.a2 * y2[ch]) + g;
      y2[ch] = y1[ch];
      y1[ch] = v;
      x2[ch] = x1[ch];
      x1[ch] = xi;
      b[i * kChannels + ch] = v;
    }
  }
  for (int ch = 0; ch < kChannels; ++ch) h[ch].x1 = x1[ch], h[ch].x2 = x2[ch], h[ch].y1 = y1[ch], h[ch].y2 = y2[ch];
}

// s = shape(b) for `count` values (see Harmonics::shape; this is the same arithmetic).
void shapeAll(const BlockConstants& k, const float* expTable, const float* mantissaTable, const float* b, float* s,
              int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &b[i], 4);
    bits <<= 1;
    s[i] = expTable[bits >> 24] * mantissaTable[(bits >> 16) & 0xFF];
  }
  const __m128 twoGain = _mm_set1_ps(2.0f * k.driveGain), slope = _mm_set1_ps(k.driveSlope);
  const __m128 one = _mm_set1_ps(1.0f), negativeKnee = _mm_set1_ps(0.49f), sign = _mm_set1_ps(-0.0f);
  auto step = [&](__m128 bv, __m128 t) {
    const __m128 qp = _mm_div_ps(_mm_mul_ps(twoGain, t), _mm_add_ps(_mm_mul_ps(t, slope), one));
    const __m128 qn =
        _mm_div_ps(_mm_mul_ps(twoGain, _mm_xor_ps(t, sign)), _mm_add_ps(_mm_mul_ps(_mm_mul_ps(t, negativeKnee), slope), one));
    const __m128 positive = _mm_cmpge_ps(bv, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(positive, _mm_mul_ps(qp, qp)),
                     _mm_andnot_ps(positive, _mm_xor_ps(_mm_mul_ps(qn, qn), sign)));
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(s + i, step(_mm_loadu_ps(b + i), _mm_loadu_ps(s + i)));
  for (; i < count; ++i) _mm_store_ss(s + i, step(_mm_load_ss(b + i), _mm_load_ss(s + i)));
}

struct HighPassLanes {
  __m128 x1, x2, y1, y2;
  HighPassLanes(const BiquadHistory* shaped, const BiquadHistory* linear, int channels) {
    const BiquadHistory zero;
    const BiquadHistory& sR = channels == 2 ? shaped[1] : zero;
    const BiquadHistory& lR = channels == 2 ? linear[1] : zero;
    x1 = _mm_setr_ps(shaped[0].x1, sR.x1, linear[0].x1, lR.x1);
    x2 = _mm_setr_ps(shaped[0].x2, sR.x2, linear[0].x2, lR.x2);
    y1 = _mm_setr_ps(shaped[0].y1, sR.y1, linear[0].y1, lR.y1);
    y2 = _mm_setr_ps(shaped[0].y2, sR.y2, linear[0].y2, lR.y2);
  }
  void store(BiquadHistory* shaped, BiquadHistory* linear, int channels) const {
    alignas(16) float v[4][4];
    _mm_store_ps(v[0], x1);
    _mm_store_ps(v[1], x2);
    _mm_store_ps(v[2], y1);
    _mm_store_ps(v[3], y2);
    for (int c = 0; c < channels; ++c) {
      shaped[c] = {v[0][c], v[1][c], v[2][c], v[3][c]};
      linear[c] = {v[0][2 + c], v[1][2 + c], v[2][2 + c], v[3][2 + c]};
    }
  }
};

}  // namespace

void Harmonics::stereo(const BlockConstants& k, const float* expTable, const float* mantissaTable, const float* xy,
                       float* y, int n, float* b, float* s) {
  runBandPass<2>(k, bandPass, xy, b, n);
  shapeAll(k, expTable, mantissaTable, b, s, 2 * n);
  HighPassLanes h(shapedHighPass, linearHighPass, 2);
  const BiquadCoefs& c = k.highPass;
  const __m128 b0 = _mm_set1_ps(c.b0), b1 = _mm_set1_ps(c.b1), a1 = _mm_set1_ps(c.a1), a2 = _mm_set1_ps(c.a2);
  const __m128 amount = _mm_set1_ps(k.harmonicAmount), gain = _mm_set1_ps(k.outputGain);
  for (int i = 0; i < n; ++i) {
    const __m128 g = _mm_set1_ps(guardAt(i));
    const __m128 sv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(s + 2 * i)));
    const __m128 bv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(b + 2 * i)));
    const __m128 in = _mm_movelh_ps(sv, bv);
    const __m128 v = _mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(in, h.x2), b0), _mm_mul_ps(b1, h.x1)), _mm_mul_ps(a1, h.y1)),
                   _mm_mul_ps(a2, h.y2)),
        g);
    h.y2 = h.y1;
    h.y1 = v;
    h.x2 = h.x1;
    h.x1 = in;
    const __m128 hs = _mm_add_ps(g, v);
    const __m128 w = _mm_movehl_ps(v, v);
    const __m128 yv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(y + 2 * i)));
    const __m128 o = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(hs, amount), yv), _mm_mul_ps(w, amount)), gain);
    _mm_storel_pi(reinterpret_cast<__m64*>(y + 2 * i), o);
  }
  h.store(shapedHighPass, linearHighPass, 2);
}

void Harmonics::mono(const BlockConstants& k, const float* expTable, const float* mantissaTable, const float* x,
                     float* y, int n, float* b, float* s) {
  runBandPass<1>(k, bandPass, x, b, n);
  shapeAll(k, expTable, mantissaTable, b, s, n);
  HighPassLanes h(shapedHighPass, linearHighPass, 1);
  const BiquadCoefs& c = k.highPass;
  const __m128 b0 = _mm_set1_ps(c.b0), b1 = _mm_set1_ps(c.b1), a1 = _mm_set1_ps(c.a1), a2 = _mm_set1_ps(c.a2);
  const float amount = k.harmonicAmount, gain = k.outputGain;
  for (int i = 0; i < n; ++i) {
    const float g = guardAt(i);
    // Lane 0 the shaped value, lane 2 the band-pass value plus the guard; the guard follows
    // the shaped filter only (adding -0.0 changes no value).
    const __m128 in = _mm_setr_ps(s[i], 0.0f, b[i] + g, 0.0f);
    const __m128 after = _mm_setr_ps(g, g, -0.0f, -0.0f);
    const __m128 v = _mm_add_ps(
        _mm_sub_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(in, h.x2), b0), _mm_mul_ps(b1, h.x1)), _mm_mul_ps(a1, h.y1)),
                   _mm_mul_ps(a2, h.y2)),
        after);
    h.y2 = h.y1;
    h.y1 = v;
    h.x2 = h.x1;
    h.x1 = in;
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    const float hs = g + lanes[0];
    y[i] = ((hs * amount + y[i]) - lanes[2] * amount) * gain;
  }
  h.store(shapedHighPass, linearHighPass, 1);
}
