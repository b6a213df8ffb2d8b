// How each parameter appears as an LV2 control port, and the mapping between its port value
// and the normalised value the engine takes.
//
// A port carries either the normalised value itself, or the engine quantity that the mapping
// makes from it (a frequency in Hz, a Q, a linear level, a ratio) when that quantity alone
// decides the sound. A quantity port is mapped back by searching the normalised value whose
// quantity is the port value, bit for bit, so every normalised value renders the same through
// its quantity. Levels are linear rather than in dB: a dB figure held in a float has too few
// values to stand for every level the normalised value can give, and so do dB/oct scales of
// the normalised value; those parameters show the normalised value.
#pragma once
#include <cstdint>

#include "core/Parameters.h"

namespace lv2port {

enum class Kind {
  Normalised,  // port value = normalised value
  Quantity,    // port value = quantity(normalised value)
};

enum class Unit { None, Hertz, Coefficient, Q, Ratio };

enum class Style { Continuous, Logarithmic, Toggle, Choice };

struct PortInfo {
  const char* symbol;
  Kind kind;
  Unit unit;
  Style style;
  // The normalised values the declared range is made from (the range is their quantities).
  float lowest, highest;
  // The search domain of a quantity port's inverse: normalised values beyond the range, for
  // port values beyond it, as far as the quantity keeps rising.
  float domainLow, domainHigh;
};

extern const PortInfo kPorts[kNumParams];

// The port value for a normalised value.
float toPort(int32_t index, float normalised);
// A normalised value whose port value is `value`; when none gives it exactly, the one whose
// port value is nearest. NaN stays NaN; values beyond the domain go to its ends.
float toNormalised(int32_t index, float value);

// The declared range, for the description.
inline float portMinimum(int32_t index) { return toPort(index, kPorts[index].lowest); }
inline float portMaximum(int32_t index) { return toPort(index, kPorts[index].highest); }

// Control port indices: the parameters first (port index = parameter index), then the two
// lamps and the latency, then audio.
constexpr uint32_t kOverEnhancedPort = kNumParams;
constexpr uint32_t kPeakOverPort = kNumParams + 1;
constexpr uint32_t kLatencyPort = kNumParams + 2;
constexpr uint32_t kFirstAudioPort = kNumParams + 3;

}  // namespace lv2port
