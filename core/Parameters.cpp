// Parameter table rows: one per parameter, in index order.
#include "core/Parameters.h"

#include "core/EngineQuantities.h"
#include "core/SharedValue.h"
#include "numeric/detmath.h"

namespace {

// The readers the rows name. `own` is the normalised value itself.
float own(const EngineQuantities&, float v) { return v; }
// This reader and the plain ones below ignore v and make one relaxed load through Shared's
// conversion operator. Each value arrives whole, but two calls in a row may see the results of
// different parameter mappings.
float threshold(const EngineQuantities& q, float) { return q.threshold; }
float minFreq(const EngineQuantities& q, float) { return q.minFreq; }
float openSpeed(const EngineQuantities& q, float) { return q.openSpeed; }
float noiseAtten(const EngineQuantities& q, float) { return q.noiseAtten; }
float slopeMix(const EngineQuantities& q, float) { return q.slopeMix; }
float tranDampCoef(const EngineQuantities& q, float) { return q.tranDampCoef; }
float boostExponent(const EngineQuantities& q, float) { return q.boostExponent; }
float transientAmount(const EngineQuantities& q, float) { return q.transientAmount; }
float enhSlope(const EngineQuantities& q, float) { return q.enhSlope; }
// Stands behind the EnhanceS row as its engine value, while the host text of the same row goes
// through sideShare.
float midGain(const EngineQuantities& q, float) { return q.midGain; }
float harmonicFreq(const EngineQuantities& q, float) { return q.harmonicFreq; }
float harmonicQ(const EngineQuantities& q, float) { return q.harmonicQ; }
float driveCurve(const EngineQuantities& q, float) { return q.driveCurve; }
float harmonicAmount(const EngineQuantities& q, float) { return q.harmonicAmount; }
float saturationOn(const EngineQuantities& q, float) { return q.saturationOn; }
float outputGain(const EngineQuantities& q, float) { return q.outputGain; }
// The index is a template argument because a table row holds a plain function pointer, which
// cannot carry data. Each instance is a function of its own; 0 to 4 follow the order kProcess to
// kProcessHiss.
template <int kSwitch>
float switchValue(const EngineQuantities& q, float) { return q.switchValues[kSwitch]; }

// Host texts that show a value worked out from the quantities.
float slopeSteps(const EngineQuantities& q, float) { return 6.0f * q.slopeMix + 6.0f * (float)q.slopeSecondOrder; }
// Turns the engine's slope into dB per octave at 6 per unit: an enhSlope of 0.5 gives 3.
float enhSlopeSteps(const EngineQuantities& q, float) { return 6.0f * q.enhSlope; }
// Works out to (2 x midGain) to the power -1.2, so the result falls as midGain rises. A midGain of
// 0.5 gives 1; a midGain of 1 gives 1 / 2.297, about 0.435.
float sideShare(const EngineQuantities& q, float) {
  // The power is taken in double and rounded to float before the division. Moving the cast could
  // change the last digits of the host text.
  const float s = 0.5f / (float)detmath::pow((double)(2.0f * q.midGain), 1.2);
  return 2.0f * s;
}

// One-letter and short names keep each table row on a single line with its columns aligned.
constexpr TextRule N = TextRule::Number, D = TextRule::Decibel;
constexpr ControlKind kSlider = ControlKind::Slider, kKnob = ControlKind::Knob, kButton = ControlKind::Button;
// The table names a source twice, for the opening window and for later changes, and the two can
// differ. Drive opens with driveCurve and shows its normalised value after a change. FirstOut is
// written the same way, but its engine value is the normalised value, so both sources agree.
constexpr ReadoutSource kOwn = ReadoutSource::Normalised, kEng = ReadoutSource::Engine;
// Saturation is the one row that rounds; the five Process switches and StereoMono go by the
// integer part.
constexpr SwitchRule kNoSwitch = SwitchRule::NotASwitch, kIntPart = SwitchRule::IntegerPart,
                     kRounds = SwitchRule::Rounded;

}  // namespace

