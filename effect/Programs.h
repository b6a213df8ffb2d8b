// The program record and the factory presets.
#pragma once
#include "core/Parameters.h"
#include "core/SharedValue.h"

// 23 normalised values in the record's own field order, then a 24-character name.
struct ProgramRecord {
  SharedFloat fields[kNumParams];
  char name[24];

  ProgramRecord();  // the Init defaults and the name "Init"
  float get(int32_t index) const { return fields[kParameterTable[index].recordPosition]; }
  void set(int32_t index, float value) { fields[kParameterTable[index].recordPosition] = value; }
  void copyFrom(const ProgramRecord& other);
};
static_assert(sizeof(ProgramRecord) == kNumParams * 4 + 24, "program record layout");

constexpr int kNumFactoryPresets = 11;

// Writes the factory presets into slots 0 to 10.
void loadFactoryPresets(ProgramRecord* programs);
