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
