// Converters, computed in double on the float value; digits are truncated, never rounded.
#include "editor/ValueConverters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ValueText.h"
#include "numeric/detmath.h"

const char* const labelTexts[kNumLabels] = {
    "threshold", "attenuation", "speed",  "min.freq", "ratio", "filt.slope", "hi.damp",   "adjust", "filt.slope",
    "enhance",   "frequency",   "Q",      "drive",    "first out", "adjust", "output", "over enhanced", "peak over",
};

namespace {

// Truncation toward zero that stays defined for any double.
int truncate(double v) {
  // Only NaN differs from itself. The limits below come before the cast because converting an
  // out-of-range double to int is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return (int)v;
}

}  // namespace

void labelStringConvert(float value, char* text) {
  const int n = truncate(value);
  std::strcpy(text, n >= 0 && n < kNumLabels ? labelTexts[n] : "");
}

void floatStringConvert(float value, char* text) { numberText(value, text); }

// Keeps at most the first four characters of the number, then appends the unit.
void slopeStringConvert(float value, char* text) {
  floatStringConvert(value, text);
  text[4] = 0;
  std::strcat(text, "dB/oct");
}

// Adding 0.5 before the cut gives the nearest whole number for positive values: 440.6 becomes
// 441.1 and shows as "441Hz".
void hzStringConvert(float value, char* text) { std::sprintf(text, "%dHz", truncate((double)value + 0.5)); }

void percentStringConvert(float value, char* text) { std::sprintf(text, "%d%%", truncate(100.0 * (double)value)); }

void dbStringConvert(float value, char* text) {
  // Written as a negated comparison so that NaN lands here too, along with zero and negative
  // levels, before the logarithm.
  if (!((double)value > 1e-8)) {
    std::strcpy(text, "-oo dB");
    return;
  }
  const double db = 20.0 * detmath::log10((double)value);
  if (!(db < 1e6)) {  // only an infinite level gets here
    std::strcpy(text, "oo dB");
    return;
  }
  const int whole = truncate(db);
  const int tenth = truncate(std::fabs(db - (double)whole) * 10.0);
  // An int zero has no sign, so values between -1 and 0 dB need theirs written out: a level of 0.9
  // is about -0.92 dB, whole 0 and tenth 9, shown as "-0.9dB".
  if (db < 0 && whole == 0)
    std::sprintf(text, "-%d.%ddB", whole, tenth);
  else
    std::sprintf(text, "%d.%ddB", whole, tenth);
}
