// The format-neutral effect: parameter store and write-back, mapping, blocks and suspend.
#include "effect/Effect.h"

#include <cstring>
#include <new>

// Joins the program bank, the current values and the engine. A stored value goes to both stores,
// its bit is marked, and mapPending turns marked values into engine quantities; runBlock maps what
// is still pending before it processes. The bank's allocation can fail and leave programs null, so
// loadPresetsAndTables needs isUsable to hold first.
Effect::Effect(float sampleRate) : mappingRate(sampleRate) {
  programs = new (std::nothrow) ProgramRecord[kNumPrograms];
}

Effect::~Effect() {
  delete[] programs;
  programs = nullptr;
}

void Effect::loadPresetsAndTables() {
  loadFactoryPresets(programs);
  engine.buildTables();
}

bool Effect::storeParameter(int32_t index, float value, int32_t program) {
  if (!isParameterIndex(index) || !programs) return false;
  if (refusesParameter(index)) return false;
  value = safeValue(index, value);
  if (index == kStereoMono) {
    storeStereoMono(value);
  } else {
    programs[program].set(index, value);
    currentValues[index] = value;
  }
  // Marked only after the value is stored, so whichever thread takes the bit maps the new value.
  changes.mark(1u << index);
  changes.mapPending(engine.q, currentValues, mappingRate);
  // mapParameter leaves the lookahead ring alone, so the clear is requested here, whether the
  // switch goes on or off.
  if (index == kProcessHiss) engine.requestDelayClear();
  return true;
}

void Effect::changeRate(float sampleRate) {
  const float before = mappingRate;
  mappingRate = sampleRate;
  // Compares the rates' bits: 44100 to 48000 redesigns, 48000 again does not. mappingRate is
  // already updated either way.
  if (!designsAtRate(sampleRate) || std::memcmp(&before, &sampleRate, sizeof(float)) == 0) return;
  changes.mark(kRateDependentIndices);
  changes.mapPending(engine.q, currentValues, mappingRate);
}

float Effect::getEngineValue(int32_t index) const {
  return isParameterIndex(index) ? engineValueOf(index, engine.q, currentValues[index]) : 0.0f;
}

float Effect::textValue(int32_t index) const { return textValueOf(index, engine.q, currentValues[index]); }

void Effect::storeStereoMono(float value) {
  // Each program holds the same value, so the choice does not depend on the program.
  for (int p = 0; p < kNumPrograms; ++p) programs[p].set(kStereoMono, value);
  currentValues[kStereoMono] = value;
}

void Effect::runBlock(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                      IndicatorSink* sink) {
  if (!programs) return;
  // Changes that another thread left pending (ParameterChanges) are mapped before the block.
  if (changes.hasPending()) changes.mapPending(engine.q, currentValues, mappingRate);
  engine.process(inputs, outputs, frames, sampleRate, replacing, *this, sink);
}

void Effect::suspendEngine(IndicatorSink* sink) {
  engine.suspend();
  if (sink) {
    const float dark[5] = {};
    sink->push(1u << IndicatorSink::kOverEnhancedLamp | 1u << IndicatorSink::kPeakOverLamp, dark);
  }
}
