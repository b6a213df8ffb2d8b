// The format-neutral effect: parameter store and write-back, mapping, blocks and suspend.
#include "TrebleCore.h"

#include <new>

// A failed allocation leaves the bank null instead of throwing; storeParameter and runBlock test
// for that.
TrebleCore::TrebleCore() { programs = new (std::nothrow) ProgramRecord[kNumPrograms]; }

TrebleCore::~TrebleCore() {
  delete[] programs;
  programs = nullptr;
}

// Needs a bank: TrebleEnhancer's constructor checks for one first, then calls applyProgram(0),
// which reads record 0.
void TrebleCore::loadPresetsAndTables() {
  loadFactoryPresets(programs);
  engine.buildTables();
}

bool TrebleCore::storeParameter(int32_t index, float value, int32_t program, float sampleRate, bool onlyWriter) {
  if (!isParameterIndex(index) || !programs) return false;
  // Refused before anything is stored. kProgramApplyOrder puts kProcessEnh before kStereoMono, so
  // a program change meets the mono setting still in force.
  if (index == kProcessEnh && engine.q.monoSetting >= 0.5f) return false;
  if (index == kStereoMono) {
    storeStereoMono(value);
  } else {
    programs[program].set(index, value);
    currentValues[index] = value;
  }
  if (onlyWriter)
    mapParameterAlone(engine.q, index, value, sampleRate);
  else
    mapParameter(engine.q, index, value, sampleRate);
  if (index == kProcessHiss) engine.requestDelayClear();
  return true;
}

float TrebleCore::getEngineValue(int32_t index) const {
  return isParameterIndex(index) ? engineValueOf(index, engine.q, currentValues[index]) : 0.0f;
}

float TrebleCore::textValue(int32_t index) const { return textValueOf(index, engine.q, currentValues[index]); }

void TrebleCore::storeStereoMono(float value) {
  // Every record gets the value, so applying another program brings back the same setting.
  for (int p = 0; p < kNumPrograms; ++p) programs[p].set(kStereoMono, value);
  currentValues[kStereoMono] = value;
}

void TrebleCore::runBlock(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                          IndicatorSink* sink) {
  // Without a bank the outputs stay unwritten.
  if (!programs) return;
  engine.process(inputs, outputs, frames, sampleRate, replacing, *this, sink);
}

void TrebleCore::suspendEngine(IndicatorSink* sink) {
  engine.suspend();
  if (sink) {
    const float dark[5] = {};
    // Bit n of the mask selects values[n], so only the two lamps go to zero.
    sink->push(1u << IndicatorSink::kOverEnhancedLamp | 1u << IndicatorSink::kPeakOverLamp, dark);
  }
}
