// The one-frame path of the block driver: a block of one frame through every section and the
// output stage in registers, without the run buffers and the passes over them. Defined here,
// inline, for TrebleEngine.cpp alone, so that process takes it in without a call.
#pragma once
#include <emmintrin.h>

#include "engine/TrebleEngine.h"
#include "numeric/detmath.h"
#include "numeric/detmath_simd.h"

// Keep in step with runStereo and sectionsStereo: the same steps on the one frame of a run.
// Inlined into process: in one-frame blocks the call's own register saves are a cost.
__attribute__((always_inline)) inline void TrebleEngine::frameStereo(const float* inL, const float* inR, float* outL, float* outR, bool replacing) {
  const BlockConstants& k = constants;
  const __m128 g = _mm_set1_ps(-kGuard);  // the guard of a run's first frame
  __m128 x = _mm_add_ps(finiteOrZero(_mm_unpacklo_ps(_mm_load_ss(inL), _mm_load_ss(inR))), g);
  if (k.processOn != 0) {
    if (k.hissOn) {
      steps::HissStereo h(hiss);
      x = h.step<false>(k.hissLanes, hiss, x, g);
      h.store(hiss);
    } else {
      steps::Hiss h(hiss, false);
      _mm_store_ss(&hiss.delayLine[0][h.w], x);
      _mm_store_ss(&hiss.delayLine[1][h.w], _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1)));
      h.advance();
      h.store(hiss, false);
    }
    if (k.enhancerOn) {
      steps::Widen widen(k, enhancer);
      x = widen.step(x, g);
      widen.store(enhancer);
      overFrames += widen.count();
    }
    // The harmonics filters before the detector: the power of the envelope has the longest
    // latency of the frame, and what comes after it in the program can overlap it.
    __m128 v = _mm_setzero_ps();
    if (k.harmonicsOn) {
      steps::Bend bend(k, harmonics, expTable, mantissaTable);
      const __m128 b = bend.bandPass(x, g);
      v = bend.highPasses(_mm_movelh_ps(bend.shape(b, 2), b), g);
      bend.store(harmonics, false);
    }
    __m128 y = x;
    if (k.transientsOn) {
      steps::Detect detect(k, transients);
      if (k.slopeSecondOrder == 1)
        detect.step<true, true>(x, g);
      else
        detect.step<false, true>(x, g);
      detect.store(transients, false);
      y = Transients::knee(k, x, detect.smooth, detect.env, detmath::powf_pair(detect.env, k.boostExponent));
    }
    // hs = g + v in lanes 0-1, w = v in lanes 2-3.
    const __m128 o = k.harmonicsOn ? Harmonics::term(k, _mm_add_ps(g, v), _mm_movehl_ps(v, v), y)
                                   : _mm_mul_ps(y, k.lanes.outputGain);
    // Lanes 2 and 3 as zeros, which are neither over nor changed by the curve.
    __m128 over = _mm_setzero_ps();
    x = OutputStage::step(_mm_movelh_ps(o, _mm_setzero_ps()), k.saturationOn != 0.0f, over);
    if (_mm_movemask_ps(over) != 0) peakOver = true;
  }
  // L is stored before R is read: a host may pass one buffer for both.
  const __m128 right = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 1, 1, 1));
  _mm_store_ss(outL, replacing ? x : _mm_add_ss(_mm_load_ss(outL), x));
  _mm_store_ss(outR, replacing ? right : _mm_add_ss(_mm_load_ss(outR), right));
}

// Keep in step with runMono and sectionsMono: the same steps on the one frame of a run.
// Inlined into process, as frameStereo.
__attribute__((always_inline)) inline void TrebleEngine::frameMono(const float* in, float* outL, float* outR, bool replacing) {
  const BlockConstants& k = constants;
  const __m128 g = _mm_set_ss(-kGuard);  // the guard of a run's first frame
  __m128 x = _mm_add_ss(finiteOrZero(_mm_load_ss(in)), g);
  if (k.processOn != 0) {
    const __m128 delayed = steps::MonoRing::one(hiss, x);
    if (k.hissOn) {
      steps::HissMono h(k, hiss);
      x = h.step(x, delayed, g);
      h.store(hiss);
    }
    // The harmonics filters before the detector, as in frameStereo.
    __m128 hs = _mm_setzero_ps(), w = _mm_setzero_ps();
    if (k.harmonicsOn) {
      steps::MonoBend bend(k, harmonics, expTable, mantissaTable);
      const __m128 b = bend.band(bend.bandFeedOne(x), g);
      const __m128 f = bend.highFeedOne(bend.shape(b), _mm_add_ss(b, g));
      const __m128 v = bend.high(f, _mm_movelh_ps(g, _mm_set1_ps(-0.0f)));
      bend.store(harmonics);
      // hs = g + v for the shaped filter; the linear one's w is v itself.
      hs = _mm_add_ss(g, v), w = lane1(v);
    }
    __m128 y = x;
    if (k.transientsOn) {
      steps::MonoDetect detect(k, transients);
      detect.smoothing(k.slopeSecondOrder == 1 ? detect.one<true>(x, g) : detect.one<false>(x, g));
      detect.store(transients);
      // The power of the envelope in both lanes of the pair, so that no lane leaves the quick path.
      const __m128 power = detmath::powf_pair(_mm_unpacklo_ps(detect.env, detect.env), k.boostExponent);
      y = Transients::knee(k, x, detect.smooth, detect.env, power);
    }
    const __m128 o = k.harmonicsOn ? Harmonics::term(k, hs, w, y) : _mm_mul_ss(y, k.lanes.outputGain);
    // Lanes 1 to 3 as zeros, which are neither over nor changed by the curve.
    __m128 over = _mm_setzero_ps();
    x = OutputStage::step(_mm_move_ss(_mm_setzero_ps(), o), k.saturationOn != 0.0f, over);
    if (_mm_movemask_ps(over) != 0) peakOver = true;
  }
  if (replacing) {
    _mm_store_ss(outL, x);
    _mm_store_ss(outR, x);
  } else {
    _mm_store_ss(outL, _mm_add_ss(_mm_load_ss(outL), x));
    _mm_store_ss(outR, _mm_add_ss(_mm_load_ss(outR), x));
  }
}
