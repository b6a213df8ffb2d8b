// The parameter table: for each of the 23 parameters everything the effect, the mapping, the
// host texts and the editor need to know about it. The switches elsewhere read this table
// instead of repeating it.
#pragma once
#include <cstddef>
#include <cstdint>

struct EngineQuantities;

enum ParameterIndex : int32_t {
  kThresh = 0,
  kMinFreq,
  kSpeed,
  kNoiseAtten,
  kSlope,
  kTranDamp,
  kBoost,
  kTransients,
  kEnhSlope,
  kEnhanceS,
  kFreq,
  kQ,
  kDrive,
  kFirstOut,
  kHarmonics,
  kSaturation,
  kOutput,
  kProcess,
  kProcessHarm,
  kProcessEnh,
  kProcessTran,
  kProcessHiss,
  kStereoMono,
  kNumParams
};

constexpr int32_t kNumPrograms = 32;

// How a parameter's host value text is made from its text value: the eight-character number
// text or the decibel text.
enum class TextRule { Number, Decibel };

// The control that shows a parameter in the editor.
enum class ControlKind { Slider, Knob, Button };

// How a switch reads its normalised value: by its integer part, so that only 1.0 switches on
// and 0.99 is off, or rounded, so that it is on from 0.5. The engine and the switch's button
// both go by it (switchState below).
enum class SwitchRule { NotASwitch, IntegerPart, Rounded };

// The text a readout below the control shows (none for the buttons).
enum class Readout { None, Decibel, Hertz, Number, Percent, Slope };

// Where a readout's value comes from: the parameter's normalised value or its engine quantity
// (each times the row's readoutScale).
enum class ReadoutSource { Normalised, Engine };

// A value derived from the engine quantities and the parameter's own normalised value v.
using QuantityReader = float (*)(const EngineQuantities& q, float v);

struct ParameterInfo {
  const char* hostName;
  const char* hostLabel;
  float initDefault;
  int recordPosition;  // 0-based field of the program record
  // The engine quantity behind the parameter, as getEngineValue returns it.
  QuantityReader engineValue;
  // The host's value text: its rule and the value it is made from.
  TextRule textRule;
  QuantityReader textValue;
  // The editor's control, its readout, and the readout's value right after the window opens
  // and after every later change.
  ControlKind control;
  Readout readout;
  ReadoutSource readoutAtOpen, readoutOnChange;
  float readoutScale;
  SwitchRule switchRule;
};

extern const ParameterInfo kParameterTable[kNumParams];

// The order in which a program's values are applied.
extern const int32_t kProgramApplyOrder[kNumParams];

inline bool isParameterIndex(int32_t index) { return index >= 0 && index < kNumParams; }

// The table's answers for one parameter, with the engine quantities and the normalised value.
float engineValueOf(int32_t index, const EngineQuantities& q, float v);
float textValueOf(int32_t index, const EngineQuantities& q, float v);
float readoutValueOf(int32_t index, ReadoutSource source, float engineValue, float v);

// The integer a switch's value stands for by the row's switch rule; 0 is off, anything else
// on. 0 for a parameter that is not a switch.
int32_t switchState(int32_t index, float value);
