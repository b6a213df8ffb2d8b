// Port changes become parameter changes at the start of the block that sees them, in the order
// a program applies its values; the engine then runs the block in place of the host's
// buffers, and the lamps and the latency go to their output ports.
#include "lv2/Lv2Effect.h"

#include <cmath>
#include <cstring>


namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

bool Lv2Effect::servesRate(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate <= 768000.0; }

Lv2Effect::Lv2Effect(float rate, bool monoPlugin) : sampleRate(rate), mono(monoPlugin) {
  if (!Effect::isUsable()) return;
  // A host that reports no output latency: the lamps trail the audio by one block.
  engine.setIndicatorDelay(1);
  loadPresetsAndTables();
  // The program it starts with, as the VST 2 build does: the first factory preset. Every
  // change arrives here or in run, so the values have no other writer.
  const ProgramRecord start = programs[0];
  for (int32_t index : kProgramApplyOrder) {
    const float v = start.get(index);
    storeParameter(index, index == kStereoMono && mono ? 1.0f : v, 0, sampleRate, true);
    ranges[index] = lv2port::declaredRange(index);
    appliedBits[index] = bitsOf(ranges[index].initial);
  }
  suspendEngine(nullptr);
}

void Lv2Effect::connect(uint32_t port, void* data) {
  if (port < (uint32_t)kNumParams) {
    controls[port] = static_cast<const float*>(data);
  } else if (port == lv2port::kOverEnhancedPort || port == lv2port::kPeakOverPort) {
    lampPorts[port - lv2port::kOverEnhancedPort] = static_cast<float*>(data);
  } else if (port == lv2port::kLatencyPort) {
    latencyPort = static_cast<float*>(data);
  } else {
    const uint32_t audio = port - lv2port::kFirstAudioPort;
    const uint32_t channels = mono ? 1 : 2;
    if (audio < channels)
      audioIn[audio] = static_cast<const float*>(data);
    else if (audio < 2 * channels)
      audioOut[audio - channels] = static_cast<float*>(data);
  }
}

void Lv2Effect::applyControls() {
  for (int32_t index : kProgramApplyOrder) {
    if (!controls[index]) continue;
    const float value = *controls[index];
    const uint32_t bits = bitsOf(value);
    if (bits == appliedBits[index]) continue;
    appliedBits[index] = bits;
    // The mono plug-in has no second input to run a stereo path on.
    if (index == kStereoMono && mono) continue;
    // A value outside the declared range counts as its nearest end, NaN as the default.
    storeParameter(index, lv2port::toNormalised(index, lv2port::limitToRange(value, ranges[index])), 0, sampleRate,
                   true);
  }
}

void Lv2Effect::push(unsigned mask, const float* values) {
  if (mask & (1u << kOverEnhancedLamp)) lamps[0] = values[kOverEnhancedLamp];
  if (mask & (1u << kPeakOverLamp)) lamps[1] = values[kPeakOverLamp];
}

void Lv2Effect::run(uint32_t frames) {
  applyControls();
  const int32_t n = frames > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)frames;
  // The engine's mono path reads the first input and writes both outputs: the mono plug-in
  // gives it its one output twice.
  const float* in[2] = {audioIn[0], mono ? audioIn[0] : audioIn[1]};
  float* out[2] = {audioOut[0], mono ? audioOut[0] : audioOut[1]};
  const bool connected = in[0] && in[1] && out[0] && out[1];
  runBlock(const_cast<float**>(in), connected ? out : nullptr, connected ? n : 0, sampleRate, true, this);
  if (lampPorts[0]) *lampPorts[0] = lamps[0];
  if (lampPorts[1]) *lampPorts[1] = lamps[1];
  if (latencyPort) *latencyPort = (float)latency();
}
