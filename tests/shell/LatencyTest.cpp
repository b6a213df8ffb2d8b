// The delay the effect reports, measured with an impulse, and how a change of it reaches the
// host: through audioMasterIOChanged, never from the audio thread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

constexpr int kBlock = 512;

// The first frame at which an impulse at `at` changes the output: the difference between two
// renders from the same state, with and without it. -1 when it never shows.
int measuredDelay(const std::function<std::unique_ptr<vsthost::Plugin>()>& make, int at, int frames) {
  std::vector<float> silent(frames, 0.f), pulse(frames, 0.f), aL, aR, bL, bR;
  pulse[at] = 0.5f;
  make()->render(silent, silent, aL, aR, kBlock);
  make()->render(pulse, pulse, bL, bR, kBlock);
  for (int i = 0; i < frames; ++i)
    if (std::fabs(bL[i] - aL[i]) > 1e-6f || std::fabs(bR[i] - aR[i]) > 1e-6f) return i - at;
  return -1;
}

std::vector<vsthost::HostCall> ioChanges(const vsthost::Plugin& p) { return p.callsWith(audioMasterIOChanged); }

// Runs `work` on a thread of its own that first processes a block, as a host's audio thread.
void onAudioThread(vsthost::Plugin& p, const std::function<void()>& work = {}) {
  std::thread audio([&] {
    StereoBlock block(kBlock);
    p.processReplacing(block.inputs(), block.outputs(), kBlock);
    if (work) work();
    p.processReplacing(block.inputs(), block.outputs(), kBlock);
  });
  audio.join();
}

}  // namespace

TEST(Latency, ReportedDelayIsWhereAnImpulseComesOut) {
  struct Case {
    const char* name;
    int program;
    int switchIndex;  // -1: none changed
    float switchValue;
    bool secondInput;
  };
  const Case cases[] = {
      {"drums", 6, -1, 0, true},
      {"drums, hiss off", 6, kProcessHiss, 0.f, true},
      {"drums, processing off", 6, kProcess, 0.f, true},
      {"drums, hiss at 0.99 (off)", 6, kProcessHiss, 0.99f, true},
      {"vocal1, mono path", 4, -1, 0, false},
      {"Init, mono path, hiss off", 20, kProcessHiss, 0.f, false},
  };
  for (const Case& c : cases) {
    vsthost::HostConfig config;
    config.secondInputConnected = c.secondInput;
    const auto make = [&] {
      auto p = makePlugin(config);
      p->setProgram(c.program);
      if (c.switchIndex >= 0) p->setParameter(c.switchIndex, c.switchValue);
      return p;
    };
    const auto p = make();
    const int measured = measuredDelay(make, 3000, 6000);
    EXPECT_GE(measured, 0) << c.name;
    EXPECT_EQ(p->effect()->initialDelay, measured) << c.name;
    EXPECT_EQ(p->latency(), measured) << c.name;
  }
  // The lookahead itself, once, as a number.
  EXPECT_EQ(makePlugin()->latency(), 255);
}

TEST(Latency, SwitchChangesOffTheAudioThreadAreAnnouncedAtOnce) {
  auto p = makePlugin();
  onAudioThread(*p);  // the host's audio thread is now known and is not this one
  p->clearCalls();

  p->setParameter(kProcessHiss, 0.f);
  auto changes = ioChanges(*p);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(changes[0].duringProcessing);
  EXPECT_EQ(p->effect()->initialDelay, 0);
  EXPECT_EQ(p->latency(), 0);

  // No change of the delay, no announcement: the same value again, the master switch while
  // the hiss remover is off, a parameter that has nothing to do with it.
  p->setParameter(kProcessHiss, 0.f);
  p->setParameter(kProcess, 0.f);
  p->setParameter(kProcess, 1.f);
  p->setParameter(kOutput, 0.3f);
  EXPECT_EQ(ioChanges(*p).size(), 1u);

  p->setParameter(kProcessHiss, 1.f);
  p->setParameter(kProcess, 0.f);
  changes = ioChanges(*p);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(p->latency(), 0);
  p->setParameter(kProcess, 1.f);
  EXPECT_EQ(p->latency(), 255);
  EXPECT_EQ(ioChanges(*p).size(), 4u);
}

