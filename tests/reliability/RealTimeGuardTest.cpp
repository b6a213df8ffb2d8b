// The audio thread's discipline through the built plug-in: with the editor open and the UI
// thread busy with it, 10^5 blocks make no allocation, no lock and no system call.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"
#include "tests/reliability/RealTimeGuard.h"
#include "vst/TavExtensions.h"

using namespace testing_support;

namespace {

std::string describe(const rtguard::Counts& c) {
  return "allocations " + std::to_string(c.allocations) + ", frees " + std::to_string(c.frees) + ", locks " +
         std::to_string(c.locks) + ", wrapped calls " + std::to_string(c.wrappedCalls) + ", trapped calls " +
         std::to_string(c.trappedCalls) + " (first " + std::to_string(c.firstTrapped) + ")";
}

}  // namespace

// The guard itself: it must see the plug-in's allocations and the thread's system calls, or
// a zero below would prove nothing.
TEST(RealTimeGuard, SeesThePluginsAllocationsAndTheThreadsSystemCalls) {
  auto fx = makePlugin();
  rtguard::begin();
  // A trapped call leaves the thread unwatched by the kernel until the next arm, so each
  // probe is armed on its own.
  rtguard::arm();
  fx->dispatch(effEditOpen);
  fx->dispatch(effEditClose);
  rtguard::disarm();
  const rtguard::Counts editor = rtguard::counts();
  rtguard::arm();
  const int fd = ::open("/dev/null", O_WRONLY);
  rtguard::arm();
  const ssize_t written = ::write(fd, "x", 1);
  rtguard::arm();
  ::close(fd);
  rtguard::arm();
  const long pid = ::getpid();  // glibc makes this one directly, past every wrapper
  rtguard::end();
  const rtguard::Counts all = rtguard::counts();
  EXPECT_EQ(written, 1);
  EXPECT_GT(pid, 0);
  EXPECT_GT(editor.allocations, 0);
  EXPECT_GT(editor.frees, 0);
  EXPECT_GE(all.wrappedCalls, 3);
  if (rtguard::kernelTrapAvailable())
    EXPECT_GE(all.trappedCalls, 4) << describe(all);
  else
    std::printf("realtime: the kernel offers no syscall user dispatch; only the wrappers are watched\n");
}

TEST(RealTimeGuard, NothingOnTheAudioThreadWithTheEditorOpen) {
  constexpr long kBlocks = 100000;
  constexpr int kFrames = 64;
  auto fx = makePlugin();
  ASSERT_EQ(fx->dispatch(effEditOpen), 1);

  std::atomic<bool> firstBlockDone{false}, audioDone{false};
  rtguard::Counts audioCounts;
  std::thread audio([&] {
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    uint32_t noise = 9;
    rtguard::begin();
    for (long b = 0; b < kBlocks; ++b) {
      for (int i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        inL[i] = (float)(int32_t)noise / 2147483648.0f;
        inR[i] = (b & 8) ? 1.2f : -1.2f;  // over full scale: the peak lamp lights
      }
      // The first block asks the host whether the second input is connected.
      if (b > 0) rtguard::arm();
      if (b % 2)
        fx->processReplacing(in, out, kFrames);
      else
        fx->process(in, out, kFrames);
      rtguard::disarm();
      if (b == 0) firstBlockDone = true;
    }
    rtguard::end();
    audioCounts = rtguard::counts();
    audioDone = true;
  });

  // Meanwhile the UI thread works the editor and changes parameters and programs, so that the
  // audio thread meets coefficient sets being written and views being repainted.
  while (!firstBlockDone) std::this_thread::yield();
  std::vector<uint32_t> pixels(622 * 272);
  TavEditorPixels picture{pixels.data(), 622, 272};
  long uiRounds = 0;
  while (!audioDone) {
    fx->dispatch(effEditIdle);
    if (uiRounds % 64 == 0) fx->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &picture);
    if (uiRounds % 64 == 0) fx->setProgram((VstInt32)(uiRounds / 64 % 11));
    fx->setParameter((VstInt32)(uiRounds % kStereoMono), (float)(uiRounds % 101) / 100.0f);
    ++uiRounds;
  }
  audio.join();
  fx->dispatch(effEditClose);
  std::printf("realtime: %ld blocks armed, %ld UI rounds, %s\n", kBlocks - 1, uiRounds, describe(audioCounts).c_str());
  EXPECT_EQ(audioCounts.total(), 0) << describe(audioCounts);
}

