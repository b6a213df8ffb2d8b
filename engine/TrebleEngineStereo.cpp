// The stereo path of the block driver: a run's frames interleaved L, R, every section over
// them in its loop (the hiss remover and the enhancer first, then the transient detector and
// the harmonics filters in one loop), the passes over the whole run, and the run's frames to
// the host's outputs.
#include <emmintrin.h>

#include "engine/TrebleEngine.h"
#include "numeric/detmath.h"
#if DETMATH_AVX2
#include <immintrin.h>
#endif

#if DETMATH_AVX2
namespace {

// Detect::feed's pairs of frames four frames at a time, for the frames from `from` (at least 2)
// to `to`, whose two frames before are in the run.
template <bool kSecondOrder>
__attribute__((target("avx2"))) void feedWide(__m128 mix4, const float* x, float* d, int from, int to) {
  const __m256 mix = _mm256_insertf128_ps(_mm256_castps128_ps256(mix4), mix4, 1);
  const __m256 guards = _mm256_setr_ps(-kGuard, -kGuard, kGuard, kGuard, -kGuard, -kGuard, kGuard, kGuard);
  const __m256 guardsBefore = _mm256_setr_ps(kGuard, kGuard, -kGuard, -kGuard, kGuard, kGuard, -kGuard, -kGuard);
  for (int i = from; i < to; i += 4) {
    const __m256 xv = _mm256_loadu_ps(x + 2 * i), before = _mm256_loadu_ps(x + 2 * i - 2);
    const __m256 d1 = _mm256_add_ps(_mm256_sub_ps(xv, before), guards);
    const __m256 d1Before = _mm256_add_ps(_mm256_sub_ps(before, _mm256_loadu_ps(x + 2 * i - 4)), guardsBefore);
    const __m256 d2 = _mm256_add_ps(_mm256_sub_ps(d1, d1Before), guards);
    _mm256_storeu_ps(d + 2 * i, kSecondOrder ? _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(d2, d1), mix), d1)
                                             : _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(d1, xv), mix), xv));
  }
}

}  // namespace
#endif

// The stereo sections in the build's instruction set, or where the processor has AVX2 and its
// kernels are in use, the same code compiled for it: the same operations, fewer of them on
// the vector ports (constants broadcast from memory, no register copies).
template <bool kSecondOrder>
void TrebleEngine::sectionsStereo(int n) {
#if DETMATH_AVX2
  if (detmath::kernels() == detmath::Kernels::Avx2) return sectionsStereoWide<kSecondOrder>(n);
#endif
  sectionsStereoIn<kSecondOrder, false>(n);
}

#if DETMATH_AVX2
template <bool kSecondOrder>
__attribute__((target("avx2"))) void TrebleEngine::sectionsStereoWide(int n) {
  sectionsStereoIn<kSecondOrder, true>(n);
}
#endif

// Keep in step with sectionsMono: the same sections in the same order, separate for speed.
template <bool kSecondOrder, bool kWide>
inline __attribute__((always_inline)) void TrebleEngine::sectionsStereoIn(int n) {
  const BlockConstants& k = constants;
  float* x = runX;
  // The hiss remover and the enhancer: the hiss remover's recursion through its cutoff is
  // the longest of all, and it has this loop to itself.
  if (k.hissOn) {
    steps::HissStereo h(hiss);
    // A local copy: the ring's stores would otherwise make the compiler read k again each frame.
    const HissLanes lanes = k.hissLanes;
    // The first frame derives the poles from the stored cutoff; the others keep them.
    const __m128 even = _mm_set1_ps(-kGuard), odd = _mm_set1_ps(kGuard);
    auto frame = [&](int i, __m128 g) { putPair(x + 2 * i, h.step<true>(lanes, hiss, pairAt(x + 2 * i), g)); };
    if (n > 0) putPair(x, h.step<false>(lanes, hiss, pairAt(x), even));
    int i = 1;
    for (; i + 2 <= n; i += 2) frame(i, odd), frame(i + 1, even);
    if (i < n) frame(i, odd);
    h.store(hiss);
  } else {
    steps::Hiss h(hiss, false);
    for (int i = 0; i < n; ++i) {
      hiss.delayLine[0][h.w] = x[2 * i];
      hiss.delayLine[1][h.w] = x[2 * i + 1];
      h.advance();
    }
    h.store(hiss, false);
  }
  if (k.enhancerOn) {
    steps::Widen widen(k, enhancer);
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_store_ps(x + 2 * i, widen.twoFrames(_mm_load_ps(x + 2 * i)));
    if (i < n) putPair(x + 2 * i, widen.step(pairAt(x + 2 * i), _mm_set1_ps(-kGuard)));
    widen.store(enhancer);
    overFrames += widen.count();
  }

  // The transient detector and the harmonics filters read the same signal and do not depend
  // on each other: one loop, so that their recursions overlap.
  // The loop with the section switched off left out at compile time.
  const bool transientsOn = k.transientsOn != 0, harmonicsOn = k.harmonicsOn != 0;
  if (transientsOn && harmonicsOn)
    detectAndBend<kSecondOrder, kWide, true, true>(n);
  else if (transientsOn)
    detectAndBend<kSecondOrder, kWide, true, false>(n);
  else if (harmonicsOn)
    detectAndBend<kSecondOrder, kWide, false, true>(n);
}