TEST(Latency, ChangesOnTheAudioThreadWaitForARequestFromAnother) {
  // What a host may send next from its other threads; each one carries the news.
  struct Case {
    const char* name;
    std::function<void(vsthost::Plugin&)> request;
  };
  const Case cases[] = {
      {"effEditIdle", [](vsthost::Plugin& p) { p.dispatch(effEditIdle); }},
      {"effIdle", [](vsthost::Plugin& p) { p.dispatch(effIdle); }},
      {"a parameter text", [](vsthost::Plugin& p) { p.parameterDisplay(0); }},
      {"getParameter", [](vsthost::Plugin& p) { p.parameter(0); }},
      {"another parameter", [](vsthost::Plugin& p) { p.setParameter(kOutput, 0.5f); }},
  };
  for (const Case& c : cases) {
    auto p = makePlugin();
    onAudioThread(*p, [&] {
      p->setParameter(kProcessHiss, 0.f);  // automation, on the audio thread
      p->parameter(0);
      p->dispatch(effGetTailSize);  // requests on the audio thread do not send it either
    });
    EXPECT_TRUE(ioChanges(*p).empty()) << c.name;
    EXPECT_EQ(p->effect()->initialDelay, 0) << c.name << ": the record is right at once";
    EXPECT_EQ(p->latency(), 255) << c.name << ": the host has not been told";

    c.request(*p);
    const auto changes = ioChanges(*p);
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0].thread, std::this_thread::get_id()) << c.name;
    EXPECT_EQ(p->latency(), 0) << c.name;
    c.request(*p);
    EXPECT_EQ(ioChanges(*p).size(), 1u) << c.name;
  }
}

TEST(Latency, NeverAnnouncedFromInsideProcessing) {
  auto p = makePlugin();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    StereoBlock block(kBlock);
    for (int i = 0; !stop; ++i) {
      p->processReplacing(block.inputs(), block.outputs(), kBlock);
      if (i % 3 == 0) p->setParameter(kProcessHiss, (i / 3) % 2 ? 1.f : 0.f);
    }
  });
  for (int i = 0; i < 200; ++i) {
    p->setParameter(kProcessHiss, i % 2 ? 1.f : 0.f);
    p->dispatch(effEditIdle);
  }
  stop = true;
  audio.join();
  p->dispatch(effEditIdle);
  const auto changes = ioChanges(*p);
  EXPECT_FALSE(changes.empty());
  for (const auto& change : changes) {
    EXPECT_FALSE(change.duringProcessing);
    EXPECT_EQ(change.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(p->latency(), p->parameter(kProcessHiss) >= 1.f ? 255 : 0);
}

TEST(Latency, OneThreadHostLearnsOfTheChangeWhenProcessingStops) {
  // A host that processes and sets parameters on one thread, as an offline renderer does.
  auto p = makePlugin();
  StereoBlock block(kBlock);
  p->processReplacing(block.inputs(), block.outputs(), kBlock);
  p->setParameter(kProcessHiss, 0.f);
  EXPECT_TRUE(ioChanges(*p).empty());
  p->suspend();
  EXPECT_EQ(ioChanges(*p).size(), 1u);
  EXPECT_EQ(p->latency(), 0);
  // Suspended, the thread is no longer the audio thread: changes go out at once.
  p->setParameter(kProcessHiss, 1.f);
  EXPECT_EQ(ioChanges(*p).size(), 2u);
  EXPECT_EQ(p->latency(), 255);
}

TEST(Latency, ProgramChangeAnnouncesOnce) {
  auto p = makePlugin();
  p->setProgram(20);
  p->setParameter(kProcess, 0.f);  // stored in program 20
  p->setParameter(kProcessHiss, 0.f);
  p->setProgram(6);
  p->clearCalls();
  p->setProgram(20);
  EXPECT_EQ(ioChanges(*p).size(), 1u);
  EXPECT_EQ(p->latency(), 0);
  p->setProgram(6);
  EXPECT_EQ(ioChanges(*p).size(), 2u);
  EXPECT_EQ(p->latency(), 255);
  p->setProgram(7);  // the same delay
  EXPECT_EQ(ioChanges(*p).size(), 2u);
}

TEST(Latency, CompensatedRenderIsAlignedAndKeepsTheEnd) {
  const int frames = 20000;
  std::vector<float> in(frames, 0.f), outL, outR;
  in[5000] = 0.5f;
  in[frames - 50] = 0.5f;
  for (float hiss : {1.f, 0.f}) {
    auto p = makePlugin();
    p->setProgram(6);
    p->setParameter(kProcessHiss, hiss);
    p->renderCompensated(in, in, outL, outR, kBlock);
    ASSERT_EQ(outL.size(), (size_t)frames);
    // Both impulses come out at their own frames, out of near silence.
    for (int at : {5000, frames - 50}) {
      float before = 0;
      for (int i = at - 100; i < at; ++i) before = std::max(before, std::fabs(outL[i]));
      EXPECT_GT(std::fabs(outL[at]), 100 * before) << "hiss " << hiss << " frame " << at;
    }
  }
}
