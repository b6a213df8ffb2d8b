// Programs kept the way hosts keep them here (no chunks): every program's parameter values
// and name read out of one instance and written into a fresh one must come back bit for bit,
// and requests with bad program indices must leave the bank as it was.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <random>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

struct SavedBank {
  std::array<std::array<float, kNumParams>, kNumPrograms> values{};
  std::array<std::string, kNumPrograms> names;
  std::array<std::string, kNumPrograms> indexedNames;
  VstInt32 current = 0;
};

// What a host stores: it walks the programs and reads each one's values and name, then goes
// back to the program that was current.
SavedBank save(vsthost::Plugin& p) {
  SavedBank bank;
  bank.current = p.program();
  for (VstInt32 prog = 0; prog < kNumPrograms; ++prog) bank.indexedNames[prog] = p.programNameIndexed(prog);
  for (VstInt32 prog = 0; prog < kNumPrograms; ++prog) {
    p.setProgram(prog);
    for (VstInt32 i = 0; i < kNumParams; ++i) bank.values[prog][i] = p.parameter(i);
    bank.names[prog] = p.programName();
  }
  p.setProgram(bank.current);
  return bank;
}

void restore(vsthost::Plugin& p, const SavedBank& bank) {
  for (VstInt32 prog = 0; prog < kNumPrograms; ++prog) {
    p.setProgram(prog);
    for (VstInt32 i = 0; i < kNumParams; ++i) p.setParameter(i, bank.values[prog][i]);
    std::string name = bank.names[prog];
    p.dispatch(effSetProgramName, 0, 0, &name[0]);
  }
  p.setProgram(bank.current);
}

// A restored placeholder name "Init" comes back under the numbered name the host was shown
// ("Init 15"), so indexed names are compared exactly only between twins.
int mismatches(const SavedBank& a, const SavedBank& b, bool twins = false) {
  int n = a.current != b.current;
  for (int prog = 0; prog < kNumPrograms; ++prog) {
    for (int i = 0; i < kNumParams; ++i) {
      const bool same = bitsOf(a.values[prog][i]) == bitsOf(b.values[prog][i]);
      if (!same) ADD_FAILURE() << "program " << prog << " parameter " << i;
      n += !same;
    }
    n += a.names[prog] != b.names[prog];
    if (twins || a.indexedNames[prog] != "Init") n += a.indexedNames[prog] != b.indexedNames[prog];
  }
  return n;
}

// Random edits of every program, as a user makes them: values in 0..1 and a new name for most.
void edit(vsthost::Plugin& p, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (VstInt32 prog = 0; prog < kNumPrograms; ++prog) {
    p.setProgram(prog);
    for (VstInt32 i = 0; i < kNumParams; ++i) {
      // StereoMono is one value for all programs; below 0.5 keeps the stereo path, under which
      // every Enhancer switch value is taken.
      const float v = i == kStereoMono ? 0.5f * unit(rng) * 0.99f : unit(rng);
      p.setParameter(i, v);
    }
    if (prog % 5 == 4) continue;  // some keep their name
    std::string name;
    const size_t length = prog == 1 ? 23 : prog == 2 ? 40 : 1 + rng() % 23;
    for (size_t c = 0; c < length; ++c) name += (char)('!' + rng() % 94);
    p.dispatch(effSetProgramName, 0, 0, &name[0]);
  }
  p.setProgram(9);
}

}  // namespace

TEST(ProgramBank, SavedValuesAndNamesRoundTripIntoAFreshInstance) {
  auto original = makePlugin();
  edit(*original, 2024);
  const SavedBank saved = save(*original);
  EXPECT_EQ(saved.names[2].size(), 23u);  // a longer name is cut to the record's 23 characters

  auto fresh = makePlugin();
  restore(*fresh, saved);
  EXPECT_EQ(mismatches(saved, save(*fresh)), 0);
  // Saving changes nothing either.
  EXPECT_EQ(mismatches(saved, save(*original), true), 0);
}

TEST(ProgramBank, BadProgramIndicesChangeNothing) {
  auto probed = makePlugin();
  auto twin = makePlugin();
  edit(*probed, 7);
  edit(*twin, 7);
  const VstIntPtr badValues[] = {-1, 32, 33, std::numeric_limits<VstInt32>::max(), std::numeric_limits<VstInt32>::min(),
                                 VstIntPtr(1) << 32, -(VstIntPtr(1) << 40), std::numeric_limits<VstIntPtr>::max()};
  const VstInt32 badIndices[] = {-1, 32, 1000, std::numeric_limits<VstInt32>::max(),
                                 std::numeric_limits<VstInt32>::min()};
  for (VstIntPtr bad : badValues) EXPECT_EQ(probed->dispatch(effSetProgram, 0, bad), 0);
  for (VstInt32 bad : badIndices) {
    EXPECT_EQ(probed->dispatch(effCopyProgram, bad), 0);
    char untouched[kVstMaxProgNameLen];
    std::memset(untouched, 'x', sizeof(untouched));
    EXPECT_EQ(probed->dispatch(effGetProgramNameIndexed, bad, 0, untouched), 0);
    EXPECT_EQ(std::string(untouched, sizeof(untouched)), std::string(sizeof(untouched), 'x'));
  }
  EXPECT_EQ(mismatches(save(*twin), save(*probed), true), 0);
}
