// The effect behind the LV2 plug-ins: the format-neutral core driven from port values. The
// stereo plug-in runs the engine's stereo path (its second input always counts as connected),
// the mono one its mono path.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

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

  // Hosts connect the audio ports before every block, the others now and then.
  void connect(uint32_t port, void* data) {
    if (port < lv2port::kFirstAudioPort) {
      if (port < (uint32_t)kNumParams)
        connectControl(port, static_cast<const float*>(data));
      else
        connectOutput(port, static_cast<float*>(data));
      return;
    }
    const uint32_t audio = port - lv2port::kFirstAudioPort;
    if (audio < (mono ? 2u : 4u)) *audioSlots[audio] = static_cast<float*>(data);
  }
  void activate() {}  // resume: the running state was cleared by construction or deactivate
  void deactivate() { suspendEngine(this); }
  void run(uint32_t frames);

  // Frames by which the output trails the input, as the VST 2 build reports it.
  int32_t latency() const { return engine.latencyFrames(); }

 private:
  void connectControl(uint32_t port, const float* data);
  void connectOutput(uint32_t port, float* data);
  // Whether any control port holds other bits than those last applied, and the changes made.
  bool controlsChanged();
  void applyControls();

  bool isSecondInputConnected() override { return !mono; }
  void push(unsigned mask, const float* values) override;

  const float sampleRate;
  const bool mono;

  // Control ports as the host connected them; one left unconnected reads its own slot here,
  // which holds the value last applied, so that every port can be read without a test.
  const float* controls[kNumParams];
  float unconnected[kNumParams];
  // Whether the control values lie side by side in port order, worked out again after the
  // host moves one.
  bool layoutKnown = false, contiguous = false;
  // Output ports the host left unconnected write here.
  float unconnectedOutput = 0.0f;
  float* lampPorts[2] = {&unconnectedOutput, &unconnectedOutput};
  float* latencyPort = &unconnectedOutput;
  float* ratePort = &unconnectedOutput;
  // The engine's inputs and outputs, null until connected, and where each audio port goes.
  float* audioIn[2] = {};
  float* audioOut[2] = {};
  float** const audioSlots[4];

  // Each control port's declared range, and the bits of its value when it was last applied.
  lv2port::Range ranges[kNumParams];
  uint32_t appliedBits[kNumParams] = {};
  float lamps[2] = {};
};

inline bool Lv2Effect::controlsChanged() {
  if (!layoutKnown) {
    // Many hosts keep the control values side by side in one array, in port order.
    contiguous = true;
    for (int32_t index = 1; index < kNumParams; ++index) contiguous &= controls[index] == controls[0] + index;
    layoutKnown = true;
  }
  if (contiguous) {
    // All 23 values against the bits last applied, in six overlapping loads of four.
    const float* values = controls[0];
    __m128i differ = _mm_setzero_si128();
    for (int at : {0, 4, 8, 12, 16, kNumParams - 4}) {
      const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + at));
      const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(appliedBits + at));
      differ = _mm_or_si128(differ, _mm_xor_si128(now, was));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xffff;
  }
  uint32_t differ = 0;
  for (int32_t index = 0; index < kNumParams; ++index) {
    uint32_t bits;
    std::memcpy(&bits, controls[index], 4);
    differ |= bits ^ appliedBits[index];
  }
  return differ != 0;
}

inline void Lv2Effect::run(uint32_t frames) {
  // Most blocks change no control, which one test of all the ports finds.
  if (controlsChanged()) applyControls();
  const int32_t n = frames > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)frames;
  if (mono) {
    // The engine's mono path reads the first input and writes both outputs: the mono plug-in
    // gives it its one input and its one output twice.
    audioIn[1] = audioIn[0];
    audioOut[1] = audioOut[0];
  }
  const bool connected = audioIn[0] && audioIn[1] && audioOut[0] && audioOut[1];
  runBlock(audioIn, connected ? audioOut : nullptr, connected ? n : 0, sampleRate, true, this);
  *lampPorts[0] = lamps[0];
  *lampPorts[1] = lamps[1];
  *latencyPort = (float)latency();
  *ratePort = sampleRate;
}
