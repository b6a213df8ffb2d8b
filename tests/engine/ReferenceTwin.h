// The reference per-frame engine beside an effect in process, fed the effect's quantities
// after every change: the tests' and the benchmark's way to run both on the same settings.
#pragma once

#include "tests/engine/EffectRig.h"
#include "tests/engine/ReferenceEngine.h"

namespace testing_support {

inline void copyQuantities(EngineQuantities& to, const EngineQuantities& from) {
  for (auto member : {&EngineQuantities::threshold, &EngineQuantities::minFreq, &EngineQuantities::minCoef,
                      &EngineQuantities::openSpeed, &EngineQuantities::closeSpeed, &EngineQuantities::noiseAtten,
                      &EngineQuantities::slopeMix, &EngineQuantities::tranRelease, &EngineQuantities::tranDampCoef,
                      &EngineQuantities::boostExponent, &EngineQuantities::transientAmount,
                      &EngineQuantities::enhSlope, &EngineQuantities::midGain, &EngineQuantities::sideGain,
                      &EngineQuantities::harmonicFreq, &EngineQuantities::firstOutFreq, &EngineQuantities::harmonicQ,
                      &EngineQuantities::driveCurve, &EngineQuantities::driveGain,
                      &EngineQuantities::harmonicAmount, &EngineQuantities::firstOut, &EngineQuantities::saturationOn,
                      &EngineQuantities::outputGain, &EngineQuantities::monoSetting})
    to.*member = (from.*member).load();
  for (auto member : {&EngineQuantities::slopeSecondOrder, &EngineQuantities::processOn,
                      &EngineQuantities::harmonicsOn, &EngineQuantities::enhancerOn, &EngineQuantities::transientsOn,
                      &EngineQuantities::hissOn})
    to.*member = (from.*member).load();
  for (int i = 0; i < 5; ++i) to.switchValues[i] = from.switchValues[i].load();
  to.bandPass.write(from.bandPass.current());
  to.highPass.write(from.highPass.current());
}
// A new quantity must be added to copyQuantities above.
// (The change counter is no quantity: the reference reads every quantity every block.)
static_assert(sizeof(EngineQuantities) == 35 * 4 + 4 + 2 * sizeof(SharedCoefs), "copyQuantities");

// The reference engine, fed the effect's quantities after every change.
class ReferenceTwin : public EngineHost {
 public:
  ReferenceTwin(EffectRig& effectRig, bool secondInputConnected)
      : rig(effectRig), connected(secondInputConnected) {
    engine.buildTables();
    engine.setIndicatorDelay((rig.engine().historyWriteIndex() - rig.engine().historyReadIndex()) & 255);
    engine.suspend();
    sync();
  }
  void sync() {
    copyQuantities(engine.q, rig.engine().q);
    stored = rig.effect().getParameter(kStereoMono);
  }
  void process(float** in, float** out, int32_t n, bool replacing) {
    engine.process(in, out, n, rig.effect().getSampleRate(), replacing, *this, nullptr);
  }
  reference::ReferenceEngine engine;

 private:
  bool isSecondInputConnected() override { return connected; }
  float storedStereoMono() override { return stored; }
  void storeStereoMono(float value) override { stored = value; }
  EffectRig& rig;
  bool connected;
  float stored = -1.0f;
};

}  // namespace testing_support
