// The host's threads on one effect, in process so that ThreadSanitizer sees every access: an
// audio thread in 64-frame blocks, a UI thread opening, idling and closing the editor
// (headless), and an automation thread setting parameters and programs. Nothing may race,
// deadlock, leave a window or thread behind, or keep memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <malloc.h>
#include <set>
#include <thread>
#include <vector>

#include "core/Parameters.h"
#include "vst/TavExtensions.h"
#include "editor/TrebleEditor.h"
#include "shell/TrebleEnhancerEdit.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TAV_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TAV_SANITIZED 1
#endif

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

long envNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The ids of this process's threads.
std::set<long> threadIds() {
  std::set<long> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') ids.insert(std::strtol(entry->d_name, nullptr, 10));
    closedir(d);
  }
  return ids;
}

// Threads running now that were not among `before`. A joined thread can stay listed for a
// moment after join returns (the kernel reaps it after waking the joiner), so new ids get a
// minute to go; one that is really left behind stays.
std::set<long> threadsLeftSince(const std::set<long>& before) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::set<long> left;
    for (long id : threadIds())
      if (!before.count(id)) left.insert(id);
    if (left.empty() || std::chrono::steady_clock::now() >= end) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Bytes handed out by the allocator and not freed, over all its arenas.
long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return (long)info.uordblks + (long)info.hblkhd;
}

long residentKiB() {
  long kib = -1;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof(line), f))
      if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    std::fclose(f);
  }
  return kib;
}

// A hang shows as a failure with the phase it hung in, not as a test run that never ends.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : worker([this, limit] {
          const auto end = std::chrono::steady_clock::now() + limit;
          while (!finished.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (!finished.load()) {
            std::fprintf(stderr, "deadlock: the threads did not finish within %lld s\n", (long long)limit.count());
            std::abort();
          }
        }) {}
  ~Watchdog() {
    finished = true;
    worker.join();
  }

 private:
  std::atomic<bool> finished{false};
  std::thread worker;
};

struct HostedEffect {
  TrebleEnhancerEdit* object = new TrebleEnhancerEdit(quietHost);
  AEffect* e = object->getAeffect();
  ~HostedEffect() {
    if (e) e->dispatcher(e, effClose, 0, 0, nullptr, 0);
  }
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
  }
  TrebleEditor* editor() { return object->getTrebleEditor(); }
};

// Runs the audio thread until `stop`, in 64-frame blocks of a steady test signal.
long runAudio(HostedEffect& fx, const std::atomic<bool>& stop) {
  std::vector<float> inL(64), inR(64), outL(64), outR(64);
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  uint32_t noise = 1;
  long blocks = 0;
  while (!stop.load(std::memory_order_relaxed)) {
    for (int i = 0; i < 64; ++i) {
      noise = noise * 1664525u + 1013904223u;
      inL[i] = (float)(int32_t)noise / 2147483648.0f;
      inR[i] = (i & 16) ? 0.7f : -0.7f;
    }
    fx.e->processReplacing(fx.e, in, out, 64);
    ++blocks;
  }
  return blocks;
}

}  // namespace

