// The SSE2 powf gives the same bits as the scalar powf for every input.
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

// Counts lane results whose bits differ from scalar powf, checking the inline, the
// two-pair and the out-of-line forms.
long count_differences(const float* x, const float* y, std::size_t pairs) {
  // Counts lanes, not forms: a lane where several forms are wrong adds one.
  long bad = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const float* xs = x + 2 * i;
    const float* ys = y + 2 * i;
    // The partner is the next pair, and the last pair wraps round to the first, so no read goes
    // past the arrays. With a single pair it is its own partner.
    const std::size_t k = (i + 1) % pairs;  // partner pair for the two-pair form
    // setr puts the first argument in lane 0, so lanes 0 and 1 hold the pair. The two upper lanes
    // are filler and their results are not compared.
    const __m128 vx = _mm_setr_ps(xs[0], xs[1], 0, 0), vy = _mm_setr_ps(ys[0], ys[1], 0, 0);
    alignas(16) float v[4], w[4];
    _mm_store_ps(v, detmath::powf2_ps(vx, vy));
    __m128 o0, o1;
    detmath::powf2x2_ps(vx, vy, _mm_setr_ps(x[2 * k], x[2 * k + 1], 0, 0), _mm_setr_ps(y[2 * k], y[2 * k + 1], 0, 0),
                        o0, o1);
    _mm_store_ps(w, o0);
    float o[2];
    detmath::powf2(xs, ys, o);
    for (int lane = 0; lane < 2; ++lane) {
      // The comparison is on bits, so the sign of a zero and the payload of a NaN must match
      // scalar powf too.
      const std::uint32_t want = bits_of(detmath::powf(xs[lane], ys[lane]));
      // _mm_cvtss_f32 reads lane 0 only, so for lane 1 the shuffle first brings that value down.
      const float partner = _mm_cvtss_f32(lane ? _mm_shuffle_ps(o1, o1, 1) : o1);
      const bool partner_ok = bits_of(partner) == bits_of(detmath::powf(x[2 * k + lane], y[2 * k + lane]));
      if (bits_of(v[lane]) != want || bits_of(w[lane]) != want || bits_of(o[lane]) != want || !partner_ok) {
        // The count goes up for each differing lane, but only the first five are reported, which
        // keeps the output readable when a whole path is wrong.
        if (bad++ < 5) {
          ADD_FAILURE() << "powf(" << xs[lane] << ", " << ys[lane] << "): lane " << lane << " differs";
        }
      }
    }
  }
  return bad;
}

// The double results before the float rounding agree too: the float outputs alone
// would hide a differing operation order almost always.
long count_double_differences(const float* x, const float* y, std::size_t pairs) {
  long bad = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::size_t k = (i + 1) % pairs;
    const __m128 xs[2] = {_mm_setr_ps(x[2 * i], x[2 * i + 1], 0, 0), _mm_setr_ps(x[2 * k], x[2 * k + 1], 0, 0)};
    const __m128 ys[2] = {_mm_setr_ps(y[2 * i], y[2 * i + 1], 0, 0), _mm_setr_ps(y[2 * k], y[2 * k + 1], 0, 0)};
    // Zeroed so that they hold defined values whatever the calls below do; they are read only
    // where the call returned true.
    __m128d one[1] = {_mm_setzero_pd()}, two[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    const __m128 xs1[1] = {xs[0]}, ys1[1] = {ys[0]};
    const bool fast1 = detmath::detail::powf_pairs_pd<1>(xs1, ys1, one);
    const bool fast2 = detmath::detail::powf_pairs_pd<2>(xs, ys, two);
    // Scalar side of the comparison: whether each of the four values takes the fast path, and its
    // double result. The core runs only if the argument check passes, so want[n] may be read only
    // where scalar_fast[n] is true.
    bool scalar_fast[4];
    double want[4];
    for (int n = 0; n < 4; ++n) {
      // n = 0 and 1 are the lanes of pair i, n = 2 and 3 those of its partner k.
      const float xv = x[2 * (n < 2 ? i : k) + n % 2], yv = y[2 * (n < 2 ? i : k) + n % 2];
      scalar_fast[n] = detmath::detail::powf_fast_args(bits_of(xv), bits_of(yv)) &&
                       detmath::detail::powf_core(bits_of(xv), yv, want[n]);
    }
    const bool pair_i = scalar_fast[0] && scalar_fast[1];
    // The vector forms are all or nothing: each must report success exactly when all its lanes are
    // fast in scalar code. One slow value in pair k must make fast2 false while leaving fast1 as
    // it was.
    bool ok = fast1 == pair_i && fast2 == (pair_i && scalar_fast[2] && scalar_fast[3]);
    alignas(16) double d[2];
    if (fast1) {
      _mm_store_pd(d, one[0]);
      ok = ok && bits_of(d[0]) == bits_of(want[0]) && bits_of(d[1]) == bits_of(want[1]);
    }
    if (fast2) {
      for (int j = 0; j < 2; ++j) {
        _mm_store_pd(d, two[j]);
        // Result j holds lanes 2j and 2j + 1 of want, so j = 1 is checked against the partner
        // pair.
        ok = ok && bits_of(d[0]) == bits_of(want[2 * j]) && bits_of(d[1]) == bits_of(want[2 * j + 1]);
      }
    }
    if (!ok && bad++ < 5) ADD_FAILURE() << "double results differ at pair " << i;
  }
  return bad;
}

