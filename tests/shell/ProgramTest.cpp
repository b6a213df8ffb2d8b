// The program bank through the host: names, numbering, copying, write-back, StereoMono.
#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginFixture.h"

using namespace testing_support;

// Switches, edits, copies and renames programs through the host and reads the results back. The
// current program's values are live: an edit must be found again after switching away and back, so
// most tests change something, visit another slot and return. StereoMono stands outside the bank
// and keeps its value across switches, and while it is 1 it also blocks changes to ProcessEnh.
TEST(Programs, NamesAndNumbering) {
  auto p = makePlugin();
  EXPECT_EQ(p->programName(), "Universal1");
  const char* factory[] = {"Universal1", "Universal2", "acc guitar1", "acc guitar2", "vocal1", "vocal2",
                           "drums",      "piano",      "violino",     "mix1",        "mix2"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p->programNameIndexed(i), factory[i]);
  // The indexed request gives the stored name as it is, while the current program's name gets its
  // one-based number when it is "Init": slot 11 reads "Init" here and "Init 12" below.
  for (int i = 11; i < 32; ++i) EXPECT_EQ(p->programNameIndexed(i), "Init");
  char untouched[32];
  std::memset(untouched, 'x', sizeof(untouched));
  EXPECT_EQ(p->dispatch(effGetProgramNameIndexed, 32, 0, untouched), 0);
  EXPECT_EQ(p->dispatch(effGetProgramNameIndexed, -1, 0, untouched), 0);
  EXPECT_EQ(untouched[0], 'x');

  p->setProgram(11);
  EXPECT_EQ(p->programName(), "Init 12");
  p->setProgram(31);
  EXPECT_EQ(p->programName(), "Init 32");
  p->setProgram(3);
  // The number depends on the name and not on the slot: a factory program renamed to "Init" gets
  // one too, 3 + 1 = 4.
  char init[] = "Init";
  p->dispatch(effSetProgramName, 0, 0, init);
  EXPECT_EQ(p->programName(), "Init 4");
  char longName[] = "a name much longer than twenty-three characters";
  p->dispatch(effSetProgramName, 0, 0, longName);
  // 23 characters plus the terminator fill 24 bytes, so the name is cut to "a name much longer
  // than".
  EXPECT_EQ(p->programName(), std::string(longName, 23));
}

TEST(Programs, BadIndicesChangeNothing) {
  auto p = makePlugin();
  p->setProgram(4);
  p->setProgram(32);
  p->setProgram(-1);
  EXPECT_EQ(p->program(), 4);
  EXPECT_EQ(p->dispatch(effCopyProgram, 32), 0);
  EXPECT_EQ(p->dispatch(effCopyProgram, -1), 0);
}

TEST(Programs, CopyTakesValuesAndName) {
  auto p = makePlugin();
  p->setParameter(kThresh, 0.125f);
  // Copies the current program, including the edit just made, into slot 5 without switching to it.
  EXPECT_EQ(p->dispatch(effCopyProgram, 5), 1);
  EXPECT_EQ(p->program(), 0);
  p->setProgram(5);
  EXPECT_EQ(p->programName(), "Universal1");
  EXPECT_EQ(p->parameter(kThresh), 0.125f);
  EXPECT_EQ(p->parameter(kFreq), 0.7f);
}

TEST(Programs, EditsAreWrittenBack) {
  auto p = makePlugin();
  p->setProgram(4);
  p->setParameter(kThresh, 0.9f);
  p->setProgram(0);
  EXPECT_EQ(p->parameter(kThresh), 0.5f);
  p->setProgram(4);
  EXPECT_EQ(p->parameter(kThresh), 0.9f);
  p->setProgram(6);
  // Drive is stored above 1 in this program and must come back without being limited to 1.
  EXPECT_EQ(p->parameter(kDrive), 1.16f);
}

TEST(Programs, StereoMonoIsCommonToAllPrograms) {
  auto p = makePlugin();
  p->setParameter(kStereoMono, 1.0f);
  for (int i = 0; i < 32; ++i) {
    p->setProgram(i);
    EXPECT_EQ(p->parameter(kStereoMono), 1.0f) << i;
  }
}

TEST(Programs, MonoKeepsProcessEnhAcrossProgramChanges) {
  auto p = makePlugin();
  p->setProgram(12);
  // This has to happen before mono is set, since in mono the 0 would be refused and the slot would
  // have nothing to ignore later.
  p->setParameter(kProcessEnh, 0.0f);  // slot 12 now stores ProcessEnh 0
  p->setProgram(0);
  p->setParameter(kStereoMono, 1.0f);
  p->setProgram(12);
  EXPECT_EQ(p->parameter(kProcessEnh), 1.0f) << "ignored in mono";
  p->setParameter(kProcessEnh, 0.0f);
  EXPECT_EQ(p->parameter(kProcessEnh), 1.0f);
  p->setParameter(kStereoMono, 0.0f);
  p->setParameter(kProcessEnh, 0.0f);
  EXPECT_EQ(p->parameter(kProcessEnh), 0.0f) << "accepted again in stereo";
}

TEST(Programs, SaveAndRestoreThroughValuesAndNames) {
  auto source = makePlugin();
  auto target = makePlugin();
  for (int prog = 0; prog < 32; ++prog) {
    source->setProgram(prog);
    target->setProgram(prog);
    // Stops before StereoMono, which belongs to no program. The comparison below still covers it,
    // as neither instance has changed it.
    for (VstInt32 i = 0; i < kStereoMono; ++i) target->setParameter(i, source->parameter(i));
    char name[kVstMaxProgNameLen];
    // Takes the name from the indexed request on purpose: the current name of slot 11 would be
    // "Init 12", and storing that would turn the number into part of the name.
    std::snprintf(name, sizeof(name), "%s", source->programNameIndexed(prog).c_str());
    target->dispatch(effSetProgramName, 0, 0, name);
  }
  // A second pass, run once all 32 slots are filled, so that the values come out of the bank and a
  // slot overwritten by a later one would show.
  for (int prog = 0; prog < 32; ++prog) {
    source->setProgram(prog);
    target->setProgram(prog);
    EXPECT_EQ(target->programNameIndexed(prog), source->programNameIndexed(prog));
    for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(target->parameter(i), source->parameter(i)) << prog << "/" << i;
  }
}
