// The parameter table: indices, host names and labels, the program record's field order and
// the Init defaults. Host queries, programs, the engine and the editor all read it.
#pragma once
#include <cstddef>
#include <cstdint>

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

// How a parameter's host value text is made from its engine quantity.
enum class TextRule { Number, Decibel };

struct ParameterInfo {
  const char* hostName;
  const char* hostLabel;
  float initDefault;
  int recordPosition;  // 0-based field of the program record
};

extern const ParameterInfo kParameterTable[kNumParams];

// The order in which a program's values are applied.
extern const int32_t kProgramApplyOrder[kNumParams];

inline bool isParameterIndex(int32_t index) { return index >= 0 && index < kNumParams; }
