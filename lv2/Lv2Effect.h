// The effect behind the LV2 plug-ins: the format-neutral core driven from port values. The
// stereo plug-in runs the engine's stereo path (its second input always counts as connected),
// the mono one its mono path.
#pragma once
#include <cstdint>

#include "core/Parameters.h"
#include "lv2/PortMap.h"
#include "effect/Effect.h"

class Lv2Effect : private Effect, private IndicatorSink {
 public:
  // The rates the engine serves; instantiate refuses any other.
  static bool servesRate(double rate);

  Lv2Effect(float sampleRate, bool mono);
  // False when the core could not be allocated.
  bool isUsable() const { return Effect::isUsable(); }

  void connect(uint32_t port, void* data);
  void activate() {}  // resume: the running state was cleared by construction or deactivate
  void deactivate() { suspendEngine(this); }
  void run(uint32_t frames);

  // Frames by which the output trails the input, as the VST 2 build reports it.
  int32_t latency() const { return engine.latencyFrames(); }

 private:
  void applyControls();

  bool isSecondInputConnected() override { return !mono; }
  void push(unsigned mask, const float* values) override;

  const float sampleRate;
  const bool mono;

  // Ports as the host connected them (null until it does).
  const float* controls[kNumParams] = {};
  float* lampPorts[2] = {};
  float* latencyPort = nullptr;
  const float* audioIn[2] = {};
  float* audioOut[2] = {};

  // Each control port's declared range, and the bits of its value when it was last applied.
  lv2port::Range ranges[kNumParams];
  uint32_t appliedBits[kNumParams] = {};
  float lamps[2] = {};
};
