// Parameter mapping: every power, exponential, sine and cosine of the engine is taken here,
// once per change, so that the audio path only multiplies and adds.
#include "engine/ParameterMapping.h"

#include <cmath>
#include <limits>

#include "engine/Biquad.h"
#include "core/Parameters.h"
#include "numeric/detmath.h"

namespace {

// Each change takes one normalised value through a switch that turns it into engine quantities,
// redesigns the filters those quantities feed and then raises the change counter. Some cases also
// read quantities that other parameters left behind, so the whole set has to stay in one object
// between calls. When changes come from several threads, a set of pending bits and a turn flag
// decide which thread does the mapping, and values are read only after their bits have been taken.
constexpr float kTwoPi = 6.28318530717958647692f;

float powf(double base, float exponent) { return (float)detmath::pow(base, (double)exponent); }

// Holds a frequency at or below sr / 2.75, under half the rate: at 44100 the limit is about 16036
// Hz, at 22050 about 8018 Hz.
float clampFrequency(float f, float sr) {
  const float limit = sr / 2.75f;
  return f > limit ? limit : f;
}

// Reads the quantities as they stand, so a caller must set harmonicFreq, harmonicQ and
// firstOutFreq first.
void designFilters(EngineQuantities& q, float sr, bool bandPassToo) {
  if (bandPassToo) q.bandPass.write(designBandPass(q.harmonicFreq, q.harmonicQ, sr));
  q.highPass.write(designHighPass(q.firstOutFreq, sr));
}

void mapValue(EngineQuantities& q, int32_t index, float v, float sr) {
  switch (index) {
    // From 1/65536 at 0 to 1 at 1.
    case kThresh:
      q.threshold = powf(65536., v) / 65536.0f;
      break;
    case kMinFreq: {
      const float f = clampFrequency(500.0f * powf(30., v), sr);
      q.minFreq = f;
      q.minCoef = 1.0f - (float)detmath::exp((double)(-kTwoPi * f / sr));
      break;
    }
    case kSpeed:
      q.openSpeed = 1.0f / powf(30., v);
      q.closeSpeed = 1.0f / powf(300., v);
      break;
    case kNoiseAtten:
      q.noiseAtten = v;
      break;
    // The two halves of the range blend different signals: 0.25 gives mix 0.5 in first order, 0.75
    // gives mix 0.5 in second order. At 0.5 the mix restarts at 0 as the order switches. At 1 the
    // remainder would also be 0, so full mix is set explicitly.
    case kSlope:
      q.slopeMix = v >= 1.0f ? 1.0f : std::fmod(2.0f * v, 1.0f);
      q.slopeSecondOrder = v >= 0.5f ? 1 : 0;
      q.tranRelease = powf(128., v) * 44100.0f / (sr * 128.0f);
      break;
    case kTranDamp:
      q.tranDampCoef = 0.85f * v;
      break;
    case kBoost:
      q.boostExponent = powf(2., v);
      break;
    case kTransients:
      q.transientAmount = v * v * 8.0f;
      break;
    case kEnhSlope:
      q.enhSlope = v;
      break;
    // Side gain rises as mid gain falls: at 0 both are 0.5, at 1 mid is 0.23 and side about 1.27.
    case kEnhanceS: {
      const float mid = (1.0f - 0.54f * v) * 0.5f;
      q.midGain = mid;
      q.sideGain = (1.0f / (float)detmath::pow((double)(2.0f * mid), 1.2)) * 0.5f;
      break;
    }
    // firstOutFreq is a multiple of this frequency, from 0.5 times at firstOut 0 to 2.5 times at
    // 1, so both filters need a new design. kFirstOut recomputes the same product, which is why
    // either may be mapped first.
    case kFreq: {
      const float f = clampFrequency(500.0f * powf(32., v), sr);
      const float firstOut = q.firstOut;
      q.harmonicFreq = f;
      q.firstOutFreq = clampFrequency(f * (2.0f * firstOut * firstOut + 0.5f), sr);
      designFilters(q, sr, true);
      break;
    }
    case kQ:
      q.harmonicQ = powf(20., v) / 4.0f;
      designFilters(q, sr, true);
      break;
    // The gain equals (0.32 / (1 - 0.85 * curve) + 1) / 2: 0.66 at 0 and about 1.57 at 1.
    case kDrive: {
      const float curve = std::sqrt(std::sqrt(v));
      q.driveCurve = curve;
      q.driveGain = 1.0f / (2.0f / (0.32f / (1.0f - 0.85f * curve) + 1.0f));
      break;
    }
    // The band-pass does not depend on firstOut and keeps its coefficients.
    case kFirstOut:
      q.firstOut = v;
      q.firstOutFreq = clampFrequency(q.harmonicFreq * (2.0f * v * v + 0.5f), sr);
      designFilters(q, sr, false);
      break;
    case kHarmonics:
      q.harmonicAmount = v * v * 4.0f;
      break;
    case kSaturation:
      q.saturationOn = (float)switchState(kSaturation, v);
      break;
    // The fourth root spreads out the low end: 0 gives 1/32, 0.0625 gives 0.25 and 1 gives 2.
    case kOutput:
      q.outputGain = powf(64., std::sqrt(std::sqrt(v))) / 32.0f;
      break;
    case kProcess:
      q.processOn = switchState(kProcess, v);
      q.switchValues[0] = v;
      break;
    case kProcessHarm:
      q.harmonicsOn = switchState(kProcessHarm, v);
      q.switchValues[1] = v;
      break;
    case kProcessEnh:
      q.enhancerOn = switchState(kProcessEnh, v);
      q.switchValues[2] = v;
      break;
    case kProcessTran:
      q.transientsOn = switchState(kProcessTran, v);
      q.switchValues[3] = v;
      break;
    case kProcessHiss:
      q.hissOn = switchState(kProcessHiss, v);
      q.switchValues[4] = v;
      break;
    // A negative value or a NaN fails the comparison and becomes 0.
    case kStereoMono:
      q.monoSetting = v >= 0.0f ? v : 0.0f;
      break;
    default:
      break;
  }
}

// The quantities have one writer at a time (the thread holding the turn, or the only writer),
// so no read-modify-write.
void countChange(EngineQuantities& q) {
  // The release store makes the quantities written before it visible to a thread that reads the
  // new count with acquire.
  q.changes.store(q.changes.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

struct SafeRange {
  float lowest, highest;
};
// Neither comparison in safeValue can exceed an infinite end, so infinities pass there unchanged.
constexpr float kAll = std::numeric_limits<float>::infinity();

// By parameter index; the header says why each range ends where it does.
const SafeRange kSafeRanges[kNumParams] = {
    {-kAll, kAll},                                      // Thresh
    {-kAll, kAll},                                      // MinFreq
    {-10.0f, kAll},                                     // Speed
    {0.0f, 1.0f},                                       // NoiseAtten
    {-std::numeric_limits<float>::max() / 2.0f, 1.0f},  // Slope: 2v must stay finite
    {0.0f, 1.0f},                                       // TranDamp
    {0.0f, 1.0f},                                       // Boost
    {-1.0f, 1.0f},                                      // Transients
    {0.0f, 1.0f},                                       // EnhSlope
    {0.0f, 1.0f},                                       // EnhanceS
    {0.0f, kAll},                                       // Freq
    {-10.0f, kAll},                                     // Q
    {0.0f, 1.16f},                                      // Drive
    {-1.0f, 1.0f},                                      // FirstOut
    {-1.0f, 1.0f},                                      // Harmonics
    {-kAll, kAll},                                      // Saturation
    {0.0f, 1.0f},                                       // Output
    {-kAll, kAll},                                      // Process
    {-kAll, kAll},                                      // ProcessHarm
    {-kAll, kAll},                                      // ProcessEnh
    {-kAll, kAll},                                      // ProcessTran
    {-kAll, kAll},                                      // ProcessHiss
    {-kAll, kAll},                                      // StereoMono
};

}  // namespace

float safeValue(int32_t index, float v) {
  if (!isParameterIndex(index)) return v;
  // Must come before the range test: a NaN compares false with both ends and would pass through.
  if (v != v) return kParameterTable[index].initDefault;
  const SafeRange& r = kSafeRanges[index];
  return v < r.lowest ? r.lowest : v > r.highest ? r.highest : v;
}

// Q is here for the band-pass it designs; harmonicQ itself does not use the rate.
const uint32_t kRateDependentIndices = 1u << kMinFreq | 1u << kSlope | 1u << kFreq | 1u << kQ | 1u << kFirstOut;

bool designsAtRate(float sr) { return std::isfinite(sr) && sr > 0.0f; }

void mapParameter(EngineQuantities& q, int32_t index, float v, float sr) {
  mapValue(q, index, v, sr);
  countChange(q);
}

void ParameterChanges::mapPending(EngineQuantities& q, const SharedFloat* values, const SharedFloat& rate) {
  for (int round = 0; round < kMaxRounds; ++round) {
    if (pending.load(std::memory_order_seq_cst) == 0) return;
    if (turnTaken.exchange(true, std::memory_order_seq_cst)) return;  // the holder maps ours too
    // Takes and clears the marks before the values are read, so a change arriving during the
    // mapping sets its bit again and gets another round.
    const uint32_t indices = pending.exchange(0, std::memory_order_seq_cst);
    const float sr = rate.load();
    // In the order a program applies its values; the quantities come out the same in any order.
    for (int32_t index : kProgramApplyOrder)
      if (indices & (1u << index)) mapParameter(q, index, values[index].load(), sr);
    // The turn is given back before the loop reads pending again. In the opposite order, a writer
    // could mark its index after that read, find the turn still taken and leave, with nobody
    // mapping its change. Sequential consistency keeps the later load from moving ahead of this
    // store.
    turnTaken.store(false, std::memory_order_seq_cst);
  }
}
