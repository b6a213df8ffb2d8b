// Mapping a value as the user reads it ("-3dB", "4000Hz") back to a normalised value. The only
// knowledge of a parameter's curve is its value text, so the search asks the plug-in: it sets a
// candidate, reads the text, and bisects on the (monotonic) number the text shows.
#include <cmath>
#include <cstdlib>

#include "cli/PluginSession.h"

namespace tavl {

bool textNumber(const std::string& raw, double& number) {
  const std::string text = trim(raw);
  if (text == "-oo") {
    number = -INFINITY;
    return true;
  }
  char* end = nullptr;
  number = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == 0;
}

namespace {

double shownAt(vsthost::Plugin& plugin, int index, float value) {
  plugin.setParameter(index, value);
  double number = 0;
  const std::string text = plugin.parameterDisplay(index);
  if (!textNumber(text, number))
    throw CliError("parameter " + trim(plugin.parameterName(index)) + " shows '" + trim(text) +
                   "', which is not a number; give its value as 0..1");
  return number;
}

// One unit in the last digit of a value text, the resolution the text offers.
double lastDigit(const std::string& raw) {
  const std::string text = trim(raw);
  const size_t point = text.find('.');
  if (point == std::string::npos) return 1.0;
  return std::pow(10.0, -(double)(text.size() - point - 1));
}

double distance(double a, double b) {
  if (std::isinf(a) || std::isinf(b)) return a == b ? 0.0 : INFINITY;
  return std::fabs(a - b);
}

}  // namespace

float valueForText(vsthost::Plugin& plugin, int index, double target, const std::string& what) {
  const double atZero = shownAt(plugin, index, 0.0f);
  const std::string zeroText = trim(plugin.parameterDisplay(index));
  const double atOne = shownAt(plugin, index, 1.0f);
  const std::string oneText = trim(plugin.parameterDisplay(index));
  const bool rising = atOne >= atZero;
  const double low = rising ? atZero : atOne, high = rising ? atOne : atZero;
  // Texts truncate, so the end values may read a digit short of the true end.
  const double slackLow = 2 * lastDigit(rising ? zeroText : oneText);
  const double slackHigh = 2 * lastDigit(rising ? oneText : zeroText);
  if (!(target >= low - slackLow) || !(target <= high + slackHigh)) {
    const std::string unit = trim(plugin.parameterLabel(index));
    throw CliError(what + " is out of range; " + trim(plugin.parameterName(index)) + " goes from " + zeroText + " to " +
                   oneText + " " + unit);
  }

  float lo = 0.0f, hi = 1.0f;
  for (int step = 0; step < 200; ++step) {
    const float mid = lo + (hi - lo) * 0.5f;
    if (mid <= lo || mid >= hi) break;
    const double shown = shownAt(plugin, index, mid);
    if (rising ? shown < target : shown > target)
      lo = mid;
    else
      hi = mid;
  }
  // The texts are truncated and may step unevenly, so look at the floats around the meeting point.
  float best = hi;
  double bestDistance = INFINITY;
  float candidate = lo;
  for (int k = 0; k < 4; ++k) candidate = std::nextafter(candidate, -1.0f);
  if (candidate < 0.0f) candidate = 0.0f;
  for (int k = 0; k < 10 && candidate <= 1.0f; ++k) {
    const double d = distance(shownAt(plugin, index, candidate), target);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
    candidate = std::nextafter(candidate, 2.0f);
  }
  plugin.setParameter(index, best);
  return best;
}

}  // namespace tavl
