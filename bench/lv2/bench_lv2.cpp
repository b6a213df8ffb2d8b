// The LV2 plug-ins' run against the VST 2 build's processReplacing, both as built libraries
// loaded the way hosts load them, in one run: the same music-like signal, the first factory
// preset, stereo and mono, in blocks of 1, 16, 64 and 512 frames. Each measurement through one format
// is followed at once by the same through the other, and the round is repeated; each figure is
// the median over the rounds of the ratio within a round (LV2 / VST 2), with the 10th and 90th
// percentiles as its spread. On a shared machine only the ratios mean something.
//
// Usage: bench_lv2 [rounds]   (default 15)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/Lv2Library.h"
#include "tests/engine/MusicSignal.h"
#include "core/Parameters.h"
#include "lv2/PortMap.h"
#include "effect/Programs.h"
#include "bench/RoundTimes.h"
#include "host/VstHost.h"

using namespace testing_support;
using bench::perFrame;
using bench::Spread;
using bench::spreadOf;

namespace {

constexpr size_t kFrames = 1 << 16;
constexpr float kRate = 44100.0f;

struct Lv2Plugin {
  const LV2_Descriptor* d = nullptr;
  LV2_Handle h = nullptr;
  float controls[kNumParams] = {}, outputs[3] = {};
  bool mono;

  explicit Lv2Plugin(bool monoPlugin) : mono(monoPlugin) {
    d = lv2Descriptor(TAV_LV2_DSP_PATH, mono ? 1 : 0);
    if (!d) return;
    h = d->instantiate(d, kRate, "", nullptr);
    ProgramRecord bank[kNumFactoryPresets];
    loadFactoryPresets(bank);
    for (uint32_t i = 0; i < (uint32_t)kNumParams; ++i) {
      controls[i] = lv2port::toPort((int32_t)i, bank[0].get((int32_t)i));
      d->connect_port(h, i, &controls[i]);
    }
    for (uint32_t i = 0; i < 3; ++i) d->connect_port(h, lv2port::kOverEnhancedPort + i, &outputs[i]);
    d->activate(h);
  }
  void run(const float* inL, const float* inR, float* outL, float* outR, int n) {
    const uint32_t channels = mono ? 1 : 2;
    d->connect_port(h, lv2port::kFirstAudioPort, const_cast<float*>(inL));
    d->connect_port(h, lv2port::kFirstAudioPort + channels, outL);
    if (!mono) {
      d->connect_port(h, lv2port::kFirstAudioPort + 1, const_cast<float*>(inR));
      d->connect_port(h, lv2port::kFirstAudioPort + 3, outR);
    }
    d->run(h, (uint32_t)n);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const StereoSignal s = musicSignal(kFrames);
  std::vector<float> outL(kFrames), outR(kFrames);
  std::string error;
  auto library = vsthost::Library::open(TAV_PLUGIN_PATH, &error);
  if (!library) {
    std::fprintf(stderr, "bench_lv2: %s\n", error.c_str());
    return 1;
  }

  std::printf("LV2 run against VST 2 processReplacing: medians of %d interleaved rounds, spread from the\n"
              "10th to the 90th percentile\n\n%-7s %6s %10s %10s %24s\n",
              rounds, "path", "block", "LV2 ns", "VST 2 ns", "LV2 / VST 2");
  for (bool mono : {false, true}) {
    Lv2Plugin lv2(mono);
    vsthost::HostConfig config;
    config.sampleRate = kRate;
    config.secondInputConnected = !mono;
    auto vst = vsthost::Plugin::create(library->entry(), config);
    if (!lv2.h || !vst) {
      std::fprintf(stderr, "bench_lv2: cannot make the plug-ins\n");
      return 1;
    }
    vst->open();
    vst->setSampleRate(kRate);
    vst->setProgram(0);
    vst->resume();
    for (int block : {1, 16, 64, 512}) {
      std::vector<double> lv2Times, vstTimes, ratios;
      for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
        const double a = perFrame(kFrames, block, [&](size_t pos, int n) {
          lv2.run(s.left.data() + pos, s.right.data() + pos, outL.data() + pos, outR.data() + pos, n);
        });
        const double b = perFrame(kFrames, block, [&](size_t pos, int n) {
          float* in[2] = {const_cast<float*>(s.left.data() + pos), const_cast<float*>(s.right.data() + pos)};
          float* out[2] = {outL.data() + pos, outR.data() + pos};
          vst->processReplacing(in, out, n);
        });
        if (round == 0) continue;
        lv2Times.push_back(a);
        vstTimes.push_back(b);
        ratios.push_back(a / b);
      }
      const Spread r = spreadOf(ratios);
      std::printf("%-7s %6d %10.1f %10.1f %8.3f (%.3f-%.3f)\n", mono ? "mono" : "stereo", block,
                  spreadOf(lv2Times).median * 1e9, spreadOf(vstTimes).median * 1e9, r.median, r.low, r.high);
    }
    lv2.d->deactivate(lv2.h);
    lv2.d->cleanup(lv2.h);
  }
  return 0;
}
