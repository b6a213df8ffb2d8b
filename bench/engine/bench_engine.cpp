// The engine against its straightforward per-frame form (the tests' reference engine), in
// one run: both render the same music-like signal with the same settings (program 0, every
// section on), stereo and mono, in blocks of 1, 16, 64, 512 and 4096 frames. Every
// measurement of the fast engine is followed at once by the same measurement of the
// reference, and the whole round is repeated, so that both see the same machine; each
// figure is the median over the rounds of a ratio taken within one round, with the 10th
// and 90th percentiles as its spread. Each measurement is the quickest of three passes.
// Absolute times are printed too, but on a shared machine only the ratios mean something.
//
// Usage: bench_engine [rounds]   (default 15)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The quickest of a few passes back to back: an interrupt or a neighbour's burst only ever
// adds time, so the minimum is the figure least disturbed by the machine.
template <class Pass>
double quickest(Pass pass) {
  double best = pass();
  for (int i = 1; i < kPasses; ++i) best = std::min(best, pass());
  return best;
}

std::string key(bool mono, int block) { return std::string(mono ? "mono" : "stereo") + "/" + std::to_string(block); }

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const bool wide = detmath::avx2Available();
  std::map<std::string, std::unique_ptr<Pair>> pairs;
  for (bool mono : {false, true}) pairs[key(mono, 0)] = std::make_unique<Pair>(mono);

  // Per round: fast and reference time per frame for every path and block; with AVX2 at
  // hand, the fast engine once more on the SSE2 kernels.
  std::map<std::string, std::vector<double>> fastTimes, refTimes, narrowTimes;
  for (int round = 0; round < rounds + 1; ++round) {  // round 0 warms up and is not counted
    for (bool mono : {false, true}) {
      Pair& p = *pairs[key(mono, 0)];
      for (int block : kBlocks) {
        const double f = quickest([&] { return fast(p, block); });
        const double r = quickest([&] { return referenceForm(p, block); });
        double n = f;
        if (wide) {
          detmath::useKernels(detmath::Kernels::Sse2);
          n = quickest([&] { return fast(p, block); });
          detmath::useKernels(detmath::Kernels::Avx2);
        }
        if (round == 0) continue;
        fastTimes[key(mono, block)].push_back(f);
        refTimes[key(mono, block)].push_back(r);
        narrowTimes[key(mono, block)].push_back(n);
      }
    }
  }

  // Ratios within each round.
  auto ratios = [&](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> v;
    for (size_t i = 0; i < a.size(); ++i) v.push_back(a[i] / b[i]);
    return spreadOf(v);
  };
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
  line("stereo, 1-frame blocks / 512, per frame", ratios(fastTimes["stereo/1"], fastTimes["stereo/512"]), "2.5");
  line("stereo, 16-frame blocks / 512, per frame", ratios(fastTimes["stereo/16"], fastTimes["stereo/512"]), "1.1");
  line("mono / stereo at 512", ratios(fastTimes["mono/512"], fastTimes["stereo/512"]), "0.55");
  if (wide) {
    line("AVX2 / SSE2 kernels, stereo 512", ratios(fastTimes["stereo/512"], narrowTimes["stereo/512"]), "0.90");
    line("AVX2 / SSE2 kernels, mono 512", ratios(fastTimes["mono/512"], narrowTimes["mono/512"]), "0.90");
  } else {
    std::printf("no AVX2 on this processor: the SSE2 kernels only\n");
  }
  return 0;
}
