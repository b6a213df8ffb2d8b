// The mono path of the block driver: the sections switched on over a run of one channel in
// one loop, the hiss remover a few frames ahead of the others, then the passes over the whole
// run and the run's frames to both of the host's outputs.
#include <emmintrin.h>

#include "engine/TrebleEngine.h"
#include "numeric/detmath.h"

// The mono sections, with the ones switched off left out at compile time.
template <bool kSecondOrder>
void TrebleEngine::sectionsMono(int n) {
  const BlockConstants& k = constants;
  const int which = (k.hissOn ? 4 : 0) | (k.transientsOn ? 2 : 0) | (k.harmonicsOn ? 1 : 0);
  switch (which) {
    case 0: return steps::MonoRing::write(hiss, runX, n);
    case 1: return monoSections<kSecondOrder, false, false, true>(n);
    case 2: return monoSections<kSecondOrder, false, true, false>(n);
    case 3: return monoSections<kSecondOrder, false, true, true>(n);
    case 4: return monoSections<kSecondOrder, true, false, false>(n);
    case 5: return monoSections<kSecondOrder, true, false, true>(n);
    case 6: return monoSections<kSecondOrder, true, true, false>(n);
    default: return monoSections<kSecondOrder, true, true, true>(n);
  }
}

// The hiss remover's chain through its cutoff is the longest recursion of all, and the
// others read its output: it runs four frames ahead of the transient detector and the
// harmonics filters, so that their work fills the time its chain leaves.
template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
MONO_STEP void TrebleEngine::monoLoop(int n) {
  const BlockConstants& k = constants;
  float* x = runX;
  // runY is free until the output passes: it holds the hiss remover's delayed frames.
  float* delayed = runY;
  // The harmonics' terms: hs of every frame, then from kRunFrames on w.
  float* hs = runTerms;
  float* w = runTerms + kRunFrames;
  if (kHiss)
    steps::MonoRing::delayed(hiss, x, delayed, n);
  else
    steps::MonoRing::write(hiss, x, n);
  steps::HissMono h(k, hiss);
  steps::MonoDetect detect(k, transients);
  steps::MonoBend bend(k, harmonics, expTable, mantissaTable);

  const __m128 even = _mm_set_ss(-kGuard), odd = _mm_set_ss(kGuard);
  const __m128 guards = _mm_setr_ps(-kGuard, kGuard, -kGuard, kGuard), minusZero = _mm_set1_ps(-0.0f);
  // Frames i to i + count of the hiss remover, for an even i; the first of the run limits its
  // cutoff whatever it does.
  auto hissFrames = [&](int i, int count) __attribute__((always_inline)) {
    int j = 0;
    if (i == 0) _mm_store_ss(x, h.step(_mm_load_ss(x), _mm_load_ss(delayed), even)), j = 1;
    for (; j < count; ++j)
      _mm_store_ss(x + i + j,
                   h.step<true>(_mm_load_ss(x + i + j), _mm_load_ss(delayed + i + j), (j & 1) ? odd : even));
  };
  // Four frames from i > 0: the recursions frame by frame, the output of all four at once.
  auto hissFour = [&](int i) __attribute__((always_inline)) {
    const float* d = delayed + i;
    const __m128 a0 = h.lowBand<true>(_mm_load_ss(x + i), _mm_load_ss(d), even);
    const __m128 a1 = h.lowBand<true>(_mm_load_ss(x + i + 1), _mm_load_ss(d + 1), odd);
    const __m128 a2 = h.lowBand<true>(_mm_load_ss(x + i + 2), _mm_load_ss(d + 2), even);
    const __m128 a3 = h.lowBand<true>(_mm_load_ss(x + i + 3), _mm_load_ss(d + 3), odd);
    _mm_store_ps(x + i, h.output(_mm_load_ps(d), _mm_movelh_ps(_mm_unpacklo_ps(a0, a1), _mm_unpacklo_ps(a2, a3))));
  };
  auto hissAt = [&](int i) __attribute__((always_inline)) {
    if (n - i >= 4)
      hissFour(i);
    else
      hissFrames(i, n - i);
  };
  // One step of the loop: the group of four frames from i, the high-passes one group behind
  // (on the feeds of the step before: the shaper's latency between the band-pass and them
  // stays off both recursions) and, with `hissAhead`, the hiss remover's next four frames.
  // Frame by frame the steps of all the recursions follow each other in the program, so that
  // the hiss remover's long chain overlaps the others' work: in separate passes over the
  // group the processor's window was too short to hold both.
  __m128 earlyFeeds = _mm_setzero_ps(), lateFeeds = _mm_setzero_ps();
  const __m128 afterEven = _mm_movelh_ps(even, minusZero), afterOdd = _mm_movelh_ps(odd, minusZero);
  auto group = [&](int i, bool hissAhead) __attribute__((always_inline)) {
    const __m128 xv = _mm_load_ps(x + i);
    alignas(16) float smoothIn[4], bandIn[4];
    if (kTransients) _mm_store_ps(smoothIn, detect.four<kSecondOrder>(xv, guards));
    if (kHarmonics) _mm_store_ps(bandIn, bend.bandFeed(xv));
    const bool behind = kHarmonics && i > 0;
    const float* d = delayed + i + 4;
    __m128 low[4], b[4], v[4];
    auto frame = [&](int j) __attribute__((always_inline)) {
      const __m128 g = (j & 1) ? odd : even;
      if (kHiss && hissAhead) low[j] = h.lowBand<true>(_mm_load_ss(x + i + 4 + j), _mm_load_ss(d + j), g);
      if (kTransients) {
        detect.smoothing(_mm_load_ss(smoothIn + j));
        _mm_store_ss(runDetect + i + j, detect.smooth);
        _mm_store_ss(runEnv + i + j, detect.env);
      }
      if (kHarmonics) b[j] = bend.band(_mm_load_ss(bandIn + j), g);
      if (behind) {
        const __m128 feeds = j < 2 ? earlyFeeds : lateFeeds;
        v[j] = bend.high((j & 1) ? _mm_movehl_ps(feeds, feeds) : feeds, (j & 1) ? afterOdd : afterEven);
      }
    };
    frame(0), frame(1), frame(2), frame(3);
    auto gathered = [](const __m128* f) {
      return _mm_movelh_ps(_mm_unpacklo_ps(f[0], f[1]), _mm_unpacklo_ps(f[2], f[3]));
    };
    if (kHiss && hissAhead) _mm_store_ps(x + i + 4, h.output(_mm_load_ps(d), gathered(low)));
    if (behind) {
      const __m128 v01 = _mm_movelh_ps(v[0], v[1]), v23 = _mm_movelh_ps(v[2], v[3]);
      // hs = g + v for the shaped filter; the linear one's w is v itself.
      _mm_store_ps(hs + i - 4, _mm_add_ps(guards, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0))));
      _mm_store_ps(w + i - 4, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    if (kHarmonics) {
      const __m128 bv = gathered(b);
      // The linear filter takes b + g and adds nothing after.
      bend.highFeeds(bend.shape(bv), _mm_add_ps(bv, guards), earlyFeeds, lateFeeds);
    }
  };
  // The high-passes of the last group, after the loop.
  auto lastHighs = [&](int i) __attribute__((always_inline)) {
    const __m128 v[4] = {bend.high(earlyFeeds, afterEven), bend.high(_mm_movehl_ps(earlyFeeds, earlyFeeds), afterOdd),
                         bend.high(lateFeeds, afterEven), bend.high(_mm_movehl_ps(lateFeeds, lateFeeds), afterOdd)};
    const __m128 v01 = _mm_movelh_ps(v[0], v[1]), v23 = _mm_movelh_ps(v[2], v[3]);
    _mm_store_ps(hs + i, _mm_add_ps(guards, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(2, 0, 2, 0))));
    _mm_store_ps(w + i, _mm_shuffle_ps(v01, v23, _MM_SHUFFLE(3, 1, 3, 1)));
  };

  auto one = [&](int i) __attribute__((always_inline)) {
    const __m128 xv = _mm_load_ss(x + i), g = (i & 1) ? odd : even;
    if (kTransients) {
      detect.smoothing(detect.one<kSecondOrder>(xv, g));
      _mm_store_ss(runDetect + i, detect.smooth);
      _mm_store_ss(runEnv + i, detect.env);
    }
    if (kHarmonics) {
      const __m128 b = bend.band(bend.bandFeedOne(xv), g);
      const __m128 v = bend.high(bend.highFeedOne(bend.shape(b), _mm_add_ss(b, g)), _mm_movelh_ps(g, minusZero));
      _mm_store_ss(hs + i, _mm_add_ss(g, v));
      _mm_store_ss(w + i, lane1(v));
    }
  };

  int i = 0;
  if (kHiss) hissFrames(0, n < 4 ? n : 4);
  if (kTransients || kHarmonics) {
    for (; i + 4 <= n; i += 4) {
      if (kHiss && i + 8 <= n) {
        group(i, true);
      } else {
        if (kHiss && i + 4 < n) hissFrames(i + 4, n - i - 4);
        group(i, false);
      }
    }
    if (kHarmonics && i > 0) lastHighs(i - 4);
    for (; i < n; ++i) one(i);
  } else if (kHiss) {
    for (i = 4; i < n; i += 4) hissAt(i);
  }
  if (kHiss) h.store(hiss);
  if (kTransients) detect.store(transients);
  if (kHarmonics) bend.store(harmonics);
}

