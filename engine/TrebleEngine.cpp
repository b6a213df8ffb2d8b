// Block driver: the block start and end of every block, and the sections in their order over
// each run of frames. Within a frame no section feeds an earlier one, so running each
// section over a whole run gives the same values as running the frames one by one.
#include "engine/TrebleEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Parameters.h"
#include "engine/SectionSteps.h"
#include "numeric/detmath.h"
#include "numeric/detmath_simd.h"
#if DETMATH_AVX2
#include <immintrin.h>
#endif

namespace {

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Whether n floats from a and from b share no element. A host may pass one buffer for both
// outputs; then the frames go out one by one, in the order the sums need.
bool apart(const float* a, const float* b, int n) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = sizeof(float) * static_cast<uintptr_t>(n);
  return x >= y + bytes || y >= x + bytes;
}

}  // namespace

TrebleEngine::TrebleEngine() = default;

void TrebleEngine::setIndicatorDelay(int32_t delay) {
  historyWrite = delay & 255;
  historyRead = 0;
}

void TrebleEngine::buildTables() {
  for (int m = 0; m < 256; ++m) mantissaTable[m] = std::sqrt((float)m / 512.0f + 0.5f);
  for (int e = 0; e < 256; ++e)
    expTable[e] = 1.0f / (float)detmath::pow((double)mantissaTable[0], (double)(e - 126));
}

void TrebleEngine::clearRunningState() {
  std::memset(overEnhancedHistory, 0, sizeof(overEnhancedHistory));
  std::memset(peakOverHistory, 0, sizeof(peakOverHistory));
  harmonics.reset();
  hiss.reset();
  enhancer.reset();
  transients.reset();
}

void TrebleEngine::applyPendingResets() {
  // A plain load first: the exchange is a locked instruction, and almost every block has
  // nothing pending.
  if (pending.load(std::memory_order_relaxed) == 0) return;
  const uint32_t what = pending.exchange(0, std::memory_order_acquire);
  if (what & kResetPending) clearRunningState();
  if (what & kDelayClearPending) hiss.clearDelay();
}

// Reads every quantity the block uses; the few derived from them are recomputed only when
// what they come from has changed (the two powers only with the sample rate).
void TrebleEngine::readConstants(float sampleRate, uint32_t stamp) {
  BlockConstants& k = constants;
  constantsStamp = stamp;
  rateRead = sampleRate;
  float r = sampleRate;
  if (r < 22050.0f) r = 22050.0f;
  if (r > 192000.0f) r = 192000.0f;

  k.threshold = q.threshold;
  k.minCoef = q.minCoef;
  k.noiseAtten = q.noiseAtten;
  DerivedFrom from{r, k.threshold, q.openSpeed, q.closeSpeed, q.tranRelease, q.driveCurve};
  if (!derivedValid || !sameBits(&from.rate, &derivedFrom.rate, sizeof(float))) {
    const float rateRatio = r / 44100.0f;
    k.levelAttack = (float)detmath::pow(0.125, (double)rateRatio);
    k.levelRelease = (float)detmath::pow(0.0025, (double)rateRatio);
  }
  if (!derivedValid || !sameBits(&from.threshold, &derivedFrom.threshold, 3 * sizeof(float))) {
    k.openScale = 0.03f * from.openSpeed * (1.0f / k.threshold);
    k.openBase = 1.0f - 0.03f * from.openSpeed;
    k.closeScale = 0.0075f * from.closeSpeed * (1.0f / k.threshold);
    k.closeBase = 1.0f - 0.0075f * from.closeSpeed;
    k.lowerThreshold = 0.7071f * k.threshold;
  }
  if (!derivedValid || !sameBits(&from.tranRelease, &derivedFrom.tranRelease, sizeof(float)))
    k.tranReleaseCoef = from.tranRelease * 0.025f;
  if (!derivedValid || !sameBits(&from.driveCurve, &derivedFrom.driveCurve, sizeof(float)))
    k.driveSlope = 1.0f / (1.0f - from.driveCurve * 0.85f);
  derivedFrom = from;
  derivedValid = true;

  k.enhSlope = q.enhSlope;
  k.midGain = q.midGain;
  k.sideGain = q.sideGain;

  k.slopeMix = q.slopeMix;
  k.slopeSecondOrder = q.slopeSecondOrder;
  k.tranDampCoef = q.tranDampCoef;
  k.boostExponent = q.boostExponent;
  k.transientAmount = q.transientAmount;

  q.bandPass.read(bandPassInUse);
  q.highPass.read(highPassInUse);
  k.bandPass = bandPassInUse;
  k.highPass = highPassInUse;
  k.driveGain = q.driveGain;
  k.harmonicAmount = q.harmonicAmount;

  k.outputGain = q.outputGain;
  k.saturationOn = q.saturationOn;
  k.processOn = q.processOn;
  k.hissOn = q.hissOn;
  k.enhancerOn = q.enhancerOn;
  k.transientsOn = q.transientsOn;
  k.harmonicsOn = q.harmonicsOn;
  k.spread();
}

