// Fuzzes the editor's mouse input on its headless frame: presses, drags and releases anywhere
// in and around the window, with idle passes, pictures, host changes and blocks between, and
// the window closed and opened again, at the normal size and at twice it, and the host's scale
// request (any factor) while the window is open. Every change a control reports must name a parameter;
// while the host has set only values in 0..1, every reported value lies in 0..1.
#include <cmath>
#include <memory>
#include <vector>

#include "fuzz/FuzzEffect.h"

namespace {

// One effect for the whole run: building one decodes the editor's background, which would
// cost more than the input's events. Each input starts from the same state: program 0, the
// running state cleared, and a freshly opened window.
vsthost::Plugin& sharedEffect() {
  static std::unique_ptr<vsthost::Plugin> fx = [] {
    auto made = vsthost::Plugin::create(&fuzzing::makeEffect);
    if (!made) fuzzing::finding("the effect refused a normal host");
    made->open();
    made->resume();
    return made;
  }();
  return *fx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vsthost::Plugin* fx = &sharedEffect();
  fx->dispatch(effEditClose);
  fx->setProgram(0);
  fx->suspend();
  bool hostValuesInRange = true;
  bool reportedOutOfRange = false, reportedBadIndex = false;
  fx->onAutomate = [&](VstInt32 index, float value) {
    if (index < 0 || index > 22) reportedBadIndex = true;
    if (!(value >= 0.0f && value <= 1.0f)) reportedOutOfRange = true;
  };
  int scale = in.ConsumeBool() ? 2 : 1;
  if (fx->dispatch(effVendorSpecific, kVstScaleRequestIndex, kVstScaleRequestValue, nullptr, float(scale)) != 1)
    fuzzing::finding("the scale request was refused");
  if (fx->dispatch(effEditOpen) != 1) fuzzing::finding("the editor did not open headless");
  static std::vector<uint32_t> pixels(1244 * 544);
  int pictures = 0, reopens = 0;
  bool windowOpen = true;
  std::vector<float> silence(64, 0.0f), outL(64), outR(64);
  while (in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange<int>(0, 16);
    if (op < 10) {
      TavEditorMouse m;
      m.type = in.ConsumeIntegralInRange<int32_t>(0, op == 9 ? 5 : 2);
      const bool wild = in.ConsumeIntegralInRange<int>(0, 15) == 0;
      // Window systems report positions as 16-bit numbers (X11 and Win32 alike).
      m.x = wild ? in.ConsumeIntegral<int16_t>() : in.ConsumeIntegralInRange<int32_t>(-20, 622 * scale + 20);
      m.y = wild ? in.ConsumeIntegral<int16_t>() : in.ConsumeIntegralInRange<int32_t>(-20, 272 * scale + 20);
      m.buttons = in.ConsumeIntegralInRange<int32_t>(0, 7);
      m.modifiers = in.ConsumeIntegralInRange<int32_t>(0, 7);
      fx->dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &m);
    } else if (op == 10) {
      fx->dispatch(effEditIdle);
    } else if (op == 11) {
      TavEditorPixels picture{pixels.data(), 622 * scale, 272 * scale};
      const bool drawn =
          pictures++ < 1 && fx->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &picture) == 1;
      if (pictures == 1 && windowOpen && !drawn) fuzzing::finding("no picture at the window's size");
    } else if (op == 12) {
      const VstInt32 index = in.ConsumeIntegralInRange<VstInt32>(-1, 23);
      const float value = in.ConsumeBool() ? in.ConsumeProbability<float>() : in.ConsumeFloatingPoint<float>();
      if (index >= 0 && index < 23 && !(value >= 0.0f && value <= 1.0f)) hostValuesInRange = false;
      fx->setParameter(index, value);
    } else if (op == 13) {
      float* ins[2] = {silence.data(), silence.data()};
      float* outs[2] = {outL.data(), outR.data()};
      fx->processReplacing(ins, outs, 64);
    } else if (op == 14) {
      fx->dispatch(effSetProgram, 0, in.ConsumeIntegralInRange<VstIntPtr>(0, 31));
    } else if (op == 15) {
      if (reopens++ < 1) {
        fx->dispatch(effEditClose);
        windowOpen = in.ConsumeBool() && fx->dispatch(effEditOpen) == 1;
      }
    } else if (reopens++ < 1) {
      // A factor the plug-in takes rebuilds an open window at its scale, from 1.5 up twice.
      const float factor = in.ConsumeFloatingPoint<float>();
      if (fx->dispatch(effVendorSpecific, kVstScaleRequestIndex, kVstScaleRequestValue, nullptr, factor) == 1)
        scale = factor < 1.5f ? 1 : 2;
    }
    if (reportedBadIndex) fuzzing::finding("a control reported a change of no parameter");
    if (reportedOutOfRange && hostValuesInRange) fuzzing::finding("a control reported a value outside 0..1");
  }
  fx->dispatch(effEditClose);
  fx->onAutomate = nullptr;
  return 0;
}
