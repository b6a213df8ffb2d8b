// The engine against its straightforward per-frame form (the tests' reference engine), in
// one run: both render the same music-like signal with the same settings (program 0, every
// section on), stereo and mono, in blocks of 1, 16, 64, 512 and 4096 frames. Every
// measurement of the fast engine is followed at once by the same measurement of the
// reference, and the whole round is repeated, so that both see the same machine; each
// figure is the median over the rounds of a ratio taken within one round, with the 10th
// and 90th percentiles as its spread. Each measurement is the quickest of three passes, the
// passes of the fast engine, the reference and the fast engine on the SSE2 kernels taking
// turns; times are the thread's processor time. Absolute times are printed too, but on a
// shared machine only the ratios mean something. The processor (its brand string, family and
// model) and the kernel set head the output: the ratios move between processor generations.
//
// Usage: bench_engine [--table] [--sse2] [rounds]   (default 15 rounds)
//   --table  the README's table of figures (Markdown) instead of the full report
//   --sse2   the SSE2 kernels throughout, as on a processor without AVX2
#include <cpuid.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/EffectRig.h"
#include "tests/engine/MusicSignal.h"
#include "tests/engine/ReferenceTwin.h"
#include "bench/RoundTimes.h"
#include "numeric/detmath.h"

using namespace testing_support;
using bench::perFrame;
using bench::Spread;
using bench::spreadOf;

