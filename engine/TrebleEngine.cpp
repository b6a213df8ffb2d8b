// Block driver: the block start and end of every block, and the sections in their order over
// each run of frames. Within a frame no section feeds an earlier one, so running each
// section over a whole run gives the same values as running the frames one by one.
#include "TrebleEngine.h"

#include <cmath>
#include <cstring>

#include "Parameters.h"
#include "detmath.h"

namespace {

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// An input sample that is an infinity or a NaN enters the audio path as 0.0.
inline __m128 finiteOrZero(__m128 v) {
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent)), v);
}
inline float finiteOrZero(float v) { return _mm_cvtss_f32(finiteOrZero(_mm_set_ss(v))); }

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
  if (resetRequested.load(std::memory_order_relaxed) && resetRequested.exchange(false, std::memory_order_acquire))
    clearRunningState();
  if (delayClearRequested.load(std::memory_order_relaxed) &&
      delayClearRequested.exchange(false, std::memory_order_acquire))
    hiss.clearDelay();
}

// Reads every quantity the block uses; the few derived from them are recomputed only when
// what they come from has changed (the two powers only with the sample rate).
void TrebleEngine::readConstants(float sampleRate) {
  BlockConstants& k = constants;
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
}

void TrebleEngine::process(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                           EngineHost& host, IndicatorSink* sink) {
  applyPendingResets();
  readConstants(sampleRate);
  overFrames = 0;
  peakOver = false;

  // Stereo or mono: decide when the stored value is not settled yet.
  float pushes[5] = {};
  unsigned mask = 0;
  if (truncToInt(q.monoSetting) != truncToInt(host.storedStereoMono())) {
    const float decided = host.isSecondInputConnected() ? 0.0f : 1.0f;
    q.monoSetting = decided;
    host.storeStereoMono(decided);
  }
  const bool mono = switchState(kStereoMono, q.monoSetting) != 0;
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
  if (sink) sink->push(mask, pushes);

  const bool buffersOk = inputs && outputs && inputs[0] && outputs[0] && outputs[1] && (mono || inputs[1]);
  const int32_t n = buffersOk ? frames : 0;
  for (int32_t start = 0; start < n; start += kRunFrames) {
    const int length = n - start < kRunFrames ? (int)(n - start) : kRunFrames;
    if (mono)
      runMono(inputs[0] + start, outputs[0] + start, outputs[1] + start, length, replacing);
    else
      runStereo(inputs[0] + start, inputs[1] + start, outputs[0] + start, outputs[1] + start, length, replacing);
  }

  // Block end: the flags go into the histories, the lamps show the delayed ones. The count
  // is what adding 1.0f per frame gives: exact up to 2^24, and stuck there.
  overCount = (float)(overFrames < (1 << 24) ? overFrames : (1 << 24));
  overEnhancedFlag = (frames > 0 && overCount / (float)frames > 0.65f) ? 1.0f : 0.0f;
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
  if (n > 0 && constants.processOn != 0) {
    hiss.recoverIfNotFinite();
    enhancer.recoverIfNotFinite();
    transients.recoverIfNotFinite();
    harmonics.recoverIfNotFinite();
  }
}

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
  for (; i < n; ++i) {
    const float g = guardAt(i);
    x[2 * i] = finiteOrZero(inL[i]) + g;
    x[2 * i + 1] = finiteOrZero(inR[i]) + g;
  }
  const float* result = x;
  if (k.processOn != 0) {
    if (k.hissOn)
      hiss.stereo(k, x, n);
    else
      hiss.writeOnlyStereo(x, n);
    if (k.enhancerOn) overFrames += enhancer.stereo(k, x, n);
    float* y = runY;
    if (k.transientsOn)
      transients.stereo(k, x, y, n, scratchA, scratchB);
    else
      std::memcpy(y, x, sizeof(float) * 2 * n);
    if (k.harmonicsOn)
      harmonics.stereo(k, expTable, mantissaTable, x, y, n, scratchA, scratchB);
    else
      OutputStage::scale(k, y, 2 * n);
    if (OutputStage::apply(k, y, 2 * n)) peakOver = true;
    result = y;
  }
  if (replacing) {
    for (int j = 0; j < n; ++j) {
      outL[j] = result[2 * j];
      outR[j] = result[2 * j + 1];
    }
  } else {
    for (int j = 0; j < n; ++j) {
      outL[j] += result[2 * j];
      outR[j] += result[2 * j + 1];
    }
  }
}

void TrebleEngine::runMono(const float* in, float* outL, float* outR, int n, bool replacing) {
  const BlockConstants& k = constants;
  float* x = runX;
  const __m128 guards = _mm_setr_ps(-kGuard, kGuard, -kGuard, kGuard);
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_store_ps(x + i, _mm_add_ps(finiteOrZero(_mm_loadu_ps(in + i)), guards));
  for (; i < n; ++i) x[i] = finiteOrZero(in[i]) + guardAt(i);
  const float* result = x;
  if (k.processOn != 0) {
    if (k.hissOn)
      hiss.mono(k, x, n);
    else
      hiss.writeOnlyMono(x, n);
    float* y = runY;
    if (k.transientsOn)
      transients.mono(k, x, y, n, scratchA, scratchB);
    else
      std::memcpy(y, x, sizeof(float) * n);
    if (k.harmonicsOn)
      harmonics.mono(k, expTable, mantissaTable, x, y, n, scratchA, scratchB);
    else
      OutputStage::scale(k, y, n);
    if (OutputStage::apply(k, y, n)) peakOver = true;
    result = y;
  }
  if (replacing) {
    for (int j = 0; j < n; ++j) outL[j] = outR[j] = result[j];
  } else {
    for (int j = 0; j < n; ++j) {
      outL[j] += result[j];
      outR[j] += result[j];
    }
  }
}