// Built on the first call and then shared. Beside the limits and signed zeros it holds values next
// to 1, the largest subnormal (0x007fffff), and NaNs with distinct payloads, among them a
// signalling one (0x7fa00001).
const std::vector<float>& special_floats() {
  static const std::vector<float> v = {
      0.0f, -0.0f, std::ldexp(1.0f, -149), float_of(0x007fffffu), 1e-40f, FLT_MIN, -FLT_MIN,
      1e-30f, 1e-9f, 0.5f, std::nextafter(1.0f, 0.0f), 1.0f, std::nextafter(1.0f, 2.0f), 2.0f,
      3.0f, 10.0f, 1e30f, FLT_MAX, INFINITY, -INFINITY, NAN, -NAN, float_of(0x7fa00001u),
      float_of(0xffc12345u), -1.0f, -2.0f, -0.5f, -3.5f, 0.75f, 127.0f, 128.0f, -149.0f,
      -150.0f, 1e10f, -1e10f, 1.5f};
  return v;
}

TEST(DetmathSimd, SpecialPairsInBothLanes) {
  const std::vector<float>& s = special_floats();
  std::vector<float> x, y;
  // Every special pair next to every other special pair (and next to itself).
  for (float xa : s)
    for (float ya : s) {
      // Taking every third entry gives twelve partners for each (xa, ya). The index 7k + 1 modulo
      // 36 pairs xb with an unrelated exponent: k = 3 takes entry 22.
      for (std::size_t k = 0; k < s.size(); k += 3) {
        const float xb = s[k], yb = s[(k * 7 + 1) % s.size()];
        // Adds two pairs, (a, b) and (b, a), so each value is tried in both lanes. The insert into
        // y below must use the same order.
        x.insert(x.end(), {xa, xb, xb, xa});
        y.insert(y.end(), {ya, yb, yb, ya});
      }
    }
  // The vectors hold two floats per pair, while the counters take a number of pairs.
  EXPECT_EQ(count_differences(x.data(), y.data(), x.size() / 2), 0);
  EXPECT_EQ(count_double_differences(x.data(), y.data(), x.size() / 2), 0);
}

TEST(DetmathSimd, RandomBitsAndEnvelopeRange) {
  Rng rng(11);
  const std::size_t n = 2000000;
  std::vector<float> x(2 * n), y(2 * n);
  for (std::size_t i = 0; i < 2 * n; ++i) {
    // i counts floats, so cases 0 and 1 are the two lanes of one pair and the default fills both
    // lanes of the next. Arbitrary bits thus sit beside ordinary values, and half the pairs are
    // wholly in the envelope range.
    switch (i % 4) {
      case 0:  // arbitrary bit patterns: negative, NaN, subnormal, anything
        x[i] = float_of(static_cast<std::uint32_t>(rng.next()));
        y[i] = float_of(static_cast<std::uint32_t>(rng.next()));
        break;
      case 1:  // positive x of any magnitude, moderate y
        x[i] = float_of(static_cast<std::uint32_t>(rng.next() % 0x7f800000u));
        y[i] = static_cast<float>(rng.uniform(-40, 40));
        break;
      default:  // the envelope range of the audio path
        // Drawn evenly in the logarithm between 1e-9 and 4, so quiet envelopes are as well covered
        // as loud ones.
        x[i] = static_cast<float>(std::exp(rng.uniform(std::log(1e-9), std::log(4.0))));
        y[i] = static_cast<float>(rng.uniform(1.0, 2.0));
        break;
    }
  }
  EXPECT_EQ(count_differences(x.data(), y.data(), n), 0);
  EXPECT_EQ(count_double_differences(x.data(), y.data(), n), 0);
}

}  // namespace
