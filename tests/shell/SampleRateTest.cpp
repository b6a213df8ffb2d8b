// The sample rate a host sets, in the orders real hosts set it: a fresh insert that sets no
// parameter, parameters sent before the rate, a rate changed between two renders. Each must
// sound exactly as an effect whose program was chosen after the rate.
#include <gtest/gtest.h>

#include <functional>

#include "core/Parameters.h"
#include "tests/engine/MusicSignal.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

constexpr VstInt32 kBlock = 256;

// Renders a music-like signal of half a second at `rate` in blocks of kBlock frames.
std::vector<float> render(vsthost::Plugin& p, float rate) {
  const StereoSignal s = musicSignal((size_t)(rate / 2), rate);
  std::vector<float> out;
  StereoBlock b(kBlock);
  for (size_t pos = 0; pos + kBlock <= s.left.size(); pos += kBlock) {
    std::copy(s.left.begin() + (long)pos, s.left.begin() + (long)pos + kBlock, b.inL.begin());
    std::copy(s.right.begin() + (long)pos, s.right.begin() + (long)pos + kBlock, b.inR.begin());
    p.effect()->processReplacing(p.effect(), b.inputs(), b.outputs(), kBlock);
    out.insert(out.end(), b.outL.begin(), b.outL.end());
    out.insert(out.end(), b.outR.begin(), b.outR.end());
  }
  return out;
}

// Index of the first sample whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (bitsOf(a[i]) != bitsOf(b[i])) return (long)i;
  return -1;
}

std::unique_ptr<vsthost::Plugin> fresh() {
  auto p = vsthost::Plugin::create(pluginLibrary().entry());
  p->open();
  return p;
}

// What our own host does: the rate first, then the program.
std::vector<float> programAfterRate(float rate, VstInt32 program) {
  auto p = fresh();
  p->setSampleRate(rate);
  p->setBlockSize(kBlock);
  p->setProgram(program);
  p->resume();
  return render(*p, rate);
}

struct HostOrder {
  const char* name;
  // Brings a fresh effect to processing at `rate` with `program`'s values.
  std::function<void(vsthost::Plugin&, float rate, VstInt32 program)> start;
};

// Program 0 is what a fresh effect holds; the others are sent as values, as a host restoring
// its own copy does.
void sendValues(vsthost::Plugin& p, VstInt32 program) {
  auto source = fresh();
  source->setProgram(program);
  for (VstInt32 i = 0; i < kNumParams; ++i) p.setParameter(i, source->parameter(i));
}

const HostOrder kOrders[] = {
    {"fresh insert: rate, block size, on",
     [](vsthost::Plugin& p, float rate, VstInt32 program) {
       if (program != 0) sendValues(p, program);
       p.setSampleRate(rate);
       p.setBlockSize(kBlock);
       p.resume();
     }},
    {"all values at 44100 Hz, then the rate",
     [](vsthost::Plugin& p, float rate, VstInt32 program) {
       sendValues(p, program);
       p.setSampleRate(rate);
       p.setBlockSize(kBlock);
       p.resume();
     }},
    {"running at 44100 Hz, then off, a new rate, on",
     [](vsthost::Plugin& p, float rate, VstInt32 program) {
       // The hiss remover's cutoff is running state that suspend keeps, so it stays off in the
       // first render, which has then no trace left in the second.
       p.setBlockSize(kBlock);
       sendValues(p, program);
       p.setParameter(kProcessHiss, 0.0f);
       p.resume();
       render(p, 44100.0f);
       p.suspend();
       p.setSampleRate(rate);
       p.setParameter(kProcessHiss, 1.0f);
       p.resume();
     }},
};

}  // namespace

TEST(SampleRate, EveryHostOrderSoundsAsTheProgramChosenAfterTheRate) {
  for (float rate : {22050.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f})
    for (VstInt32 program : {0, 6}) {
      const std::vector<float> expected = programAfterRate(rate, program);
      for (const HostOrder& order : kOrders) {
        auto p = fresh();
        order.start(*p, rate, program);
        EXPECT_EQ(firstDifference(render(*p, rate), expected), -1)
            << order.name << ", " << rate << " Hz, program " << program;
      }
    }
}

// Rates the mapping cannot design at are stored as given; the designs stay as they were, and
// the next valid rate designs them again.
TEST(SampleRate, UnusableRatesLeaveTheDesignsAlone) {
  auto p = fresh();
  p->setParameter(kFreq, 1.0f);
  for (float rate : {0.0f, -96000.0f, __builtin_nanf(""), __builtin_inff(), -__builtin_inff()}) {
    p->setSampleRate(rate);
    EXPECT_EQ(p->parameterDisplay(kFreq), "16000.00") << rate;
  }
  p->setSampleRate(22050.0f);
  EXPECT_EQ(p->parameterDisplay(kFreq), "8018.181");
}
