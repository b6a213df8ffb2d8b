// powf_n (one exponent for a run of values) gives the bits of the scalar powf for every
// input, on the SSE2 and the AVX2 kernels alike; its quick kernel stays well inside the error
// its midpoint guard allows for.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "numeric/detmath.h"
#include "numeric/detmath_simd.h"
#include "tests/numeric/reference_check.h"

using detmath_test::bits_of;
using detmath_test::float_of;
using detmath_test::Rng;

namespace {

const float kExponents[] = {1.0f,     1.37f,    2.0f,     0.5f,   1.999f, -1.3f,   3.0f,     7.5f,
                            40.0f,    -0.7f,    1e-30f,   0.0f,   -0.0f,  1e-45f,  FLT_MAX,  -FLT_MAX,
                            INFINITY, -INFINITY, NAN,     4.0f};

// The audio path's envelopes, values around 1 and arbitrary bits (zeros, negatives,
// subnormals, infinities and NaNs among them).
std::vector<float> inputs(int kind, int n, Rng& rng) {
  std::vector<float> x(n);
  for (float& v : x) {
    if (kind == 0) v = static_cast<float>(1e-9 * std::pow(4e9, rng.uniform(0, 1)));
    else if (kind == 1) v = static_cast<float>(rng.uniform(0.9, 1.1));
    else v = float_of(static_cast<std::uint32_t>(rng.next()));
  }
  return x;
}

long count_differences(const std::vector<float>& x, float y, const std::vector<float>& got) {
  long bad = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (bits_of(got[i]) != bits_of(detmath::powf(x[i], y)) && bad++ < 5)
      ADD_FAILURE() << "powf_n(" << x[i] << ", " << y << ") = " << got[i];
  }
  return bad;
}

// Each test runs on both kernel sets, back on the processor's own choice afterwards.
class PowfN : public ::testing::TestWithParam<detmath::Kernels> {
 protected:
  void SetUp() override {
    if (GetParam() == detmath::Kernels::Avx2 && !detmath::avx2Available()) GTEST_SKIP() << "no AVX2 here";
    detmath::useKernels(GetParam());
  }
  void TearDown() override { detmath::useKernels(before); }
  const detmath::Kernels before = detmath::kernels();
};
INSTANTIATE_TEST_SUITE_P(Kernels, PowfN, ::testing::Values(detmath::Kernels::Sse2, detmath::Kernels::Avx2),
                         [](const auto& paramInfo) {
                           return paramInfo.param == detmath::Kernels::Sse2 ? "Sse2" : "Avx2";
                         });

TEST_P(PowfN, MatchesScalarPowfForEveryKindOfInput) {
  Rng rng(7);
  for (float y : kExponents) {
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<float> x = inputs(kind, 1 << 16, rng);
      std::vector<float> out(x.size());
      detmath::powf_n(x.data(), y, out.data(), static_cast<int>(x.size()));
      EXPECT_EQ(count_differences(x, y, out), 0) << "y = " << y << ", kind " << kind;
    }
  }
}

// Lengths around the 4- and 8-value groups and the 256-value stretches; in place as well, and the
// values past n stay untouched.
TEST_P(PowfN, AnyLengthAndInPlace) {
  Rng rng(11);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 255, 256, 257, 263, 600}) {
    std::vector<float> x = inputs(n % 3 == 0 ? 2 : 0, n, rng);
    x.push_back(-5.0f);
    std::vector<float> out(n + 1, 42.0f);
    detmath::powf_n(x.data(), 1.37f, out.data(), n);
    x.pop_back();
    EXPECT_EQ(out[n], 42.0f) << "n = " << n;
    out.pop_back();
    EXPECT_EQ(count_differences(x, 1.37f, out), 0) << "n = " << n;
    std::vector<float> inplace = x;
    detmath::powf_n(inplace.data(), 1.37f, inplace.data(), n);
    EXPECT_EQ(count_differences(x, 1.37f, inplace), 0) << "in place, n = " << n;
  }
}

// (1 + j 2^-12)^2 for odd j and (1 + j 2^-8)^3 for odd j lie exactly on a midpoint between
// two floats: the float rounding is a tie, which only the exact path can settle (to even).
TEST_P(PowfN, ExactMidpointsRoundToEven) {
  std::vector<float> sq, cube;
  for (int j = 1; j < 4000; j += 2) sq.push_back(1.0f + static_cast<float>(j) * 0x1p-12f);
  for (int j = 1; j < 60; j += 2) cube.push_back(1.0f + static_cast<float>(j) * 0x1p-8f);
  std::vector<float> out(sq.size());
  detmath::powf_n(sq.data(), 2.0f, out.data(), static_cast<int>(sq.size()));
  for (std::size_t i = 0; i < sq.size(); ++i) {
    const double exact = static_cast<double>(sq[i]) * sq[i];  // 48 bits: exact
    ASSERT_EQ(out[i], static_cast<float>(exact)) << sq[i];
  }
  out.resize(cube.size());
  detmath::powf_n(cube.data(), 3.0f, out.data(), static_cast<int>(cube.size()));
  for (std::size_t i = 0; i < cube.size(); ++i) {
    const double c = static_cast<double>(cube[i]);
    ASSERT_EQ(out[i], static_cast<float>(c * c * c)) << cube[i];  // 27 bits: exact
  }
}

// The guard is worth what the error bound under it is worth: the kernel's double results,
// where it settles them, stay within a quarter of the guard of the 2^-61-accurate double
// pow. It settles nearly all of the audio path's values (the rest costs a scalar call each).
TEST(PowfNQuickKernel, ErrorWellInsideTheGuard) {
  Rng rng(3);
  const double allowed = detmath::detail::kMidGuard / 4.0;
  for (float y : {1.0f, 1.37f, 2.0f, 0.5f, -1.3f, 3.0f, 7.5f, 0.01f}) {
    for (int kind = 0; kind < 2; ++kind) {
      const std::vector<float> x = inputs(kind, 1 << 18, rng);
      const __m128d yd = _mm_set1_pd(y);
      double worst = 0;
      long unsettled = 0, in_range = 0;
      for (std::size_t i = 0; i < x.size(); i += 4) {
        __m128d t01, t23, r01, r23;
        detmath::detail::powf_quick_t4(_mm_loadu_ps(&x[i]), yd, t01, t23);
        const int bad = detmath::detail::powf_quick_exp4(t01, t23, r01, r23);
        alignas(16) double r[4];
        _mm_store_pd(r, r01);
        _mm_store_pd(r + 2, r23);
        for (int j = 0; j < 4; ++j) {
          const double want = detmath::pow(x[i + j], y);
          if (std::fabs(std::log2(want)) >= 124) continue;  // off the kernel's range
          ++in_range;
          if (bad & (1 << j)) {
            ++unsettled;
            continue;
          }
          const double ulp = std::nextafter(want, INFINITY) - want;
          worst = std::max(worst, std::fabs(r[j] - want) / ulp);
        }
      }
      EXPECT_LE(worst, allowed) << "y = " << y << ", kind " << kind;
      EXPECT_LT(unsettled, in_range / 1000) << "y = " << y << ", kind " << kind;
    }
  }
}

}  // namespace
