// Random host requests through the test host: a seeded storm over every opcode, with exact
// buffers, blocks and parameter changes between. Run long (and sharded by seed) under the
// sanitizers; the normal test run takes a short one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "tests/reliability/HostStorm.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

class SeededEntropy : public reliability::Entropy {
 public:
  explicit SeededEntropy(uint64_t seed) : engine(seed) {}
  uint64_t bits() override { return engine(); }

 private:
  std::mt19937_64 engine;
};

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

}  // namespace

TEST(HostStorm, RandomRequestsStayInsideTheirBuffersAndAnswerAsFixed) {
  const long target = envNumber("TAV_STORM_REQUESTS", 20000);
  const uint64_t seed = (uint64_t)envNumber("TAV_STORM_SEED", 1);
  SeededEntropy entropy(seed);
  reliability::HostStorm storm(entropy, pluginLibrary().entry());
  while (storm.tally().requests < target) storm.step();

  const reliability::StormTally& t = storm.tally();
  // One line for the reliability summary.
  std::printf("storm seed %llu: requests %ld blocks %ld frames %ld parameters %ld instances %ld findings %ld\n",
              (unsigned long long)seed, t.requests, t.blocks, t.frames, t.parameterSets, t.instances, t.findings());
  for (const std::string& f : t.firstFindings) ADD_FAILURE() << f;
  EXPECT_EQ(t.guardOverruns, 0);
  EXPECT_EQ(t.unterminatedTexts, 0);
  EXPECT_EQ(t.touchedOnRefusal, 0);
  EXPECT_EQ(t.wrongAnswers, 0);
}
