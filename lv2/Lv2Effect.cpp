// Port changes become parameter changes at the start of the block that sees them, in the order
// a program applies its values; the engine then runs the block in place of the host's
// buffers, and the lamps and the latency go to their output ports.
#include "lv2/Lv2Effect.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include <emmintrin.h>

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

bool Lv2Effect::servesRate(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate <= 768000.0; }

Lv2Effect::Lv2Effect(float rate, bool monoPlugin)
    : Effect(rate),
      sampleRate(rate),
      mono(monoPlugin),
      audioSlots{&audioIn[0], monoPlugin ? &audioOut[0] : &audioIn[1], &audioOut[0], &audioOut[1]} {
  // Only the lamps have output ports; the UI draws the buttons from their own port values.
  shown = 1u << kOverEnhancedLamp | 1u << kPeakOverLamp;
  for (int32_t index = 0; index < kNumParams; ++index) {
    ranges[index] = lv2port::declaredRange(index);
    appliedBits[index] = bitsOf(ranges[index].initial);
    unconnected[index] = ranges[index].initial;
    controls[index] = &unconnected[index];
  }
  if (!Effect::isUsable()) return;
  // A host that reports no output latency: the lamps trail the audio by one block.
  engine.setIndicatorDelay(1);
  loadPresetsAndTables();
  // The program it starts with, as the VST 2 build does: the first factory preset. Every
  // change arrives here or in run, so the values have no other writer.
  const ProgramRecord start = programs[0];
  for (int32_t index : kProgramApplyOrder) {
    const float v = start.get(index);
    storeParameter(index, index == kStereoMono && mono ? 1.0f : v, 0);
  }
  suspendEngine(nullptr);
}

void Lv2Effect::connectControl(uint32_t port, const float* data) {
  std::memcpy(&unconnected[port], &appliedBits[port], 4);
  const float* control = data ? data : &unconnected[port];
  if (control != controls[port]) {
    controls[port] = control;
    layoutKnown = false;
  }
}

void Lv2Effect::connectOutput(uint32_t port, float* data) {
  float* output = data ? data : &unconnectedOutput;
  if (port == lv2port::kLatencyPort)
    latencyPort = output;
  else if (port == lv2port::kSampleRatePort)
    ratePort = output;
  else if (port == lv2port::kOverEnhancedPort || port == lv2port::kPeakOverPort)
    lampPorts[port - lv2port::kOverEnhancedPort] = output;
}

void Lv2Effect::applyControls() {
  for (int32_t index : kProgramApplyOrder) {
    const float value = *controls[index];
    const uint32_t bits = bitsOf(value);
    if (bits == appliedBits[index]) continue;
    appliedBits[index] = bits;
    // The mono plug-in has no second input to run a stereo path on.
    if (index == kStereoMono && mono) continue;
    // A value outside the declared range counts as its nearest end, NaN as the default.
    storeParameter(index, lv2port::toNormalised(index, lv2port::limitToRange(value, ranges[index])), 0);
  }
}

void Lv2Effect::push(unsigned mask, const float* values) {
  if (mask & (1u << kOverEnhancedLamp)) lamps[0] = values[kOverEnhancedLamp];
  if (mask & (1u << kPeakOverLamp)) lamps[1] = values[kPeakOverLamp];
}