namespace {

constexpr size_t kSignalFrames = 1 << 16;
const int kBlocks[] = {1, 16, 64, 512, 4096};
constexpr int kPasses = 3;

const StereoSignal& signal() {
  static const StereoSignal s = musicSignal(kSignalFrames);
  return s;
}

// One effect and its reference twin on one path, with their own output buffers.
struct Pair {
  explicit Pair(bool mono) : rig(!mono), twin(rig, !mono), outL(kSignalFrames), outR(kSignalFrames) {}
  EffectRig rig;
  ReferenceTwin twin;
  std::vector<float> outL, outR;
};

double fast(Pair& p, int block) {
  const auto& s = signal();
  return perFrame(kSignalFrames, block, [&](size_t pos, int n) {
    float* in[2] = {const_cast<float*>(s.left.data() + pos), const_cast<float*>(s.right.data() + pos)};
    float* out[2] = {p.outL.data() + pos, p.outR.data() + pos};
    p.rig.effect().processReplacing(in, out, n);
  });
}

double referenceForm(Pair& p, int block) {
  const auto& s = signal();
  return perFrame(kSignalFrames, block, [&](size_t pos, int n) {
    float* in[2] = {const_cast<float*>(s.left.data() + pos), const_cast<float*>(s.right.data() + pos)};
    float* out[2] = {p.outL.data() + pos, p.outR.data() + pos};
    p.twin.process(in, out, n, true);
  });
}

std::string key(bool mono, int block) { return std::string(mono ? "mono" : "stereo") + "/" + std::to_string(block); }

// The processor's brand string with its family and model, from cpuid.
std::string processor() {
  unsigned regs[12] = {};
  unsigned a, b, c, d;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000004u) return "unknown processor";
  for (unsigned leaf = 0; leaf < 3; ++leaf)
    __get_cpuid(0x80000002u + leaf, &regs[4 * leaf], &regs[4 * leaf + 1], &regs[4 * leaf + 2], &regs[4 * leaf + 3]);
  char brand[49] = {};
  std::memcpy(brand, regs, 48);
  std::string name(brand);
  name.erase(0, name.find_first_not_of(' '));
  if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
    unsigned family = (a >> 8) & 0xf, model = (a >> 4) & 0xf;
    if (family == 0xf) family += (a >> 20) & 0xff;
    if (family == 0x6 || family >= 0xf) model += ((a >> 16) & 0xf) << 4;
    name += " (family " + std::to_string(family) + ", model " + std::to_string(model) + ")";
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  bool table = false, forceSse2 = false;
  int rounds = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--table") == 0)
      table = true;
    else if (std::strcmp(argv[i], "--sse2") == 0)
      forceSse2 = true;
    else if (argv[i][0] >= '0' && argv[i][0] <= '9')
      rounds = std::max(3, std::atoi(argv[i]));
    else {
      std::fprintf(stderr, "usage: bench_engine [--table] [--sse2] [rounds]\n");
      return 2;
    }
  }
  if (forceSse2) detmath::useKernels(detmath::Kernels::Sse2);
  const bool wide = detmath::kernels() == detmath::Kernels::Avx2;
  std::map<std::string, std::unique_ptr<Pair>> pairs;
  for (bool mono : {false, true}) pairs[key(mono, 0)] = std::make_unique<Pair>(mono);

  // Per round: fast and reference time per frame for every path and block; with AVX2 in use,
  // the fast engine once more on the SSE2 kernels. Each is the quickest of a few passes (an
  // interrupt or a neighbour's burst only ever adds time), the forms taking turns pass by
  // pass, so that a change in the machine's load falls on all of them.
  std::map<std::string, std::vector<double>> fastTimes, refTimes, narrowTimes;
  for (int round = 0; round < rounds + 1; ++round) {  // round 0 warms up and is not counted
    for (bool mono : {false, true}) {
      Pair& p = *pairs[key(mono, 0)];
      for (int block : kBlocks) {
        double f = 1e30, r = 1e30, n = 1e30;
        for (int pass = 0; pass < kPasses; ++pass) {
          f = std::min(f, fast(p, block));
          r = std::min(r, referenceForm(p, block));
          if (wide) {
            detmath::useKernels(detmath::Kernels::Sse2);
            n = std::min(n, fast(p, block));
            detmath::useKernels(detmath::Kernels::Avx2);
          }
        }
        if (round == 0) continue;
        fastTimes[key(mono, block)].push_back(f);
        refTimes[key(mono, block)].push_back(r);
        narrowTimes[key(mono, block)].push_back(wide ? n : f);
      }
    }
  }

  // Ratios within each round.
  auto ratios = [&](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> v;
    for (size_t i = 0; i < a.size(); ++i) v.push_back(a[i] / b[i]);
    return spreadOf(v);
  };
  auto times = [&](const char* a, const char* b) { return ratios(fastTimes[a], fastTimes[b]); };
  const std::string machine = processor();
  const char* kernelSet = wide                       ? "AVX2 (the AVX2 / SSE2 rows: the same run on the SSE2 kernels)"
                          : detmath::avx2Available() ? "SSE2 (forced)"
                                                     : "SSE2 (no AVX2 on this processor)";

  if (table) {
    std::printf(
        "Processor: %s. Kernels: %s. bench_engine --table %d: medians of %d rounds, spread from the "
        "10th to the 90th percentile.\n\n",
        machine.c_str(), kernelSet, rounds, rounds);
    std::printf("| figure | median | spread |\n|---|---|---|\n");
    auto row = [](const char* name, Spread s) {
      std::printf("| %s | %#.3g | %#.3g\u2013%#.3g |\n", name, s.median, s.low, s.high);
    };
    row("stereo, 512-frame blocks: engine / frame-by-frame form",
        ratios(fastTimes["stereo/512"], refTimes["stereo/512"]));
    row("mono, 512-frame blocks: engine / frame-by-frame form", ratios(fastTimes["mono/512"], refTimes["mono/512"]));
    row("stereo, 1-frame blocks / 512-frame blocks, per frame", times("stereo/1", "stereo/512"));
    row("stereo, 16-frame blocks / 512-frame blocks, per frame", times("stereo/16", "stereo/512"));
    row("mono / stereo, 512-frame blocks", times("mono/512", "stereo/512"));
    if (wide) {
      row("AVX2 / SSE2 kernels, stereo, 512-frame blocks", ratios(fastTimes["stereo/512"], narrowTimes["stereo/512"]));
      row("AVX2 / SSE2 kernels, mono, 512-frame blocks", ratios(fastTimes["mono/512"], narrowTimes["mono/512"]));
    }
    return 0;
  }

  std::printf("processor: %s\nkernels: %s\n\n", machine.c_str(), kernelSet);
  std::printf("fast engine (%s kernels) against the per-frame reference: medians of %d interleaved rounds,\n"
              "spread from the 10th to the 90th percentile\n\n",
              wide ? "AVX2" : "SSE2", rounds);
  std::printf("%-7s %6s %10s %10s %22s %22s\n", "path", "block", "fast ns", "ref ns", "fast / reference",
              "per frame / at 512");
  for (bool mono : {false, true})
    for (int block : kBlocks) {
      const std::string k = key(mono, block);
      const Spread vsRef = ratios(fastTimes[k], refTimes[k]);
      const Spread vs512 = ratios(fastTimes[k], fastTimes[key(mono, 512)]);
      std::printf("%-7s %6d %10.1f %10.1f %8.3f (%.3f-%.3f) %8.3f (%.3f-%.3f)\n", mono ? "mono" : "stereo", block,
                  spreadOf(fastTimes[k]).median * 1e9, spreadOf(refTimes[k]).median * 1e9, vsRef.median, vsRef.low,
                  vsRef.high, vs512.median, vs512.low, vs512.high);
    }

  std::printf("\n%-44s %8s %17s %8s\n", "target", "median", "spread", "limit");
  auto line = [](const char* name, Spread s, const char* limit) {
    std::printf("%-44s %8.3f   (%.3f-%.3f) %8s\n", name, s.median, s.low, s.high, limit);
  };
  line("stereo 512: fast / reference", ratios(fastTimes["stereo/512"], refTimes["stereo/512"]), "0.20");
  line("stereo, 1-frame blocks / 512, per frame", times("stereo/1", "stereo/512"), "2.5");
  line("stereo, 16-frame blocks / 512, per frame", times("stereo/16", "stereo/512"), "1.1");
  line("mono / stereo at 512", times("mono/512", "stereo/512"), "0.55");
  if (wide) {
    line("AVX2 / SSE2 kernels, stereo 512", ratios(fastTimes["stereo/512"], narrowTimes["stereo/512"]), "0.90");
    line("AVX2 / SSE2 kernels, mono 512", ratios(fastTimes["mono/512"], narrowTimes["mono/512"]), "0.90");
  }
  return 0;
}
