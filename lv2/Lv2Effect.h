// The effect behind the LV2 plug-ins: the engine driven from port values. The stereo plug-in
// runs the engine's stereo path (its second input always counts as connected), the mono one
// its mono path.
#pragma once
#include <cstdint>

#include "Parameters.h"
#include "PortMap.h"
#include "TrebleEngine.h"

class Lv2Effect : private EngineHost, private IndicatorSink {
 public:
  // The rates the engine serves; instantiate refuses any other.
  static bool servesRate(double rate);

  Lv2Effect(float sampleRate, bool mono);

  void connect(uint32_t port, void* data);
  void activate() {}  // resume: the running state was cleared by construction or deactivate
  void deactivate() { engine.suspend(); }
  void run(uint32_t frames);

  bool isMono() const { return mono; }
  // The normalised value last applied, by parameter index.
  float normalisedValue(int32_t index) const { return currentValues[index]; }
  // Frames by which the output trails the input, as the VST 2 build reports it.
  int32_t latency() const { return engine.latencyFrames(); }

 private:
  void setParameter(int32_t index, float value);
  void applyControls();

  bool isSecondInputConnected() override { return !mono; }
  float storedStereoMono() override { return currentValues[kStereoMono]; }
  void storeStereoMono(float value) override { currentValues[kStereoMono] = value; }
  void push(unsigned mask, const float* values) override;

  const float sampleRate;
  const bool mono;
  TrebleEngine engine;
  float currentValues[kNumParams] = {};

  // Ports as the host connected them (null until it does).
  const float* controls[kNumParams] = {};
  float* lampPorts[2] = {};
  float* latencyPort = nullptr;
  const float* audioIn[2] = {};
  float* audioOut[2] = {};

  // The bits of each control port's value when it was last applied.
  uint32_t appliedBits[kNumParams] = {};
  float lamps[2] = {};
};