// Automation as most VST 2 hosts play it: setParameter and getParameter on the audio thread,
// every index on its own ramp before each block and Freq, Q and FirstOut again between the two
// halves of a split block, while the UI thread changes values and programs at the same time, so
// that the audio thread meets changes of the other thread being mapped.
TEST(RealTimeGuard, ParameterChangesOnTheAudioThread) {
  constexpr long kBlocks = 20000;
  constexpr int kFrames = 64;
  auto fx = makePlugin();
  ASSERT_EQ(fx->dispatch(effEditOpen), 1);

  std::atomic<bool> firstBlockDone{false}, audioDone{false};
  rtguard::Counts audioCounts;
  long audioSets = 0;
  float readBack = 0.0f;
  std::thread audio([&] {
    StereoBlock b(kFrames);
    uint32_t noise = 5;
    rtguard::begin();
    for (long block = 0; block < kBlocks; ++block) {
      for (int i = 0; i < kFrames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        b.inL[i] = b.inR[i] = (float)(int32_t)noise / 2147483648.0f;
      }
      // The first block asks the host whether the second input is connected.
      if (block > 0) rtguard::arm();
      for (VstInt32 index = 0; index < kNumParams; ++index) {
        // Ramps up and down over 0..1 at a speed of each index's own. StereoMono stays below 1:
        // a program change on the other thread that crosses an integer part makes the next
        // block ask the host (audioMasterPinConnected), whose answer is the host's business.
        const long step = (block * (index + 1)) % 200;
        const float ramp = (float)(step < 100 ? step : 200 - step) / 100.0f;
        fx->setParameter(index, index == kStereoMono ? 0.99f * ramp : ramp);
        readBack += fx->parameter(index);
        ++audioSets;
      }
      float* in[2] = {b.inL.data(), b.inR.data()};
      float* out[2] = {b.outL.data(), b.outR.data()};
      fx->processReplacing(in, out, kFrames / 2);
      for (VstInt32 index : {kFreq, kQ, kFirstOut}) {
        fx->setParameter(index, (float)(block % 97) / 96.0f);
        readBack += fx->parameter(index);
        ++audioSets;
      }
      float* inRest[2] = {in[0] + kFrames / 2, in[1] + kFrames / 2};
      float* outRest[2] = {out[0] + kFrames / 2, out[1] + kFrames / 2};
      fx->processReplacing(inRest, outRest, kFrames / 2);
      rtguard::disarm();
      if (block == 0) firstBlockDone = true;
    }
    rtguard::end();
    audioCounts = rtguard::counts();
    audioDone = true;
  });

  while (!firstBlockDone) std::this_thread::yield();
  long uiRounds = 0;
  while (!audioDone) {
    if (uiRounds % 256 == 0) fx->setProgram((VstInt32)(uiRounds / 256 % 11));
    for (VstInt32 index : {kFreq, kQ, kFirstOut, kMinFreq, kDrive})
      fx->setParameter(index, (float)((uiRounds + index) % 101) / 100.0f);
    if (uiRounds % 16 == 0) fx->dispatch(effEditIdle);
    ++uiRounds;
  }
  audio.join();
  fx->dispatch(effEditClose);
  std::printf(
      "realtime: %ld setParameter calls, each read back by getParameter, on the audio thread over %ld blocks, %ld UI "
      "rounds, %s\n",
      audioSets, kBlocks - 1, uiRounds, describe(audioCounts).c_str());
  EXPECT_EQ(audioCounts.total(), 0) << describe(audioCounts);
  EXPECT_GT(readBack, 0.0f);
}
