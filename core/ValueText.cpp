// Number and decibel texts, built in double precision from the float.
#include "core/ValueText.h"

#include <cmath>
#include <cstring>

#include "numeric/detmath.h"

namespace {

// Writes a float as fixed-width text into the caller's buffer. numberText builds the integer part
// backwards in a scratch buffer, copies it out and fills the remaining places with fraction
// digits. decibelText converts a level to dB and hands it to numberText, so both share one layout.
constexpr double kPowersOfTen[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

}  // namespace

void numberText(float value, char* text) {
  double v = (double)value;
  if (std::isnan(v)) {
    std::strcpy(text, "   nan  ");
    return;
  }
  int count = 0;
  bool negative = false;
  if (v < 0) {
    negative = true;
    v = -v;
    // The minus sign takes one of the eight places, so it is counted before any digit.
    count = 1;
    if (v > 9999999.) {
      std::strcpy(text, " Huge!  ");
      return;
    }
  } else if (v > 99999999.) {
    std::strcpy(text, " Huge!  ");
    return;
  }

  // Integer part, written right to left, then the sign.
  char buffer[32];
  char* s = buffer + 31;
  *s-- = 0;
  *s-- = '.';
  ++count;
  double integer = std::floor(v);
  *s-- = (char)('0' + (int)std::fmod(integer, 10.));
  integer /= 10.;
  ++count;
  while (integer >= 1. && count < 8) {
    *s-- = (char)('0' + (int)std::fmod(integer, 10.));
    integer /= 10.;
    ++count;
  }
  if (negative) *s-- = '-';
  char* out = text;
  for (char* p = s + 1; *p; ++p) *out++ = *p;
  *out = 0;
  if (count >= 8) return;

  // Fraction digits, truncated, also right to left.
  const int digits = 8 - count;
  // Moves the wanted digits in front of the point. For -2.5 the sign, one digit and the point use
  // three places, so five remain and 0.5 becomes 50000, giving -2.50000.
  double mantissa = std::fmod(v, 1.) * kPowersOfTen[digits];
  char fraction[9];
  for (int k = digits - 1; k >= 0; --k) {
    if (mantissa <= 0) {
      fraction[k] = '0';
    } else {
      fraction[k] = (char)('0' + (int)std::fmod(mantissa, 10.));
      mantissa /= 10.;
    }
  }
  for (int k = 0; k < digits; ++k) *out++ = fraction[k];
  *out = 0;
}

void decibelText(float value, char* text) {
  if (value <= 0) {
    std::strcpy(text, "  -oo   ");
    return;
  }
  numberText((float)(20. * detmath::log10((double)value)), text);
}
