// The effect as a fuzz target meets it: built in process behind the test host's interface
// record, exactly as the library's entry would build it.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "HostStorm.h"
#include "TrebleEnhancerEdit.h"
#include "VstHost.h"

namespace fuzzing {

inline AEffect* makeEffect(audioMasterCallback master) {
  if (!master || master(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
  TrebleEnhancerEdit* effect = new TrebleEnhancerEdit(master);
  if (outOfMemory || !effect->isUsable()) {
    delete effect;
    return nullptr;
  }
  return effect->getAeffect();
}

// The storm's choices taken from the fuzzer's input.
class InputEntropy : public reliability::Entropy {
 public:
  explicit InputEntropy(FuzzedDataProvider& provider) : data(provider) {}
  uint64_t bits() override { return data.ConsumeIntegral<uint64_t>(); }
  bool more() override { return data.remaining_bytes() > 0; }

 private:
  FuzzedDataProvider& data;
};

// A broken property is a finding like a crash: say what it was, then stop the run.
[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