TEST(Threads, AudioUiAndAutomationShareOneEffect) {
  const long cycles = envNumber("TAV_THREAD_CYCLES", 1000);
  const long changes = envNumber("TAV_THREAD_CHANGES", 100000);
  // A thread started and joined first lets a sanitizer's runtime start its own helpers.
  std::thread([] {}).join();
  const std::set<long> threadsBefore = threadIds();
  long residentWarm = 0, residentEnd = 0, heapWarm = 0, heapEnd = 0, blocks = 0;
  {
    HostedEffect fx;
    fx.e->dispatcher(fx.e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx.dispatch(effMainsChanged, 0, 1);

    // Warm up every path once, so that first-use allocations do not count as growth.
    std::vector<uint32_t> pixels(622 * 272);
    TavEditorPixels picture{pixels.data(), 622, 272};
    fx.dispatch(effEditOpen);
    fx.dispatch(effEditIdle);
    fx.dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &picture);
    fx.dispatch(effEditClose);

    Watchdog watchdog(std::chrono::seconds(envNumber("TAV_THREAD_TIMEOUT", 600)));
    std::atomic<bool> stop{false};
    std::thread audio([&] { blocks = runAudio(fx, stop); });
    // The UI and automation threads each do a first share of their work, then wait while the
    // memory in use is measured: their allocators' caches are warm by then.
    std::atomic<int> warmed{0};
    std::atomic<bool> measured{false};
    auto warmPoint = [&] {
      warmed.fetch_add(1);
      while (!measured.load()) std::this_thread::yield();
    };
    std::thread automation([&] {
      uint32_t r = 7;
      for (long i = 0; i < changes; ++i) {
        if (i == changes / 10) warmPoint();
        r = r * 1664525u + 1013904223u;
        if (i % 100 == 0) {
          fx.dispatch(effSetProgram, 0, (VstIntPtr)((r >> 8) % 32));
        } else {
          // StereoMono stays settled, or every block would ask the host again.
          const VstInt32 index = (VstInt32)((r >> 8) % (kNumParams - 1));
          fx.e->setParameter(fx.e, index, (float)(r >> 8) / 16777216.0f);
        }
      }
    });
    std::thread ui([&] {
      for (long c = 0; c < cycles; ++c) {
        if (c == cycles / 10) warmPoint();
        EXPECT_EQ(fx.dispatch(effEditOpen), 1);
        for (int idle = 0; idle < 3; ++idle) fx.dispatch(effEditIdle);
        if (c % 50 == 0) fx.dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &picture);
        if (c % 100 == 99) {
          fx.dispatch(effMainsChanged, 0, 0);
          fx.dispatch(effMainsChanged, 0, 1);
        }
        fx.dispatch(effEditClose);
      }
    });
    while (warmed.load() < 2) std::this_thread::yield();
    residentWarm = residentKiB();
    heapWarm = heapInUse();
    measured = true;
    ui.join();
    automation.join();
    stop = true;
    audio.join();

    EXPECT_EQ(fx.editor()->getFrame(), nullptr) << "a window is left open";
    EXPECT_EQ((int32_t)fx.object->editorOpen, 0);
    residentEnd = residentKiB();
    heapEnd = heapInUse();
  }
  EXPECT_EQ(threadsLeftSince(threadsBefore).size(), 0u) << "a thread is left behind";
  std::printf("threads: %ld editor cycles, %ld changes, %ld audio blocks, resident growth %ld KiB, heap growth %ld B\n",
              cycles, changes, blocks, residentEnd - residentWarm, heapEnd - heapWarm);
#if !defined(TAV_SANITIZED)
  // The sanitizers keep freed memory and their own shadow of it; growth is measured plain.
  EXPECT_LT(residentEnd - residentWarm, 1024);
  EXPECT_LT(heapEnd - heapWarm, 64 * 1024);
#endif
}

// The editor's setParameter arrives on the automation thread, and the engine's lamp values on
// the audio thread, while close destroys the views: none may write into a destroyed view.
TEST(Threads, ChangesArrivingWhileTheEditorCloses) {
  const long cycles = envNumber("TAV_THREAD_CYCLES", 1000);
  HostedEffect fx;
  fx.dispatch(effMainsChanged, 0, 1);
  Watchdog watchdog(std::chrono::seconds(envNumber("TAV_THREAD_TIMEOUT", 600)));
  std::atomic<bool> stop{false};
  long changes = 0;
  std::thread audio([&] { runAudio(fx, stop); });
  std::thread automation([&] {
    uint32_t r = 3;
    while (!stop.load(std::memory_order_relaxed)) {
      r = r * 1664525u + 1013904223u;
      fx.e->setParameter(fx.e, (VstInt32)((r >> 8) % (kNumParams - 1)), (float)(r >> 8) / 16777216.0f);
      ++changes;
    }
  });
  for (long c = 0; c < cycles; ++c) {
    fx.dispatch(effEditOpen);
    if (c % 8 == 0) fx.dispatch(effEditIdle);
    fx.dispatch(effEditClose);
  }
  stop = true;
  automation.join();
  audio.join();
  EXPECT_EQ(fx.editor()->getFrame(), nullptr);
  EXPECT_GT(changes, 0);
}