void TrebleEngine::process(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                           EngineHost& host, IndicatorSink* sink) {
  applyPendingResets();
  // The constants hold while no quantity and not the rate has changed since they were read.
  const uint32_t stamp = q.changes.load(std::memory_order_acquire);
  if (!derivedValid || stamp != constantsStamp || !sameBits(&sampleRate, &rateRead, sizeof(float)))
    readConstants(sampleRate, stamp);
  overFrames = 0;
  peakOver = false;

  // Stereo or mono: decide when the stored value is not settled yet.
  const float setting = q.monoSetting, stored = host.storedStereoMono();
  bool mono = settledMono;
  if (!settledValid || !sameBits(&setting, &settledSetting, sizeof(float)) ||
      !sameBits(&stored, &settledStored, sizeof(float))) {
    float value = setting;
    settledValid = truncToInt(setting) == truncToInt(stored);
    if (!settledValid) {
      value = host.isSecondInputConnected() ? 0.0f : 1.0f;
      q.monoSetting = value;
      host.storeStereoMono(value);
    }
    mono = switchState(kStereoMono, value) != 0;
    settledSetting = setting, settledStored = stored, settledMono = mono;
  }
  if (sink) {
    float pushes[5] = {};
    unsigned mask = 0;
    if (mono) {
      pushes[IndicatorSink::kProcessEnhButton] = 0.0f;
      pushes[IndicatorSink::kOverEnhancedLamp] = 0.0f;
      mask |= 1u << IndicatorSink::kOverEnhancedLamp;
    } else {
      pushes[IndicatorSink::kProcessEnhButton] = q.switchValues[2];
    }
    pushes[IndicatorSink::kProcessButton] = (float)constants.processOn;
    pushes[IndicatorSink::kStereoMonoButton] = mono ? 1.0f : 0.0f;
    mask |= 1u << IndicatorSink::kProcessEnhButton | 1u << IndicatorSink::kProcessButton |
            1u << IndicatorSink::kStereoMonoButton;
    sink->push(mask, pushes);
  }

  const bool buffersOk = inputs && outputs && inputs[0] && outputs[0] && outputs[1] && (mono || inputs[1]);
  const int32_t n = buffersOk ? frames : 0;
  if (n == 1) {
    if (mono)
      frameMono(inputs[0], outputs[0], outputs[1], replacing);
    else
      frameStereo(inputs[0], inputs[1], outputs[0], outputs[1], replacing);
  }
  for (int32_t start = n == 1 ? 1 : 0; start < n; start += kRunFrames) {
    const int length = n - start < kRunFrames ? (int)(n - start) : kRunFrames;
    if (mono)
      runMono(inputs[0] + start, outputs[0] + start, outputs[1] + start, length, replacing);
    else
      runStereo(inputs[0] + start, inputs[1] + start, outputs[0] + start, outputs[1] + start, length, replacing);
  }

  // Block end: the flags go into the histories, the lamps show the delayed ones. The count
  // is what adding 1.0f per frame gives: exact up to 2^24, and stuck there.
  overCount = (float)(overFrames < (1 << 24) ? overFrames : (1 << 24));
  overEnhancedFlag = (overFrames > 0 && frames > 0 && overCount / (float)frames > 0.65f) ? 1.0f : 0.0f;
  peakOverFlag = peakOver ? 1.0f : 0.0f;
  overEnhancedHistory[historyWrite] = overEnhancedFlag;
  peakOverHistory[historyWrite] = peakOverFlag;
  if (sink) {
    float lamps[5] = {};
    lamps[IndicatorSink::kOverEnhancedLamp] = overEnhancedHistory[historyRead];
    lamps[IndicatorSink::kPeakOverLamp] = peakOverHistory[historyRead];
    sink->push(1u << IndicatorSink::kOverEnhancedLamp | 1u << IndicatorSink::kPeakOverLamp, lamps);
  }
  historyWrite = (historyWrite + 1) & 255;
  historyRead = (historyRead + 1) & 255;

  // A state that overflowed (the input is finite, but may be enormous) would stay so.
  if (n > 0 && constants.processOn != 0 &&
      anyNonFinite(_mm_max_epi16(_mm_max_epi16(hiss.exponents(), enhancer.exponents()),
                                 _mm_max_epi16(transients.exponents(), harmonics.exponents())))) {
    hiss.recoverIfNotFinite();
    enhancer.recoverIfNotFinite();
    transients.recoverIfNotFinite();
    harmonics.recoverIfNotFinite();
  }
}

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
    auto frame = [&](int i, __m128 g) { steps::putPair(x + 2 * i, h.step<true>(lanes, hiss, steps::pairAt(x + 2 * i), g)); };
    if (n > 0) steps::putPair(x, h.step<false>(lanes, hiss, steps::pairAt(x), even));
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
    if (i < n) steps::putPair(x + 2 * i, widen.step(steps::pairAt(x + 2 * i), _mm_set1_ps(-kGuard)));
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
      detect.envelope(steps::pairAt(runDetect + 2 * i));
      steps::putPair(runDetect + 2 * i, detect.smooth);
      steps::putPair(runEnv + 2 * i, detect.env);
    }
    return kHarmonics ? bend.bandPass(steps::pairAt(x + 2 * i), g) : g;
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
      _mm_store_ss(w + i, steps::lane1(v));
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
    if (r == 3) steps::putPair(x + 2 * i + 4, _mm_unpackhi_ps(l, rr));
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
      hs = _mm_add_ss(g, v), w = steps::lane1(v);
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
