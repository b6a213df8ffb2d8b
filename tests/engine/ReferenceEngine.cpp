// The straightforward per-frame block driver (the tests' reference), frame by frame in the
// order the sections run.
#include "tests/engine/ReferenceEngine.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "numeric/detmath.h"

namespace reference {
namespace {

// Processes a block one frame at a time so that its result can serve as the yardstick for another
// engine. Each call first takes pending resets, then freezes the parameters into block constants,
// settles stereo or mono, and runs every frame through hiss remover, enhancer (stereo only),
// transients, harmonics and output stage. At the block end it files the lamp flags in delayed
// histories and resets any section whose state is no longer finite. The section states persist
// between calls, so blocks must arrive in stream order.
constexpr float kGuard = 1e-8f;

bool finite(float v) { return std::isfinite(v); }
// Infinities and NaNs enter as 0.0.
float finiteOrZero(float v) { return finite(v) ? v : 0.0f; }

// The output stage: peak test on each value, then the saturation curve or, without it, 0.0
// in place of an infinity or a NaN. A NaN leaves as 0.0 with saturation on too: its sign
// bit, which the curve reads, depends on the order in which a compiler puts an operation's
// operands, so it is no part of the signal.
float outputValue(const BlockConstants& k, float o) {
  if (std::isnan(o)) return 0.0f;
  return k.saturationOn != 0.0f ? OutputStage::saturate(o) : finite(o) ? o : 0.0f;
}

// After a block, a section whose state overflowed starts again from its reset state; the
// hiss remover's cutoff, which reset keeps, from its initial value.
void recover(HissRemover& h) {
  // The delay line is not tested here: process fills it with samples that have passed
  // finiteOrZero.
  bool ok = finite(h.cutCoef) && finite(h.cutPole) && finite(h.levelStereo) && finite(h.levelMono);
  for (int c = 0; c < 2; ++c)
    ok = ok && finite(h.detectLow1[c]) && finite(h.detectLow2[c]) && finite(h.audioLow1[c]) && finite(h.audioLow2[c]);
  if (ok) return;
  // This pair must be repaired separately, because reset() leaves it alone and a bad value would
  // survive into the next block.
  if (!finite(h.cutCoef) || !finite(h.cutPole)) h.cutCoef = h.cutPole = 0.5f;
  h.reset();
}
void recover(Enhancer& e) {
  // One bad value in either channel resets both channels.
  for (int c = 0; c < 2; ++c)
    if (!finite(e.previous[c]) || !finite(e.difference[c])) return e.reset();
}
void recover(Transients& t) {
  for (int c = 0; c < 2; ++c)
    for (float v : {t.previous[c], t.diff1[c], t.prevDiff1[c], t.diff2[c], t.smooth[c], t.env[c]})
      if (!finite(v)) return t.reset();
}
void recover(Harmonics& h) {
  for (int c = 0; c < 2; ++c)
    for (const BiquadHistory* f : {&h.bandPass[c], &h.shapedHighPass[c], &h.linearHighPass[c]})
      for (float v : {f->x1, f->x2, f->y1, f->y2})
        if (!finite(v)) return h.reset();
}

}  // namespace

// Both positions advance once per block, so a flag is shown as many blocks later as they lie
// apart: with delay 3 the first flag goes into slot 3, which is read in the fourth block. The mask
// makes a delay of 256 act as 0.
void ReferenceEngine::setIndicatorDelay(int32_t delay) {
  historyWrite = delay & 255;
  historyRead = 0;
}

void ReferenceEngine::buildTables() {
  // The two tables multiply to a square root, split by a float's biased exponent e and its top
  // eight mantissa bits m. For 4.0, e is 129 and m is 0: 0.7071 * 2.8284 = 2. This table must be
  // filled first, since the other is built from its entry 0.
  for (int m = 0; m < 256; ++m) mantissaTable[m] = std::sqrt((float)m / 512.0f + 0.5f);
  for (int e = 0; e < 256; ++e)
    expTable[e] = 1.0f / (float)detmath::pow((double)mantissaTable[0], (double)(e - 126));
}

// The history positions are left as they are, so the lamp delay survives a reset.
void ReferenceEngine::clearRunningState() {
  std::memset(overEnhancedHistory, 0, sizeof(overEnhancedHistory));
  std::memset(peakOverHistory, 0, sizeof(peakOverHistory));
  harmonics.reset();
  hiss.reset();
  enhancer.reset();
  transients.reset();
}

void ReferenceEngine::applyPendingResets() {
  // The exchange reads and clears the request in one step, so one raised after it stays pending
  // for the next block.
  if (resetRequested.exchange(false, std::memory_order_acquire)) clearRunningState();
  if (delayClearRequested.exchange(false, std::memory_order_acquire)) hiss.clearDelay();
}

void ReferenceEngine::readConstants(BlockConstants& k, float sampleRate) {
  float r = sampleRate;
  if (r < 22050.0f) r = 22050.0f;
  if (r > 192000.0f) r = 192000.0f;
  const float rateRatio = r / 44100.0f;

  k.threshold = q.threshold;
  k.minCoef = q.minCoef;
  k.noiseAtten = q.noiseAtten;
  const float openSpeed = q.openSpeed;
  const float closeSpeed = q.closeSpeed;
  k.levelAttack = (float)detmath::pow(0.125, (double)rateRatio);
  k.levelRelease = (float)detmath::pow(0.0025, (double)rateRatio);
  // Scale and base are paired so that scale * threshold + base is 1 at any speed: with openSpeed 1
  // that is 0.03 + 0.97. Change the factor 0.03 in both lines or in neither; the same holds for
  // 0.0075 below.
  k.openScale = 0.03f * openSpeed * (1.0f / k.threshold);
  k.openBase = 1.0f - 0.03f * openSpeed;
  k.closeScale = 0.0075f * closeSpeed * (1.0f / k.threshold);
  k.closeBase = 1.0f - 0.0075f * closeSpeed;
  k.lowerThreshold = 0.7071f * k.threshold;

  k.enhSlope = q.enhSlope;
  k.midGain = q.midGain;
  k.sideGain = q.sideGain;

  k.slopeMix = q.slopeMix;
  k.slopeSecondOrder = q.slopeSecondOrder;
  k.tranDampCoef = q.tranDampCoef;
  k.boostExponent = q.boostExponent;
  k.transientAmount = q.transientAmount;
  k.tranReleaseCoef = q.tranRelease * 0.025f;

  q.bandPass.read(bandPassInUse);
  q.highPass.read(highPassInUse);
  k.bandPass = bandPassInUse;
  k.highPass = highPassInUse;
  k.driveGain = q.driveGain;
  // The factor 0.85 keeps the divisor above zero at full curve: a curve of 0 gives a slope of 1, a
  // curve of 1 gives 1 / 0.15, about 6.67.
  k.driveSlope = 1.0f / (1.0f - q.driveCurve * 0.85f);
  k.harmonicAmount = q.harmonicAmount;

  k.outputGain = q.outputGain;
  k.saturationOn = q.saturationOn;
  k.processOn = q.processOn;
  k.hissOn = q.hissOn;
  k.enhancerOn = q.enhancerOn;
  k.transientsOn = q.transientsOn;
  k.harmonicsOn = q.harmonicsOn;
}

void ReferenceEngine::process(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                           EngineHost& host, IndicatorSink* sink) {
  applyPendingResets();

  BlockConstants k;
  readConstants(k, sampleRate);
  float guard = kGuard;
  overCount = 0.0f;
  float peak = 0.0f;

  // Stereo or mono: decide when the stored value is not settled yet.
  float pushes[5] = {};
  unsigned mask = 0;
  // Storing the decision on both sides makes the values agree, so the host is not asked again in
  // the next block unless one of them changes.
  if (truncToInt(q.monoSetting) != truncToInt(host.storedStereoMono())) {
    const float decided = host.isSecondInputConnected() ? 0.0f : 1.0f;
    q.monoSetting = decided;
    host.storeStereoMono(decided);
  }
  const bool mono = truncToInt(q.monoSetting) != 0;
  if (mono) {
    pushes[IndicatorSink::kProcessEnhButton] = 0.0f;
    pushes[IndicatorSink::kOverEnhancedLamp] = 0.0f;
    mask |= 1u << IndicatorSink::kOverEnhancedLamp;
  } else {
    pushes[IndicatorSink::kProcessEnhButton] = q.switchValues[2];
  }
  pushes[IndicatorSink::kProcessButton] = (float)k.processOn;
  pushes[IndicatorSink::kStereoMonoButton] = mono ? 1.0f : 0.0f;
  mask |= 1u << IndicatorSink::kProcessEnhButton | 1u << IndicatorSink::kProcessButton |
          1u << IndicatorSink::kStereoMonoButton;
  if (sink) sink->push(mask, pushes);

  // Mono does without the second input, but both outputs are required. With unusable buffers no
  // frame runs, yet the lamp histories still advance.
  const bool buffersOk = inputs && outputs && inputs[0] && outputs[0] && outputs[1] && (mono || inputs[1]);
  const int32_t n = buffersOk ? frames : 0;
  float* outL = buffersOk ? outputs[0] : nullptr;
  float* outR = buffersOk ? outputs[1] : nullptr;

  for (int32_t i = 0; i < n; ++i) {
    // The sign flips each frame, so silence enters as -1e-8, +1e-8 and so on, far above the
    // subnormal range and without a constant offset. The guard starts afresh in each call, so
    // every block begins with the negative value.
    guard = -guard;
    const float g = guard;
    float resultL, resultR;
    if (mono) {
      float x = finiteOrZero(inputs[0][i]) + g;
      if (k.processOn == 0) {
        resultL = x;
      } else {
        // Written before the hiss remover runs, and even when it is off, so the line holds recent
        // input when the section is switched on.
        hiss.delayLine[0][hiss.delayWrite] = x;
        if (k.hissOn) hiss.mono(k, x, g);
        hiss.delayWrite = (hiss.delayWrite + 1) & 255;
        hiss.delayRead = (hiss.delayRead + 1) & 255;
        float y = x;
        if (k.transientsOn) {
          const float s = transients.detect(k, 0, x, g, false);
          const float env = transients.env[0];
          y = Transients::output(k, x, s, env, detmath::powf(env, k.boostExponent));
        }
        float o = k.harmonicsOn ? harmonics.process(k, expTable, mantissaTable, 0, x, y, g, false)
                                : y * k.outputGain;
        // The test sees the value before the saturation curve: 1.2 counts as a peak with
        // saturation off but not with it on.
        if (OutputStage::magnitude(o) > (k.saturationOn == 0.0f ? 1.0f : 1.41f)) peak = 1.0f;
        resultL = outputValue(k, o);
      }
      resultR = resultL;
    } else {
      float xL = finiteOrZero(inputs[0][i]) + g;
      float xR = finiteOrZero(inputs[1][i]) + g;
      if (k.processOn == 0) {
        resultL = xL;
        resultR = xR;
      } else {
        hiss.delayLine[0][hiss.delayWrite] = xL;
        hiss.delayLine[1][hiss.delayWrite] = xR;
        if (k.hissOn) hiss.stereo(k, xL, xR, g);
        hiss.delayWrite = (hiss.delayWrite + 1) & 255;
        hiss.delayRead = (hiss.delayRead + 1) & 255;
        // Enhancer results add up over the block; mono never gets here, so its over-enhanced flag
        // stays 0.
        if (k.enhancerOn) overCount += (float)enhancer.stereo(k, xL, xR, g);
        float yL = xL, yR = xR;
        if (k.transientsOn) {
          const float sL = transients.detect(k, 0, xL, g, true);
          const float sR = transients.detect(k, 1, xR, g, true);
          const float envL = transients.env[0], envR = transients.env[1];
          yL = Transients::output(k, xL, sL, envL, detmath::powf(envL, k.boostExponent));
          yR = Transients::output(k, xR, sR, envR, detmath::powf(envR, k.boostExponent));
        }
        float oL, oR;
        if (k.harmonicsOn) {
          oL = harmonics.process(k, expTable, mantissaTable, 0, xL, yL, g, true);
          oR = harmonics.process(k, expTable, mantissaTable, 1, xR, yR, g, true);
        } else {
          oL = yL * k.outputGain;
          oR = yR * k.outputGain;
        }
        const float limit = k.saturationOn == 0.0f ? 1.0f : 1.41f;
        if (OutputStage::magnitude(oL) > limit || OutputStage::magnitude(oR) > limit) peak = 1.0f;
        resultL = outputValue(k, oL);
        resultR = outputValue(k, oR);
      }
    }
    // Both inputs of this frame have already been read, so a host may pass the same buffers for
    // input and output.
    if (replacing) {
      outL[i] = resultL;
      outR[i] = resultR;
    } else {
      outL[i] += resultL;
      outR[i] += resultR;
    }
  }

  // Block end: the flags go into the histories, the lamps show the delayed ones.
  overEnhancedFlag = (frames > 0 && overCount / (float)frames > 0.65f) ? 1.0f : 0.0f;
  peakOverFlag = peak;
  // Written before the lamps are read, so a delay of 0 shows this block's own flags.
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

  // Without processed frames the sections have not moved, so there is nothing to recover.
  if (n > 0 && k.processOn != 0) {
    recover(hiss);
    recover(enhancer);
    recover(transients);
    recover(harmonics);
  }
}

}  // namespace reference
