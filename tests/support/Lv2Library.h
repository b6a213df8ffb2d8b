// The built LV2 DSP library, loaded the way a host loads it.
#pragma once
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>

namespace testing_support {

// The plug-in at `index` (0 stereo, 1 mono) of the LV2 library at `path`, which stays loaded;
// null, with the reason in `error`, when the library, its entry or the plug-in is missing.
inline const LV2_Descriptor* lv2Descriptor(const char* path, uint32_t index, std::string* error = nullptr) {
  auto fail = [&](const std::string& why) -> const LV2_Descriptor* {
    if (error) *error = why;
    return nullptr;
  };
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return fail(dlerror());
  auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
  if (!entry) return fail(std::string(path) + " has no lv2_descriptor");
  const LV2_Descriptor* d = entry(index);
  return d ? d : fail(std::string(path) + " has no plug-in " + std::to_string(index));
}

}  // namespace testing_support
