// The program bank through the host: names, numbering, copying, write-back, StereoMono, and
// the host told to re-read the parameters after a program change.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

TEST(Programs, NamesAndNumbering) {
  auto p = makePlugin();
  EXPECT_EQ(p->programName(), "Universal1");
  const char* factory[] = {"Universal1", "Universal2", "acc guitar1", "acc guitar2", "vocal1", "vocal2",
                           "drums",      "piano",      "violino",     "mix1",        "mix2"};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(p->programNameIndexed(i), factory[i]);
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
  char init[] = "Init";
  p->dispatch(effSetProgramName, 0, 0, init);
  EXPECT_EQ(p->programName(), "Init 4");
  char longName[] = "a name much longer than twenty-three characters";
  p->dispatch(effSetProgramName, 0, 0, longName);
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
    for (VstInt32 i = 0; i < kStereoMono; ++i) target->setParameter(i, source->parameter(i));
    char name[kVstMaxProgNameLen];
    std::snprintf(name, sizeof(name), "%s", source->programNameIndexed(prog).c_str());
    target->dispatch(effSetProgramName, 0, 0, name);
  }
  for (int prog = 0; prog < 32; ++prog) {
    source->setProgram(prog);
    target->setProgram(prog);
    EXPECT_EQ(target->programNameIndexed(prog), source->programNameIndexed(prog));
    for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(target->parameter(i), source->parameter(i)) << prog << "/" << i;
  }
}

// A program change asks the host to re-read every parameter (hosts keep their own copies for
// their controls and automation lanes): once per change, only when the program's values are in
// place, and never from the audio thread. Blocks, single changes and bad indices ask nothing;
// neither does construction, before the host knows the effect.
TEST(Programs, ProgramChangeAsksTheHostToRereadTheParameters) {
  auto p = makePlugin();
  EXPECT_TRUE(p->callsWith(audioMasterUpdateDisplay).empty());

  std::vector<vsthost::HostCall> asked;
  std::vector<std::vector<float>> reread;
  p->onRequest = [&](const vsthost::HostCall& call) {
    if (call.opcode != audioMasterUpdateDisplay) return;
    asked.push_back(call);
    std::vector<float> values;
    for (VstInt32 i = 0; i < kNumParams; ++i) values.push_back(p->parameter(i));
    reread.push_back(values);
  };
  StereoBlock block(512);
  auto processBlock = [&] { p->processReplacing(block.inputs(), block.outputs(), 512); };

  // This thread as the host's user-interface thread, another one as its audio thread.
  std::thread audio(processBlock);
  audio.join();
  p->setProgram(6);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].thread, std::this_thread::get_id());
  EXPECT_EQ(reread[0][kDrive], 1.16f) << "the host must read the new program's values";
  EXPECT_EQ(reread[0][kMinFreq], 0.0f);

  for (int b = 0; b < 4; ++b) processBlock();
  p->setParameter(kThresh, 0.3f);
  p->setProgram(32);
  p->setProgram(-1);
  EXPECT_EQ(asked.size(), 1u);

  // A host that changes programs on its audio thread is asked with its next request from
  // another thread.
  std::thread audioChange([&] {
    processBlock();
    p->setProgram(0);
    processBlock();
  });
  audioChange.join();
  EXPECT_EQ(asked.size(), 1u);
  p->parameter(kThresh);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].thread, std::this_thread::get_id());
  EXPECT_FALSE(asked[1].duringProcessing);
  EXPECT_EQ(reread[1][kDrive], 0.667f);
}
