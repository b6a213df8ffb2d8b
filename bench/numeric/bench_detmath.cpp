// Throughput of powf on the audio path's argument range: scalar, two-lane SSE2 and
// the C library for comparison. Times are per pair of results (two lanes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/detmath.h"
#include "numeric/detmath_simd.h"

namespace {

// Each array holds 2 * 1024 = 2048 floats, a multiple of every step used below (2, 4, 64 and 512),
// so no loop needs a tail for leftover values.
constexpr int kPairs = 1024;

// The operands and results that all the benchmarks share. The fixed seed gives them the same
// arguments in every run, so their times can be compared.
struct Inputs {
  alignas(16) float x[2 * kPairs];
  alignas(16) float y[2 * kPairs];
  alignas(16) float out[2 * kPairs];
  Inputs() {
    std::uint32_t s = 12345;
    auto uni = [&s] {
      // The multiplication wraps modulo 2^32 by design. Dropping the low 8 bits leaves 24, and
      // scaling by 2^-24 gives a value from 0 up to but not including 1.
      s = s * 1664525u + 1013904223u;
      return static_cast<double>(s >> 8) * 0x1p-24;
    };
    for (int i = 0; i < 2 * kPairs; ++i) {
      // Drawing the exponent uniformly spreads the values evenly over the orders of magnitude: 0
      // gives 1e-9, 0.5 gives about 6.3e-5, and values near 1 approach 4.
      x[i] = static_cast<float>(1e-9 * std::pow(4e9, uni()));  // envelope, 1e-9 .. 4
      y[i] = static_cast<float>(1.0 + uni());                  // exponent, 1 .. 2
    }
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so filling the arrays
// is not measured.
Inputs& inputs() {
  static Inputs in;
  return in;
}

void BM_DetmathPowfScalar(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; ++i) in.out[i] = detmath::powf(in.x[i], in.y[i]);
    // These two calls make the compiler treat the results as used and memory as changed, so it
    // can't drop the stores or the computation behind them.
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  // One item is a pair, so this loop makes two calls per item.
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_DetmathPowf2Inline(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; i += 2) {
      // Loads exactly two floats into the low lanes and zeroes the upper ones. The casts only
      // reinterpret bits.
      const __m128 vx = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.x + i)));
      const __m128 vy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in.y + i)));
      // Stores only the low two lanes, so the last pair ends exactly at the array's end.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(in.out + i), _mm_castps_si128(detmath::powf2_ps(vx, vy)));
    }
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_DetmathPowf2x2Inline(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; i += 4) {
      const __m128 vx = _mm_loadu_ps(in.x + i);
      const __m128 vy = _mm_loadu_ps(in.y + i);
      __m128 o0, o1;
      // The second pair is moved from the high lanes into the low ones for the call. Joining the
      // low halves of o0 and o1 puts the four results back in input order.
      detmath::powf2x2_ps(vx, vy, _mm_movehl_ps(vx, vx), _mm_movehl_ps(vy, vy), o0, o1);
      _mm_storeu_ps(in.out + i, _mm_movelh_ps(o0, o1));
    }
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

// The audio path's form: one exponent for a run of envelope values.
constexpr float kCommonExponent = 1.37f;

void BM_DetmathPowf2x2CommonExponent(benchmark::State& state) {
  Inputs& in = inputs();
  const __m128 vy = _mm_set1_ps(kCommonExponent);
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; i += 4) {
      const __m128 vx = _mm_loadu_ps(in.x + i);
      __m128 o0, o1;
      // All four lanes of vy are equal, so the second pair needs no shuffle of its exponents.
      detmath::powf2x2_ps(vx, vy, _mm_movehl_ps(vx, vx), vy, o0, o1);
      _mm_storeu_ps(in.out + i, _mm_movelh_ps(o0, o1));
    }
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

// Runs of range(0) values on the kernel set range(1) (0 SSE2, 1 AVX2).
void BM_DetmathPowfN(benchmark::State& state) {
  Inputs& in = inputs();
  const int run = static_cast<int>(state.range(0));
  const auto kernels = state.range(1) ? detmath::Kernels::Avx2 : detmath::Kernels::Sse2;
  // Checked before the kernels are switched. SkipWithError does not leave the function, hence the
  // return.
  if (kernels == detmath::Kernels::Avx2 && !detmath::avx2Available()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  // The kernel choice outlives this function, so it is put back after the loop for the benchmarks
  // that follow.
  const detmath::Kernels before = detmath::kernels();
  detmath::useKernels(kernels);
  for (auto _ : state) {
    // The run length must divide 2048, or the last call would pass the arrays' end: 512 makes 4
    // calls, 64 makes 32.
    for (int i = 0; i < 2 * kPairs; i += run) detmath::powf_n(in.x + i, kCommonExponent, in.out + i, run);
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  detmath::useKernels(before);
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_DetmathPowf2Call(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; i += 2) detmath::powf2(in.x + i, in.y + i, in.out + i);
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_LibcPowf(benchmark::State& state) {
  Inputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < 2 * kPairs; ++i) in.out[i] = ::powf(in.x[i], in.y[i]);
    benchmark::DoNotOptimize(in.out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
}

}  // namespace

BENCHMARK(BM_DetmathPowfScalar);
BENCHMARK(BM_DetmathPowf2Inline);
BENCHMARK(BM_DetmathPowf2x2Inline);
BENCHMARK(BM_DetmathPowf2x2CommonExponent);
// The product gives four cases: runs of 512 and of 64, each on both kernel sets.
BENCHMARK(BM_DetmathPowfN)->ArgNames({"run", "avx2"})->ArgsProduct({{512, 64}, {0, 1}});
BENCHMARK(BM_DetmathPowf2Call);
BENCHMARK(BM_LibcPowf);
BENCHMARK_MAIN();
