// Cost of processReplacing through the plug-in's interface record, per stereo frame, for
// the whole chain and for each section alone, stereo and mono, at several block sizes; each
// figure also as a ratio to a plain copy-with-multiply-add loop over the same buffers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MusicSignal.h"
#include "Parameters.h"
#include "VstHost.h"

namespace {

constexpr double kSampleRate = 44100.0;
constexpr size_t kSignalFrames = 1 << 16;
const int kBlockSizes[] = {1, 16, 64, 512, 4096};

struct Setup {
  const char* name;
  bool mono;
  int section;  // -1: all sections (program 0); otherwise the only section switch left on
};
const Setup kSetups[] = {
    {"all/stereo", false, -1},       {"all/mono", true, -1},         {"hiss/stereo", false, kProcessHiss},
    {"enhancer/stereo", false, kProcessEnh}, {"transients/stereo", false, kProcessTran},
    {"harmonics/stereo", false, kProcessHarm},
};

const testing_support::StereoSignal& signal() {
  static const testing_support::StereoSignal s = testing_support::musicSignal(kSignalFrames);
  return s;
}

vsthost::Library& library() {
  static std::unique_ptr<vsthost::Library> lib = vsthost::Library::open(TAV_PLUGIN_PATH);
  return *lib;
}

struct Result {
  double nsPerFrame;
};
// The best of every run of a benchmark (estimation runs and repetitions): on a shared
// machine the fastest run is the one least disturbed.
std::map<std::string, Result> results;  // "setup|block"
std::map<int, double> referenceNs;      // block -> ns per frame of the plain loop

// Runs `body(blockStart, blockLength)` over the whole signal per iteration and reports the
// time per frame.
template <class Body>
double timeFrames(benchmark::State& state, int block, Body body) {
  using Clock = std::chrono::steady_clock;
  int64_t frames = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (size_t pos = 0; pos + block <= kSignalFrames; pos += block) body(pos, block);
    frames += (int64_t)(kSignalFrames / block) * block;
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  const double perFrame = ns / (double)frames;
  state.counters["ns/frame"] = perFrame;
  state.counters["xRealTime"] = 1e9 / kSampleRate / perFrame;
  return perFrame;
}

void referenceLoop(benchmark::State& state) {
  const int block = (int)state.range(0);
  const auto& s = signal();
  std::vector<float> outL(kSignalFrames), outR(kSignalFrames);
  const float gain = 0.7f, offset = 1e-8f;
  const double ns = timeFrames(state, block, [&](size_t pos, int n) {
    const float* inL = s.left.data() + pos;
    const float* inR = s.right.data() + pos;
    float* oL = outL.data() + pos;
    float* oR = outR.data() + pos;
    for (int i = 0; i < n; ++i) {
      oL[i] = inL[i] * gain + offset;
      oR[i] = inR[i] * gain + offset;
    }
    benchmark::ClobberMemory();
  });
  if (!referenceNs.count(block) || ns < referenceNs[block]) referenceNs[block] = ns;
}

void engine(benchmark::State& state, Setup setup) {
  const int block = (int)state.range(0);
  vsthost::HostConfig config;
  config.secondInputConnected = !setup.mono;
  config.blockSize = block;
  auto p = vsthost::Plugin::create(library().entry(), config);
  p->open();
  p->setSampleRate((float)kSampleRate);
  p->setBlockSize(block);
  p->resume();
  if (setup.section >= 0)
    for (int s : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) p->setParameter(s, s == setup.section);
  const auto& sig = signal();
  std::vector<float> outL(kSignalFrames), outR(kSignalFrames);
  const double ns = timeFrames(state, block, [&](size_t pos, int n) {
    float* in[2] = {const_cast<float*>(sig.left.data() + pos), const_cast<float*>(sig.right.data() + pos)};
    float* out[2] = {outL.data() + pos, outR.data() + pos};
    p->processReplacing(in, out, n);
  });
  state.counters["xReference"] = referenceNs.count(block) ? ns / referenceNs[block] : 0.0;
  const std::string key = std::string(setup.name) + "|" + std::to_string(block);
  if (!results.count(key) || ns < results[key].nsPerFrame) results[key] = {ns};
}

void registerAll() {
  for (int b : kBlockSizes) benchmark::RegisterBenchmark("reference_loop", referenceLoop)->Arg(b);
  for (const Setup& s : kSetups)
    for (int b : kBlockSizes)
      benchmark::RegisterBenchmark((std::string("engine/") + s.name).c_str(), engine, s)->Arg(b);
}

void printSummary() {
  std::printf("\n%-20s %6s %10s %10s %10s %12s\n", "setup", "block", "ns/frame", "xRealTime", "xReference",
              "vs512");
  for (const Setup& s : kSetups) {
    const auto at512 = results.find(std::string(s.name) + "|512");
    for (int b : kBlockSizes) {
      const auto r = results.find(std::string(s.name) + "|" + std::to_string(b));
      if (r == results.end()) continue;
      const double ns = r->second.nsPerFrame;
      std::printf("%-20s %6d %10.2f %10.1f %10.1f %12.2f\n", s.name, b, ns, 1e9 / kSampleRate / ns,
                  referenceNs.count(b) ? ns / referenceNs[b] : 0.0,
                  at512 != results.end() ? ns / at512->second.nsPerFrame : 0.0);
    }
  }
  const auto stereo = results.find("all/stereo|512"), mono = results.find("all/mono|512");
  if (stereo != results.end() && mono != results.end())
    std::printf("mono / stereo at 512: %.2f\n", mono->second.nsPerFrame / stereo->second.nsPerFrame);
  for (int b : kBlockSizes)
    if (referenceNs.count(b)) std::printf("reference loop, block %d: %.3f ns/frame\n", b, referenceNs[b]);
}

}  // namespace

int main(int argc, char** argv) {
  if (!library().entry()) {
    std::fprintf(stderr, "cannot load %s\n", TAV_PLUGIN_PATH);
    return 1;
  }
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  return 0;
}
