// Fuzzes the dispatcher surface: every opcode with the fuzzer's indices, values, opt and
// pointer choices, exact-size buffers, blocks and parameter values between requests.
#include "fuzz/FuzzEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  fuzzing::InputEntropy entropy(provider);
  reliability::HostStorm storm(entropy, &fuzzing::makeEffect);
  while (entropy.more()) storm.step();
  const reliability::StormTally& t = storm.tally();
  if (t.findings()) fuzzing::finding(t.firstFindings.front().c_str());
  return 0;
}
