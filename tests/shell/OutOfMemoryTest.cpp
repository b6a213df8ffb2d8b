// What main answers when memory runs out: no effect without its program bank or its editor,
// and once the editor could not be made, no effect for the rest of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "editor/TrebleEditor.h"
#include "shell/TrebleEnhancer.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

// The size of the allocation to refuse; 0 refuses nothing.
size_t refusedSize = 0;
int refusals = 0;

VstIntPtr VSTCALLBACK host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (refusedSize && size == refusedSize) {
    ++refusals;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}
// The library's own operator delete frees with free(), which matches these.
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

// Each test runs in a process of its own, so the process-wide flag starts clear in each.
TEST(OutOfMemory, NoProgramBankGivesNoEffect) {
  refusedSize = sizeof(ProgramRecord) * kNumPrograms;
  EXPECT_EQ(VSTPluginMain(host), nullptr);
  EXPECT_EQ(refusals, 1);
  EXPECT_FALSE(outOfMemory);
  refusedSize = 0;
  AEffect* effect = VSTPluginMain(host);
  ASSERT_NE(effect, nullptr);
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
}

TEST(OutOfMemory, NoEditorGivesNoEffectForTheRestOfTheProcess) {
  refusedSize = sizeof(TrebleEditor);
  EXPECT_EQ(VSTPluginMain(host), nullptr);
  EXPECT_EQ(refusals, 1);
  EXPECT_TRUE(outOfMemory);
  refusedSize = 0;
  EXPECT_EQ(VSTPluginMain(host), nullptr) << "the flag is never cleared";
}