template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
void TrebleEngine::monoSections(int n) {
#if DETMATH_AVX2
  if (detmath::kernels() == detmath::Kernels::Avx2)
    return monoSectionsAvx2<kSecondOrder, kHiss, kTransients, kHarmonics>(n);
#endif
  monoLoop<kSecondOrder, kHiss, kTransients, kHarmonics>(n);
}

#if DETMATH_AVX2
// The same loop in the three-operand encoding (no register copies for the two-operand
// forms): the same operations. (Gathering the shaper's table entries was measured slower
// than reading them one by one.)
template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
__attribute__((target("avx2"))) void TrebleEngine::monoSectionsAvx2(int n) {
  monoLoop<kSecondOrder, kHiss, kTransients, kHarmonics>(n);
}
#endif

// Keep in step with runStereo.
void TrebleEngine::runMono(const float* in, float* outL, float* outR, int n, bool replacing) {
  const BlockConstants& k = constants;
  float* x = runX;
  const __m128 guards = _mm_setr_ps(-kGuard, kGuard, -kGuard, kGuard);
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_store_ps(x + i, _mm_add_ps(finiteOrZero(_mm_loadu_ps(in + i)), guards));
  if (i < n) storeFew(x + i, _mm_add_ps(finiteOrZero(loadFew(in + i, n - i)), guards), n - i);
  const float* result = x;
  if (k.processOn != 0) {
    if (k.slopeSecondOrder == 1)
      sectionsMono<true>(n);
    else
      sectionsMono<false>(n);
    const float* y = x;
    if (k.transientsOn) {
      Transients::output(k, x, runDetect, runEnv, runY, n);
      y = runY;
    }
    if (k.harmonicsOn)
      Harmonics::output(k, runTerms, y, runY, n, 1);
    else
      OutputStage::scale(k, y, runY, n);
    if (OutputStage::apply(k, runY, n)) peakOver = true;
    result = runY;
  }
  int j = 0;
  if (apart(outL, outR, n)) {
    for (; j + 4 <= n; j += 4) {
      const __m128 v = _mm_load_ps(result + j);
      _mm_storeu_ps(outL + j, replacing ? v : _mm_add_ps(_mm_loadu_ps(outL + j), v));
      _mm_storeu_ps(outR + j, replacing ? v : _mm_add_ps(_mm_loadu_ps(outR + j), v));
    }
  }
  if (replacing) {
    for (; j < n; ++j) outL[j] = outR[j] = result[j];
  } else {
    for (; j < n; ++j) {
      outL[j] += result[j];
      outR[j] += result[j];
    }
  }
}
