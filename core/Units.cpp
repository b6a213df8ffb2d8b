// The readouts' rules and their inverses.
#include "core/Units.h"

#include <cmath>

#include "core/Parameters.h"
#include "numeric/detmath.h"

namespace {

// The float nearest x that lies no further from zero than x.
float towardZero(double x) {
  const float f = (float)x;
  // The cast rounds to nearest and can land further from zero, so this steps back by one float.
  // For example, 0.1 becomes 0.1000000015 and then 0.0999999940.
  if (std::fabs((double)f) > std::fabs(x)) return std::nextafter(f, 0.0f);
  return f;
}

double log10Of(double x) { return detmath::log10(x); }
// Turns decibels into a linear level: -20 gives 0.1 and 0 gives 1.
double levelOf(double db) { return detmath::pow(10.0, db / 20.0); }

}  // namespace

Unit unitOf(int32_t index) {
  // An unknown index counts as a switch, so unitValue hands its value back unchanged.
  if (!isParameterIndex(index)) return Unit::Switch;
  switch (kParameterTable[index].readout) {
    case Readout::Decibel: return Unit::Decibel;
    case Readout::Hertz: return Unit::Hertz;
    case Readout::Slope: return Unit::DecibelPerOctave;
    case Readout::Percent: return Unit::Percent;
    // Boost and Q are the two rows with a Number readout, so whatever is not kQ here is Boost.
    case Readout::Number: return index == kQ ? Unit::Q : Unit::Ratio;
    case Readout::None: break;
  }
  return index == kStereoMono ? Unit::Choice : Unit::Switch;
}

float unitValue(int32_t index, float readoutValue) {
  switch (unitOf(index)) {
    case Unit::Decibel:
      // Written as a negated test so that NaN takes this path too and never reaches the logarithm.
      if (!(readoutValue > 0.0f)) return -INFINITY;
      return towardZero(20.0 * log10Of((double)readoutValue));
    case Unit::Percent:
      return towardZero(100.0 * (double)readoutValue);
    default:
      return readoutValue;
  }
}

double normalisedForUnit(int32_t index, float value) {
  const double x = (double)value;
  switch (index) {
    // The full range is 20 log10(65536), about 96.33 dB: 0 dB gives 1 and -48.16 dB gives 0.5.
    case kThresh: return 1.0 + x / (20.0 * log10Of(65536.0));           // 65536^v / 65536
    case kMinFreq: return log10Of(x / 500.0) / log10Of(30.0);           // 500 x 30^v
    case kNoiseAtten: return levelOf(x);                                 // v
    case kBoost: return log10Of(x) / log10Of(2.0);                       // 2^v
    case kTransients: return std::sqrt(levelOf(x) / 8.0);                // 8 v^2
    case kFreq: return log10Of(x / 500.0) / log10Of(32.0);              // 500 x 32^v
    case kQ: return log10Of(4.0 * x) / log10Of(20.0);                   // 20^v / 4
    case kHarmonics: return std::sqrt(levelOf(x) / 4.0);                 // 4 v^2
    case kOutput: {                                                      // 64^(v^(1/4)) / 32
      // First undoes the power of 64, then the fourth root. At 0 dB the root is 5/6, and its
      // fourth power is about 0.482.
      const double root = (x / 20.0 + log10Of(32.0)) / log10Of(64.0);
      return root * root * root * root;
    }
    default:
      break;
  }
  // The readouts of the normalised value itself, scaled.
  const double scale = isParameterIndex(index) ? (double)kParameterTable[index].readoutScale : 1.0;
  // Slope's 6 dB/oct divided by its scale of 12 gives 0.5; 50 percent gives 0.5 as well.
  return unitOf(index) == Unit::Percent ? x / 100.0 / scale : x / scale;
}