// The transient detector and the harmonics filters over a stereo run.
template <bool kSecondOrder, bool kWide, bool kTransients, bool kHarmonics>
inline __attribute__((always_inline)) void TrebleEngine::detectAndBend(int n) {
  const BlockConstants& k = constants;
  const float* x = runX;
  steps::Detect detect(k, transients);
  steps::Bend bend(k, harmonics, expTable, mantissaTable);
  // Two frames at a time: the detector and the band-pass frame by frame, the shaper on both
  // frames' band-pass values at once, then the high-passes frame by frame. hs = g + v for the
  // shaped filters; the linear ones' w is v itself.
  const __m128 even = _mm_set1_ps(-kGuard), odd = _mm_set1_ps(kGuard);
  const __m128 evenTerms = _mm_setr_ps(-kGuard, -kGuard, -0.0f, -0.0f), oddTerms = _mm_setr_ps(kGuard, kGuard, -0.0f, -0.0f);
  // The detector's signal ahead of the loop, in runDetect, where the loop puts the smoothed
  // one in its place.
  if (kTransients) {
    int from = 0;
#if DETMATH_AVX2
    // Four frames per register from the third frame, where the frames before are in the run,
    // to the last pair or three, which the two-frame form finishes with the state.
    if (kWide && n >= 8) {
      detect.feed<kSecondOrder>(x, runDetect, 0, 2);
      from = 2 + (n - 4) / 4 * 4;
      feedWide<kSecondOrder>(detect.mix, x, runDetect, 2, from);
    }
#endif
    detect.feed<kSecondOrder>(x, runDetect, from, n);
  }
  auto front = [&](int i, __m128 g) {
    if (kTransients) {
      detect.envelope(pairAt(runDetect + 2 * i));
      putPair(runDetect + 2 * i, detect.smooth);
      putPair(runEnv + 2 * i, detect.env);
    }
    return kHarmonics ? bend.bandPass(pairAt(x + 2 * i), g) : g;
  };
  // `in`: the shaped values in lanes 0-1, the band-pass values in lanes 2-3. The terms go to
  // two rows, hs and w, each in the order of the samples.
  auto back = [&](int i, __m128 in, __m128 g, __m128 terms) {
    const __m128 v = _mm_add_ps(terms, bend.highPasses(in, g));
    _mm_storel_pi(reinterpret_cast<__m64*>(runTerms + 2 * i), v);
    _mm_storeh_pi(reinterpret_cast<__m64*>(runTerms + 2 * kRunFrames + 2 * i), v);
  };
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128 b0 = front(i, even), b1 = front(i + 1, odd);
    if (!kHarmonics) continue;
    const __m128 shaped = bend.shape4(_mm_movelh_ps(b0, b1));
    back(i, _mm_movelh_ps(shaped, b0), even, evenTerms);
    back(i + 1, _mm_shuffle_ps(shaped, b1, _MM_SHUFFLE(1, 0, 3, 2)), odd, oddTerms);
  }
  if (i < n) {
    const __m128 b = front(i, even);
    if (kHarmonics) back(i, _mm_movelh_ps(bend.shape(b, 2), b), even, evenTerms);
  }
  if (kTransients) detect.store(transients, false);
  if (kHarmonics) bend.store(harmonics, false);
}

// Keep in step with runMono: separate for speed.
void TrebleEngine::runStereo(const float* inL, const float* inR, float* outL, float* outR, int n, bool replacing) {
  const BlockConstants& k = constants;
  float* x = runX;
  const __m128 guards = _mm_setr_ps(-kGuard, kGuard, -kGuard, kGuard);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 l = _mm_add_ps(finiteOrZero(_mm_loadu_ps(inL + i)), guards);
    const __m128 r = _mm_add_ps(finiteOrZero(_mm_loadu_ps(inR + i)), guards);
    _mm_store_ps(x + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_store_ps(x + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  if (i < n) {
    const int r = n - i;
    const __m128 l = _mm_add_ps(finiteOrZero(loadFew(inL + i, r)), guards);
    const __m128 rr = _mm_add_ps(finiteOrZero(loadFew(inR + i, r)), guards);
    _mm_store_ps(x + 2 * i, _mm_unpacklo_ps(l, rr));
    if (r == 3) putPair(x + 2 * i + 4, _mm_unpackhi_ps(l, rr));
  }
  const float* result = x;
  if (k.processOn != 0) {
    if (k.slopeSecondOrder == 1)
      sectionsStereo<true>(n);
    else
      sectionsStereo<false>(n);
    const float* y = x;
    if (k.transientsOn) {
      Transients::output(k, x, runDetect, runEnv, runY, 2 * n);
      y = runY;
    }
    if (k.harmonicsOn)
      Harmonics::output(k, runTerms, y, runY, n, 2);
    else
      OutputStage::scale(k, y, runY, 2 * n);
    if (OutputStage::apply(k, runY, 2 * n)) peakOver = true;
    result = runY;
  }
  int j = 0;
  if (apart(outL, outR, n)) {
    // Four frames per step: the interleaved pairs to the two channels.
    for (; j + 4 <= n; j += 4) {
      const __m128 a = _mm_load_ps(result + 2 * j), b = _mm_load_ps(result + 2 * j + 4);
      __m128 l = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), r = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      if (!replacing) l = _mm_add_ps(_mm_loadu_ps(outL + j), l), r = _mm_add_ps(_mm_loadu_ps(outR + j), r);
      _mm_storeu_ps(outL + j, l);
      _mm_storeu_ps(outR + j, r);
    }
  }
  if (replacing) {
    for (; j < n; ++j) {
      outL[j] = result[2 * j];
      outR[j] = result[2 * j + 1];
    }
  } else {
    for (; j < n; ++j) {
      outL[j] += result[2 * j];
      outR[j] += result[2 * j + 1];
    }
  }
}
