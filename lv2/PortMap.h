// How each parameter appears as an LV2 control port, and the way between a port value and the
// normalised value the engine takes.
//
// A port carries the value in the unit the editor's readout shows (core/Units.h): dB, Hz,
// dB/oct, %, Q, the 1:x ratio, the switches as toggles and StereoMono as Auto/Stereo/Mono. The
// port value of a normalised value comes from the engine's own mapping and the readout's rule;
// the way back starts from the inverse of both and settles on a normalised value whose port
// value is the one given, found with the same mapping, so nothing is worked out twice.
#pragma once
#include <cstdint>

#include "core/Parameters.h"

namespace lv2port {

enum class Style { Continuous, Logarithmic, Toggle, Choice };

struct PortInfo {
  const char* symbol;
  const char* name;
  const char* comment;  // what it does to the sound
  Style style;
  // The normalised values at the ends of the declared range.
  float lowest, highest;
  // For a level that falls to nothing at the lowest normalised value: the port value that
  // stands for nothing (-infinity dB), the lowest of its range. 0 for every other port.
  float silentLevel;
};

extern const PortInfo kPorts[kNumParams];

// The declared range and default of a control port. Worked out through the mapping: not for
// the audio thread, which keeps them from construction.
struct Range {
  float minimum, maximum, initial;
};
Range declaredRange(int32_t index);

// The port value for a normalised value.
float toPort(int32_t index, float normalised);
// A port value limited to its declared range; NaN, which has no place in it, as the default.
float limitToRange(float value, const Range& range);
// The normalised value for a port value within the declared range. Of the neighbouring
// normalised values whose port value it is, the one with the fewest decimal places (so a
// factory preset's value, written as a short decimal, comes back as itself); when none gives
// it exactly, the nearest whose port value lies beyond it, away from zero, so that a readout,
// which truncates toward zero, shows it. A toggle is on above 0; StereoMono takes the nearest
// of -1, 0 and 1.
float toNormalised(int32_t index, float value);

// Control port indices: the parameters first (port index = parameter index), then the two
// lamps, the latency and the sample rate (for the UI's readouts), then audio.
constexpr uint32_t kOverEnhancedPort = kNumParams;
constexpr uint32_t kPeakOverPort = kNumParams + 1;
constexpr uint32_t kLatencyPort = kNumParams + 2;
constexpr uint32_t kSampleRatePort = kNumParams + 3;
constexpr uint32_t kFirstAudioPort = kNumParams + 4;

}  // namespace lv2port
