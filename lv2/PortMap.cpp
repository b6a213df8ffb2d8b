// Port values and normalised values, through the engine's mapping and the readouts' rules.
#include "lv2/PortMap.h"

#include <cmath>
#include <cstring>

#include "core/EngineQuantities.h"
#include "core/Units.h"
#include "effect/Programs.h"
#include "engine/ParameterMapping.h"

namespace lv2port {

namespace {

using S = Style;

// The port value that stands for no level at all.
constexpr float kSilent = -60.0f;

}  // namespace

// clang-format off
const PortInfo kPorts[kNumParams] = {
  {"thresh", "Threshold",
   "Hiss Remover: the level of the high band above which the treble passes in full. Set it just above the hiss: "
   "quieter passages are filtered down toward the minimum frequency, louder ones keep their air.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"min_freq", "Minimum frequency",
   "Hiss Remover: the lowest cutoff the filter falls to in quiet passages. Lower removes more hiss, and more of "
   "the treble with it.",
   S::Logarithmic, 0.0f, 1.0f, 0.0f},
  {"speed", "Speed",
   "Hiss Remover: how quickly the cutoff follows the level. Faster keeps attacks bright; slower avoids a "
   "breathing sound on sustained notes.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"noise_atten", "Attenuation",
   "Hiss Remover: how much of the filtered-out treble is kept. The lowest value (-60 dB) removes it completely; "
   "0 dB leaves the signal as it was.",
   S::Continuous, 0.0f, 1.0f, kSilent},
  {"slope", "Transient slope",
   "Transients: the steepness of the attack detector's filter. Higher values listen to brighter attacks and let "
   "the added attack ring longer.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"tran_damp", "High damping",
   "Transients: how much the added attacks are smoothed. Higher values make them rounder and less clicky.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"boost", "Boost ratio",
   "Transients: the expansion ratio of the attack emphasis. Higher ratios add more to the strongest attacks "
   "than to the weak ones.",
   S::Logarithmic, 0.0f, 1.0f, 0.0f},
  {"transients", "Transients",
   "Transients: how much emphasised attack is added to the signal. The lowest value (-60 dB) adds none.",
   S::Continuous, 0.0f, 1.0f, kSilent},
  {"enh_slope", "Enhancer slope",
   "Enhancer: the treble tilt of the share that is widened. Higher values widen only the top of the spectrum.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"enhance_s", "Enhance",
   "Enhancer: how much the side part of that share is raised, for a wider, airier image. 0 % leaves the image "
   "as it is.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"freq", "Harmonics frequency",
   "Harmonics: the centre of the band that is bent into new overtones.",
   S::Logarithmic, 0.0f, 1.0f, 0.0f},
  {"q", "Harmonics Q",
   "Harmonics: the width of that band. A higher Q takes a narrower band and gives a more focused colour.",
   S::Logarithmic, 0.0f, 1.0f, 0.0f},
  {"drive", "Drive",
   "Harmonics: how hard the band is driven into the asymmetric shaper. More drive gives stronger, denser "
   "overtones.",
   S::Continuous, 0.0f, 1.16f, 0.0f},
  {"first_out", "First out",
   "Harmonics: where the added overtones begin, from an octave below the band frequency (0 %) to two and a half "
   "times it (100 %). Lower values add warmth, higher ones only sparkle.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"harmonics", "Harmonics",
   "Harmonics: how much of the new overtones is added. The lowest value (-60 dB) adds none.",
   S::Continuous, 0.0f, 1.0f, kSilent},
  {"saturation", "Saturation",
   "Output: a soft saturation curve that rounds off peaks instead of letting them pass.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"output", "Output",
   "Output: the level of the processed signal.",
   S::Continuous, 0.0f, 1.0f, 0.0f},
  {"process", "Process",
   "The master switch: off passes the input through untouched.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"process_harm", "Process harmonics",
   "Switches the Harmonics section on.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"process_enh", "Process enhancer",
   "Switches the Enhancer on. The mono path has no Enhancer.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"process_tran", "Process transients",
   "Switches the Transients section on.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"process_hiss", "Process hiss remover",
   "Switches the Hiss Remover on. While it runs, the output is 255 frames late, which the plug-in reports as "
   "its latency.",
   S::Toggle, 0.0f, 1.0f, 0.0f},
  {"stereo_mono", "Stereo/mono",
   "Stereo or mono processing. Auto decides at the first block: stereo when the second input is connected. "
   "Mono leaves the Enhancer out.",
   S::Choice, -1.0f, 1.0f, 0.0f},
};
// clang-format on

namespace {

// The readouts' frequencies are the engine's at this rate, where no frequency of a declared
// range is limited yet.
constexpr float kUnitRate = 44100.0f;

// Decimal places a value needs to be written back as itself (at most 9).
int decimalPlaces(float value) {
  // The scale is a double, in which every power of ten used here is exact; only the quotient is
  // narrowed to float for the comparison. For 0.25, zero places give 0 and one place gives 0.3,
  // but two places give 25 / 100, so the result is 2.
  double scale = 1.0;
  for (int places = 0; places < 9; ++places, scale *= 10.0)
    if ((float)(std::round((double)value * scale) / scale) == value) return places;
  return 9;
}

// Moves to the adjacent representable float, so the walks in toNormalised skip no normalised
// value.
float stepUp(float v) { return std::nextafter(v, INFINITY); }
float stepDown(float v) { return std::nextafter(v, -INFINITY); }

}  // namespace

// Follows the chain from normalised value to engine quantity to readout value to port unit.
// toNormalised inverts this function by searching it, so both directions stay in step when the
// mapping changes.
float toPort(int32_t index, float normalised) {
  if (!isParameterIndex(index)) return 0.0f;
  const PortInfo& port = kPorts[index];
  // Switches and the stereo/mono choice use the same numbers on both sides and bypass the engine
  // mapping.
  if (port.style == Style::Toggle || port.style == Style::Choice) return normalised;
  EngineQuantities q;
  mapParameter(q, index, normalised, kUnitRate);
  const ParameterInfo& row = kParameterTable[index];
  const float shown = readoutValueOf(index, row.readoutOnChange, engineValueOf(index, q, normalised), normalised);
  const float value = unitValue(index, shown);
  // A silentLevel of 0 marks a port without a silent value. The negated comparison also catches
  // negative infinity and NaN, so a level that has no finite decibel value still reaches the host
  // as -60.
  return port.silentLevel != 0.0f && !(value > port.silentLevel) ? port.silentLevel : value;
}

// The bounds go through toPort instead of being written as constants, so each is exactly a value
// that toPort yields, which the end tests in toNormalised compare against. The initial value comes
// from the first factory preset.
Range declaredRange(int32_t index) {
  if (!isParameterIndex(index)) return {0.0f, 0.0f, 0.0f};
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  const PortInfo& port = kPorts[index];
  return {toPort(index, port.lowest), toPort(index, port.highest), toPort(index, bank[0].get(index))};
}

// NaN fails every ordered comparison and would pass through the clamp below unchanged, so it is
// replaced first.
float limitToRange(float value, const Range& range) {
  if (value != value) return range.initial;
  return value < range.minimum ? range.minimum : value > range.maximum ? range.maximum : value;
}

float toNormalised(int32_t index, float value) {
  if (!isParameterIndex(index)) return 0.0f;
  const PortInfo& port = kPorts[index];
  switch (port.style) {
    // Anything above zero switches on, so 0.2 is on while 0 and negative values are off.
    case Style::Toggle: return value > 0.0f ? 1.0f : 0.0f;
    // Rounds to the nearest of the three settings: -0.7 gives -1, -0.5 and 0.4 give 0, and 0.5
    // gives 1.
    case Style::Choice: return value < -0.5f ? -1.0f : value < 0.5f ? 0.0f : 1.0f;
    default: break;
  }
  if (value != value) return port.lowest;
  // At or below the silent value the answer is the bottom of the normalised range, so -60 comes
  // back as exactly 0 without a search.
  if (port.silentLevel != 0.0f && !(value > port.silentLevel)) return port.lowest;

  // The ends of the range, where a run of normalised values can be too long to walk.
  if (!(value > toPort(index, port.lowest))) return port.lowest;
  // Past this point the value lies strictly between the port values of the two ends, so the search
  // has something on either side of it.
  if (!(value < toPort(index, port.highest))) return port.highest;

  // The port value rises with the normalised value. Find the lowest normalised value near the
  // estimate whose port value reaches `value`.
  constexpr int kReach = 32;
  // The estimate only has to land within kReach floats of the answer, and is clamped to the port's
  // normalised range before use. The bound keeps the cost fixed, since every step runs the whole
  // mapping through toPort.
  const double estimate = normalisedForUnit(index, value);
  float v = estimate >= (double)port.highest ? port.highest
            : estimate > (double)port.lowest ? (float)estimate : port.lowest;
  float at = toPort(index, v);
  if (at < value) {
    // Starting too low, this climbs and stops at the first float whose port value reaches the
    // target, which is therefore the lowest one.
    for (int k = 0; k < kReach && v < port.highest && at < value; ++k) at = toPort(index, v = stepUp(v));
  } else {
    // Starting at or above the target, this descends for as long as the next float down still
    // reaches it. The neighbour is tested before v moves, so v never drops below the target.
    for (int k = 0; k < kReach && v > port.lowest; ++k) {
      const float below = stepDown(v);
      const float there = toPort(index, below);
      if (there < value) break;
      v = below;
      at = there;
    }
  }
  if (at == value) {
    // Of the run of normalised values that give it, the shortest decimal.
    float best = v;
    // Neighbouring floats often share one port value. If 0.29999998 and 0.3 both give it, the
    // first needs eight decimal places and the second one, so 0.3 is returned.
    int fewest = decimalPlaces(v);
    for (int k = 0; k < kReach && v < port.highest; ++k) {
      v = stepUp(v);
      if (toPort(index, v) != value) break;
      const int places = decimalPlaces(v);
      // The strict comparison keeps the lower candidate on a tie.
      if (places < fewest) best = v, fewest = places;
    }
    return best;
  }
  // None gives it: v's port value lies above it, the one below's beneath.
  if (value < 0.0f && v > port.lowest && at > value) return stepDown(v);
  // A positive target keeps v, whose port value lies just above it, while a negative one takes the
  // float below, so both land on the side away from zero. If v gives -12.4999 for a target of
  // -12.5, its lower neighbour is returned.
  return v;
}

}  // namespace lv2port
