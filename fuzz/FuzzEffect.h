// The effect as a fuzz target meets it: built in process behind the test host's interface
// record by the library's own entry code.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "tests/reliability/HostStorm.h"
#include "host/VstHost.h"

// The library's entry (shell/PluginMain.cpp, linked into every target).
extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace fuzzing {

inline AEffect* makeEffect(audioMasterCallback master) { return VSTPluginMain(master); }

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
