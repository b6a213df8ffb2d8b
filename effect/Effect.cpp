// The format-neutral effect: parameter store and write-back, mapping, blocks and suspend.
#include "effect/Effect.h"

#include <new>

Effect::Effect() { programs = new (std::nothrow) ProgramRecord[kNumPrograms]; }

Effect::~Effect() {
  delete[] programs;
  programs = nullptr;
}

void Effect::loadPresetsAndTables() {
  loadFactoryPresets(programs);
  engine.buildTables();
}

bool Effect::storeParameter(int32_t index, float value, int32_t program, float sampleRate, bool onlyWriter) {
  if (!isParameterIndex(index) || !programs) return false;
  if (refusesParameter(index)) return false;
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

float Effect::getEngineValue(int32_t index) const {
  return isParameterIndex(index) ? engineValueOf(index, engine.q, currentValues[index]) : 0.0f;
}

float Effect::textValue(int32_t index) const { return textValueOf(index, engine.q, currentValues[index]); }

void Effect::storeStereoMono(float value) {
  for (int p = 0; p < kNumPrograms; ++p) programs[p].set(kStereoMono, value);
  currentValues[kStereoMono] = value;
}

void Effect::runBlock(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                          IndicatorSink* sink) {
  if (!programs) return;
  engine.process(inputs, outputs, frames, sampleRate, replacing, *this, sink);
}

void Effect::suspendEngine(IndicatorSink* sink) {
  engine.suspend();
  if (sink) {
    const float dark[5] = {};
    sink->push(1u << IndicatorSink::kOverEnhancedLamp | 1u << IndicatorSink::kPeakOverLamp, dark);
  }
}
