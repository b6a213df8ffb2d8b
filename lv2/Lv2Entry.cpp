// The DSP library's entry: the two plug-in descriptors.
#include <lv2/core/lv2.h>

#include <cstring>
#include <new>

#include "lv2/Lv2Effect.h"
#include "lv2/Uris.h"

namespace {

// The mode is fixed at compile time because the LV2 instantiate signature has no argument for it;
// each descriptor names its own instantiation. The rate is tested while still a double, so NaN or
// an out-of-range value is refused before it is narrowed to float.
template <bool Mono>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
  if (!Lv2Effect::servesRate(rate)) return nullptr;
  Lv2Effect* effect = new (std::nothrow) Lv2Effect((float)rate, Mono);
  // The object can exist while its core does not: the constructor then returns early, so it is
  // deleted here and the host sees a plain failure.
  if (effect && !effect->isUsable()) {
    delete effect;
    return nullptr;
  }
  return effect;
}

Lv2Effect* effectOf(LV2_Handle handle) { return static_cast<Lv2Effect*>(handle); }

void connectPort(LV2_Handle handle, uint32_t port, void* data) { effectOf(handle)->connect(port, data); }
void activate(LV2_Handle handle) { effectOf(handle)->activate(); }
void run(LV2_Handle handle, uint32_t frames) { effectOf(handle)->run(frames); }
void deactivate(LV2_Handle handle) { effectOf(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete effectOf(handle); }
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptors[2] = {
    {TAV_LV2_STEREO_URI, instantiate<false>, connectPort, activate, run, deactivate, cleanup, extensionData},
    {TAV_LV2_MONO_URI, instantiate<true>, connectPort, activate, run, deactivate, cleanup, extensionData},
};

}  // namespace

// Index 0 is the stereo plug-in and 1 the mono one; null from 2 on ends the host's enumeration.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index < 2 ? &kDescriptors[index] : nullptr;
}
