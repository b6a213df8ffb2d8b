// The interface record and the answers to host requests, seen through the test host.
#include <gtest/gtest.h>

#include "tests/support/PluginFixture.h"

using namespace testing_support;

// Checks the plug-in from the outside, through its loaded library, its AEffect record and
// dispatcher calls. Creation goes through an exported entry and depends on the host's version
// answer; after that, requests are sent with chosen arguments and the return values compared.
// Buffers passed in are filled beforehand where it matters, so that a test can also see what the
// plug-in left alone. The editor flag is masked out of the record check, which therefore holds
// with or without an editor.
TEST(HostInterface, RecordAsTheHostFindsIt) {
  auto p = makePlugin();
  ASSERT_TRUE(p);
  AEffect* e = p->effect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->numPrograms, 32);
  EXPECT_EQ(e->numParams, 23);
  EXPECT_EQ(e->numInputs, 2);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->flags & ~effFlagsHasEditor, effFlagsHasVu | effFlagsCanReplacing);
  EXPECT_EQ(e->initialDelay, 255);  // program 0 runs the hiss remover and its lookahead
  EXPECT_EQ(e->realQualities, 0);
  EXPECT_EQ(e->offQualities, 0);
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->uniqueID, vstFourCC('Q', 'z', 'L', 'v'));
  EXPECT_EQ(e->version, 1);
  EXPECT_NE(e->object, nullptr);
  EXPECT_NE(e->processReplacing, nullptr);
}

TEST(HostInterface, EntryPointsAreTheSameEffect) {
  auto& lib = pluginLibrary();
  ASSERT_NE(lib.entryNamed("main"), nullptr);
  ASSERT_NE(lib.entryNamed("VSTPluginMain"), nullptr);
  auto viaMain = vsthost::Plugin::create(lib.entryNamed("main"));
  ASSERT_TRUE(viaMain);
  EXPECT_EQ(viaMain->effectName(), "TAV Lustrance");
}

TEST(HostInterface, VersionZeroGetsNothingAndNoFurtherRequests) {
  vsthost::HostConfig config;
  config.version = 0;
  // The calls are collected outside the plug-in object because creation fails here and leaves no
  // object to ask.
  std::vector<vsthost::HostCall> calls;
  auto p = vsthost::Plugin::create(pluginLibrary().entry(), config, &calls);
  EXPECT_FALSE(p);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].opcode, audioMasterVersion);
}

TEST(HostInterface, RequestAnswers) {
  auto p = makePlugin();
  // Serves both as the capability asked about and as a plain non-null pointer for the other
  // requests. The effCanDo row comes before the rows that hand it over as a buffer, so it is asked
  // with the text intact.
  char text[64] = "receiveVstEvents";
  struct Case {
    VstInt32 opcode, index;
    VstIntPtr value;
    void* ptr;
    VstIntPtr expected;
  } cases[] = {
      {effGetVu, 0, 0, nullptr, 0},
      {effCanDo, 0, 0, text, 0},
      {effGetVstVersion, 0, 0, nullptr, 2},
      {effGetPlugCategory, 0, 0, nullptr, 0},
      {effGetTailSize, 0, 0, nullptr, 0},
      {effCanBeAutomated, 0, 0, nullptr, 1},
      {effCanBeAutomated, 22, 0, nullptr, 1},
      {effGetVendorVersion, 0, 0, nullptr, 1},
      {effIdentify, 0, 0, nullptr, kEffectIdentify},
      {effGetChunk, 0, 0, text, 0},
      {effSetChunk, 0, 8, text, 0},
      {effProcessEvents, 0, 0, text, 0},
      {effString2Parameter, 0, 0, text, 0},
      {effGetNumProgramCategories, 0, 0, nullptr, 1},
      {effConnectInput, 0, 1, nullptr, 1},
      {effConnectOutput, 1, 0, nullptr, 1},
      {effSetBypass, 0, 1, nullptr, 0},
      {effGetErrorText, 0, 0, text, 0},
      {effGetParameterProperties, 0, 0, text, 0},
      {effKeysRequired, 0, 0, nullptr, 1},
      {effGetInputProperties, 2, 0, text, 0},
      {effGetOutputProperties, -1, 0, text, 0},
      {effGetEffectName, 0, 0, nullptr, 0},
  };
  // Pin indices 2 and -1 lie just outside the two inputs and outputs and must give 0.
  // effGetEffectName gives 0 for a null pointer, while NamesAndPins gets 1 for the same request
  // with a buffer.
  for (const Case& c : cases)
    EXPECT_EQ(p->dispatch(c.opcode, c.index, c.value, c.ptr), c.expected) << "opcode " << c.opcode;
  std::strcpy(text, "bypass");
  EXPECT_EQ(p->dispatch(effCanDo, 0, 0, text), 0);
}

TEST(HostInterface, NamesAndPins) {
  auto p = makePlugin();
  EXPECT_EQ(p->effectName(), "TAV Lustrance");
  EXPECT_EQ(p->vendorString(), "TAV");
  EXPECT_EQ(p->productString(), "The TAV treble enhancer & transient processing plug-in");
  char name[kVstMaxEffectNameLen];
  EXPECT_EQ(p->dispatch(effGetEffectName, 0, 0, name), 1);

  const struct {
    VstInt32 opcode, index;
    const char* label;
  } pins[] = {{effGetInputProperties, 0, "My 1 In"},
              {effGetInputProperties, 1, "My 2 In"},
              {effGetOutputProperties, 0, "My 1 Out"},
              {effGetOutputProperties, 1, "My 2 Out"}};
  for (const auto& pin : pins) {
    VstPinProperties props;
    // The pattern reveals which fields the plug-in writes. It also shows that flags is assigned
    // and not merely OR-ed into, since bits left over from 0x5A5A5A5A would break the exact
    // comparison below.
    std::memset(&props, 0x5A, sizeof(props));
    ASSERT_EQ(p->dispatch(pin.opcode, pin.index, 0, &props), 1);
    EXPECT_STREQ(props.label, pin.label);
    EXPECT_EQ(props.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ((unsigned char)props.shortLabel[0], 0x5A) << "other fields stay as they were";
  }
}

