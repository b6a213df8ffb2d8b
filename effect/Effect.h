// The effect without a plug-in format: the 23 current values, the program bank and the engine,
// and the rules that join them when a value changes. A format's adapter builds on it and
// answers its host's requests with it; only the second input's connection is the adapter's.
#pragma once
#include <cstdint>

#include "core/Indicators.h"
#include "core/Parameters.h"
#include "effect/Programs.h"
#include "engine/TrebleEngine.h"

class Effect : protected EngineHost {
 public:
  // `sampleRate`: the rate the quantities are designed at until changeRate says another.
  explicit Effect(float sampleRate = 44100.0f);
  ~Effect() override;
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  // False when the program bank could not be allocated; the effect is then refused.
  bool isUsable() const { return programs != nullptr; }

  // The engine quantity behind a parameter (0 outside 0..22).
  float getEngineValue(int32_t index) const;

  TrebleEngine& getEngine() { return engine; }
  const ProgramRecord* getPrograms() const { return programs; }

 protected:
  // Construction: the factory presets and the engine's tables.
  void loadPresetsAndTables();
  // Any thread, never waiting for another: holds a value to its safe range (safeValue),
  // stores it, writes it back into `program`
  // (StereoMono into every program) and maps it at the stored rate (ParameterChanges says how
  // changes from several threads at once are mapped). False when nothing was stored: an index
  // outside 0..22, no program bank, or the Enhancer switch while the engine runs mono.
  bool storeParameter(int32_t index, float value, int32_t program);
  // Whether storeParameter refuses the parameter now: the Enhancer's switch while the engine
  // runs mono.
  bool refusesParameter(int32_t index) const { return index == kProcessEnh && engine.q.monoSetting >= 0.5f; }
  // Any thread: the rate the quantities are designed at from now on. A new rate that the
  // mapping can design at (designsAtRate) designs every rate-dependent quantity again from the
  // current values, as if each had just been set; any other rate only waits for the next change.
  void changeRate(float sampleRate);
  float storedValue(int32_t index) const { return isParameterIndex(index) ? currentValues[index].load() : 0.0f; }
  // The value the host's text shows, by the row's text rule.
  float textValue(int32_t index) const;

  // Audio thread: one block; the indicator values go to `sink` when there is one.
  void runBlock(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
                IndicatorSink* sink);
  // Clears the running state (at the next block) and darkens the lamps.
  void suspendEngine(IndicatorSink* sink);

  float storedStereoMono() override { return currentValues[kStereoMono]; }
  void storeStereoMono(float value) override;

  ProgramRecord* programs = nullptr;
  // Indexed by parameter; the program record keeps its own field order.
  SharedFloat currentValues[kNumParams];
  TrebleEngine engine;

 private:
  ParameterChanges changes;
  SharedFloat mappingRate;
};
