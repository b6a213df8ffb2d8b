// Block driver: the block start and end of every block, and the runs of frames in between,
// each through the stereo path (TrebleEngineStereo.cpp), the mono path (TrebleEngineMono.cpp)
// or, for a block of one frame, the one-frame path (TrebleEngineFrame.h). Within a frame no
// section feeds an earlier one, so running each section over a whole run gives the same
// values as running the frames one by one.
#include "engine/TrebleEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/Parameters.h"
#include "engine/TrebleEngineFrame.h"
#include "numeric/detmath.h"

namespace {

bool sameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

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
  // The buttons (and the over-enhanced lamp put out in mono, which the block end sets again).
  constexpr unsigned kButtons = 1u << IndicatorSink::kProcessButton | 1u << IndicatorSink::kProcessEnhButton |
                                1u << IndicatorSink::kStereoMonoButton;
  if (sink && (sink->shownControls() & kButtons)) {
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