// clang-format off
const ParameterInfo kParameterTable[kNumParams] = {
//  host name       host label     Init  record  engine value      text rule/value      control   readout            at open  on change  scale  switch
  {"Thresh",      "    dB   ",   0.5f,    4, threshold,         D, threshold,         kSlider, Readout::Decibel, kEng, kEng,  1.0f, kNoSwitch},
  {"MinFreq",     "   Hz   ",    0.5f,   14, minFreq,           N, minFreq,           kKnob,   Readout::Hertz,   kEng, kEng,  1.0f, kNoSwitch},
  {"Speed",       "         ",   0.5f,    5, openSpeed,         N, openSpeed,         kKnob,   Readout::Percent, kOwn, kOwn,  1.0f, kNoSwitch},
  {"NoiseAtten",  "   dB   ",    0.5f,    8, noiseAtten,        D, noiseAtten,        kKnob,   Readout::Decibel, kEng, kEng,  1.0f, kNoSwitch},
  {"Slope",       " dB/oct ",    0.5f,    6, slopeMix,          N, slopeSteps,        kKnob,   Readout::Slope,   kOwn, kOwn, 12.0f, kNoSwitch},
  {"TranDamp",    "        ",    0.5f,    9, tranDampCoef,      N, tranDampCoef,      kKnob,   Readout::Percent, kOwn, kOwn,  1.0f, kNoSwitch},
  {"Boost",       "   1:x  ",    0.5f,    3, boostExponent,     N, boostExponent,     kKnob,   Readout::Number,  kEng, kEng,  1.0f, kNoSwitch},
  {"Trancients",  "   dB   ",    0.75f,   7, transientAmount,   D, transientAmount,   kSlider, Readout::Decibel, kEng, kEng,  1.0f, kNoSwitch},
  {"EnhSlope",    " dB/oct ",    0.5f,   11, enhSlope,          N, enhSlopeSteps,     kKnob,   Readout::Slope,   kOwn, kOwn,  6.0f, kNoSwitch},
  {"EnhanceS",    "        ",    0.0f,   10, midGain,           N, sideShare,         kKnob,   Readout::Percent, kOwn, kOwn,  1.0f, kNoSwitch},
  {"Freq",        "    Hz   ",   0.5f,    0, harmonicFreq,      N, harmonicFreq,      kSlider, Readout::Hertz,   kEng, kEng,  1.0f, kNoSwitch},
  {"Q",           "    Q    ",   0.5f,    2, harmonicQ,         N, harmonicQ,         kKnob,   Readout::Number,  kEng, kEng,  1.0f, kNoSwitch},
  {"Drive",       "        ",    0.5f,   12, driveCurve,        N, own,               kKnob,   Readout::Percent, kEng, kOwn,  1.0f, kNoSwitch},
  {"FirstOut",    "        ",    0.5f,    1, own,               N, own,               kKnob,   Readout::Percent, kEng, kOwn,  1.0f, kNoSwitch},
  {"Harmonics",   "   dB   ",    0.5f,   13, harmonicAmount,    D, harmonicAmount,    kSlider, Readout::Decibel, kEng, kEng,  1.0f, kNoSwitch},
  {"Saturation",  " Off/On ",    0.0f,   15, saturationOn,      N, saturationOn,      kButton, Readout::None,    kEng, kEng,  1.0f, kRounds},
  {"Output",      "   dB  ",     0.5f,   16, outputGain,        D, outputGain,        kKnob,   Readout::Decibel, kEng, kEng,  1.0f, kNoSwitch},
  {"Process",     " Off/On ",    1.0f,   17, switchValue<0>,    N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
  {"ProcessHarm", " Off/On ",    1.0f,   18, switchValue<1>,    N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
  {"ProcessEnh",  " Off/On ",    1.0f,   19, switchValue<2>,    N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
  {"ProcessTran", " Off/On ",    1.0f,   20, switchValue<3>,    N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
  {"ProcessHiss", " Off/On ",    1.0f,   21, switchValue<4>,    N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
  {"StereoMono",  "         ",  -1.0f,   22, own,               N, own,               kButton, Readout::None,    kEng, kEng,  1.0f, kIntPart},
};
// clang-format on

const int32_t kProgramApplyOrder[kNumParams] = {10, 11, 6, 0, 2, 4, 7, 3, 5, 12, 13, 14,
                                                9,  8,  1, 15, 16, 17, 18, 19, 20, 21, 22};

// Calls the reader stored in the row. For kOutput that is outputGain, which ignores v; for
// kStereoMono it is own, which returns v unchanged. The range test must come first, since the
// index goes straight into the array.
float engineValueOf(int32_t index, const EngineQuantities& q, float v) {
  return isParameterIndex(index) ? kParameterTable[index].engineValue(q, v) : 0.0f;
}

// Gives the raw number only; the row's textRule says how it is to be written. It can differ from
// engineValueOf: for kDrive the text uses v while the engine value is driveCurve.
float textValueOf(int32_t index, const EngineQuantities& q, float v) {
  return isParameterIndex(index) ? kParameterTable[index].textValue(q, v) : 0.0f;
}

// The caller names the source, because a row may have one for opening and another for changes, and
// has already fetched the engine value.
float readoutValueOf(int32_t index, ReadoutSource source, float engineValue, float v) {
  if (!isParameterIndex(index)) return 0.0f;
  // The scale applies to either source and differs from 1 only for the two slopes: a normalised
  // 0.5 reads 6 for Slope (times 12) and 3 for EnhSlope (times 6).
  return (source == ReadoutSource::Engine ? engineValue : v) * kParameterTable[index].readoutScale;
}

// Both rules end in truncToInt, so NaN gives 0 and huge values saturate. With 0.6 the integer part
// is 0, which is off, while the rounded rule truncates 1.1 to 1, which is on.
int32_t switchState(int32_t index, float value) {
  if (!isParameterIndex(index)) return 0;
  switch (kParameterTable[index].switchRule) {
    // Truncation keeps the sign: StereoMono's initial -1 stays -1 and so counts as on.
    case SwitchRule::IntegerPart: return truncToInt(value);
    case SwitchRule::Rounded: return truncToInt(value + 0.5f);
    default: return 0;
  }
}
