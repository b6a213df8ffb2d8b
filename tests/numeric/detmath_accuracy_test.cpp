// Dense sweeps of each function over the ranges the plug-in uses (and wider),
// against long double references rounded to float.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/detmath.h"
#include "tests/numeric/reference_check.h"

using detmath_test::Rng;
using detmath_test::Tally;
using detmath_test::bits_of;
using detmath_test::float_of;

namespace {

// Results are within about 0.52 ulp; this bound leaves room without hiding a broken path.
constexpr double kMaxUlp = 0.75;

// Prints the tally before checking it, so the figures appear on a pass too. The checks are
// EXPECTs, so one failing sweep can report a float mismatch, too many near-midpoint points and a
// large ulp error together.
void expect_accurate(const Tally& t) {
  t.print();
  EXPECT_EQ(t.float_mismatches, 0) << t.name << ": first at (" << static_cast<double>(t.first_bad_a) << ", "
                                   << static_cast<double>(t.first_bad_b) << ")";
  // The allowance grows with the sweep but is at least 10: 2,000,000 points allow 20, while
  // 250,002 points give 2 by integer division and so allow 10.
  EXPECT_LE(t.near_midpoint, std::max(10L, t.points / 100000)) << t.name;
  EXPECT_LT(t.max_ulp, kMaxUlp) << t.name << ": worst at (" << static_cast<double>(t.worst_a) << ", "
                                << static_cast<double>(t.worst_b) << ")";
}

// Widening a double to long double is exact, so the reference is computed for the very arguments
// that detmath::pow receives. Only the powl result carries an error of its own.
long double ref_pow(double x, double y) { return powl(static_cast<long double>(x), static_cast<long double>(y)); }

TEST(DetmathPow, LiteralBasesWithFloatExponents) {
  const double bases[] = {65536, 30, 300, 128, 2, 20, 32, 64, 0.125, 0.0025};
  for (double b : bases) {
    Tally t("pow(" + std::to_string(b) + ", y)");
    for (int i = 0; i <= 200000; ++i) {  // y in [0, 1]
      // The quotient is rounded to float and then widened, so y is a double that holds a float
      // value. The ends are exact: i = 0 gives 0 and i = 200000 gives 1.
      const double y = static_cast<float>(i / 200000.0);
      t.add(ref_pow(b, y), detmath::pow(b, y), b, y);
    }
    for (int i = 0; i <= 50000; ++i) {  // y = r/44100 in [0.5, 4.36]
      const double y = static_cast<float>(0.5 + 3.86 * i / 50000.0);
      t.add(ref_pow(b, y), detmath::pow(b, y), b, y);
    }
    expect_accurate(t);
  }
}

TEST(DetmathPow, CurveExponent) {
  Tally t("pow(2m, 1.2)");
  // Consecutive bit patterns of positive floats are consecutive floats, so adding 5 to the integer
  // steps through m evenly within a binade. Both ends must stay positive for this to hold.
  for (std::uint32_t b = bits_of(0.23f); b <= bits_of(0.5f); b += 5) {  // every 5th float m
    // Doubling is exact, so x runs from about 0.46 to 1 with no extra rounding. The exponent 1.2
    // stays a double that no float can hold.
    const double x = 2.0 * float_of(b);
    t.add(ref_pow(x, 1.2), detmath::pow(x, 1.2), x, 1.2);
  }
  expect_accurate(t);
}

TEST(DetmathPow, IntegerPowersOfSqrtHalf) {
  const double b = std::sqrt(0.5);
  Tally t("pow(sqrt(0.5), k)");
  // The results run from about 2^64.5 at k = -129 down to about 2^-63 at k = 126. For even k they
  // lie close to a power of two but not on it, as b is the rounded square root: k = 2 gives just
  // over 0.5.
  for (int k = -129; k <= 126; ++k) t.add(ref_pow(b, k), detmath::pow(b, k), b, k);
  expect_accurate(t);
}

// x log-spaced over [1e-30, 1e30], y over [-4, 4]: once with double arguments and once
// with arguments that are floats (the float path shared with powf).
TEST(DetmathPow, WideGrid) {
  Tally td("pow wide, double args");
  Tally tf("pow wide, float args");
  for (int i = 0; i < 2000; ++i) {
    // The offset 0.318 keeps x off exact powers of ten: i = 0 gives an exponent of about -29.99,
    // and no i makes it 0, so x is never 1.
    const double x = std::pow(10.0, -30.0 + 60.0 * (i + 0.318) / 2000.0);
    for (int j = 0; j < 1000; ++j) {
      // The half step keeps y away from 0, and the small term in i gives each x its own set of y
      // values. That shift reaches at most about 0.0002, well under the grid step of 0.008.
      const double y = -4.0 + 8.0 * (j + 0.5) / 1000.0 + 1e-7 * i;
      td.add(ref_pow(x, y), detmath::pow(x, y), x, y);
      // The rounded arguments are a different problem from x and y, so the reference is computed
      // again from xf and yf.
      const double xf = static_cast<float>(x), yf = static_cast<float>(y);
      tf.add(ref_pow(xf, yf), detmath::pow(xf, yf), xf, yf);
    }
  }
  expect_accurate(td);
  expect_accurate(tf);
}

// Large exponents push y*ln(x) towards the overflow and underflow limits.
TEST(DetmathPow, LargeResults) {
  Rng rng(7);
  Tally t("pow near over/underflow");
  for (int i = 0; i < 300000; ++i) {
    const double x = std::exp(rng.uniform(-20, 20));
    // Dividing by ln(x) makes y*ln(x) equal the drawn value. For x = e^10 and a draw of 700, y is
    // 70 and the result e^700, still below the overflow limit near e^709.78.
    const double y = rng.uniform(-700, 700) / std::log(x);
    t.add(ref_pow(x, y), detmath::pow(x, y), x, y);
  }
  expect_accurate(t);
}

// The audio path: k = powf(tranEnv, boostExponent).
TEST(DetmathPowf, EnvelopeRange) {
  Rng rng(1);
  Tally t("powf(env in [1e-9, 4], y in [1, 2])");
  long differs_from_pow = 0;
  for (int i = 0; i < 2000000; ++i) {
    // Log-spaced from 1e-9 up to 1e-9 * 4e9 = 4, so small envelope values get as many points per
    // decade as large ones.
    const float x = static_cast<float>(1e-9 * std::pow(4e9, (i + 0.5) / 2000000.0));
    const float y = static_cast<float>(rng.uniform(1.0, 2.0));
    const float got = detmath::powf(x, y);
    // Comparing values is enough here: x is positive and y lies between 1 and 2, so no NaN or
    // signed zero arises. Counting keeps a broken path from printing up to two million failures.
    if (got != static_cast<float>(detmath::pow(x, y))) ++differs_from_pow;
    t.add(ref_pow(x, y), got, x, y);
  }
  t.max_ulp = 0;  // a float result: the ulp check does not apply
  expect_accurate(t);
  EXPECT_EQ(differs_from_pow, 0);
}

// Random float bit patterns: every magnitude of x, and y over a wide range.
TEST(DetmathPowf, RandomFloats) {
  Rng rng(2);
  Tally t("powf random floats");
  long differs_from_pow = 0;
  for (int i = 0; i < 1000000; ++i) {
    // The remainder stays below the bit pattern of infinity, so x is finite and not negative, with
    // zero and the subnormals included.
    const float x = float_of(static_cast<std::uint32_t>(rng.next() % 0x7f800000u));
    // Odd i keeps y within 8, where many results fit a float; even i goes up to 200, where many
    // overflow or vanish.
    const float y = static_cast<float>(i % 2 ? rng.uniform(-8, 8) : rng.uniform(-200, 200));
    const float got = detmath::powf(x, y);
    // Bits are compared rather than values, so a zero of the wrong sign counts as a difference.
    if (bits_of(got) != bits_of(static_cast<float>(detmath::pow(x, y)))) ++differs_from_pow;
    t.add(ref_pow(x, y), got, x, y);
  }
  t.max_ulp = 0;
  expect_accurate(t);
  EXPECT_EQ(differs_from_pow, 0);
}

TEST(DetmathExp, Ranges) {
  Tally t("exp [-3, 0]");
  for (int i = 0; i <= 2000000; ++i) {
    const double x = -3.0 * i / 2000000.0;
    t.add(expl(static_cast<long double>(x)), detmath::exp(x), x);
  }
  expect_accurate(t);
  Rng rng(3);
  Tally w("exp [-745, 709.7]");
  for (int i = 0; i < 1000000; ++i) {
    // The top stays just under ln(DBL_MAX), about 709.78, so nothing overflows. Below about -708.4
    // the results are subnormal doubles.
    const double x = rng.uniform(-745.0, 709.7);
    w.add(expl(static_cast<long double>(x)), detmath::exp(x), x);
  }
  for (int i = 0; i < 200000; ++i) {  // small arguments
    // The scale runs from 2^0 down to 2^-59, so x shrinks until exp(x) rounds to 1.
    const double x = std::ldexp(rng.uniform(-1, 1), -static_cast<int>(rng.next() % 60));
    w.add(expl(static_cast<long double>(x)), detmath::exp(x), x);
  }
  expect_accurate(w);
}

TEST(DetmathLog10, FloatsOfAnyMagnitudeAndDoubles) {
  Rng rng(4);
  Tally t("log10 random positive floats");
  for (int i = 0; i < 2000000; ++i) {
    // Adding 1 after the remainder gives patterns 1 to 0x7f7fffff, that is the smallest subnormal
    // up to FLT_MAX. Zero and infinity cannot occur.
    const float x = float_of(1u + static_cast<std::uint32_t>(rng.next() % 0x7f7fffffu));
    t.add(log10l(static_cast<long double>(x)), detmath::log10(x), x);
  }
  expect_accurate(t);
  Tally d("log10 doubles");
  for (int i = 0; i < 500000; ++i) {
    const double x = std::exp(rng.uniform(-740, 709));
    d.add(log10l(static_cast<long double>(x)), detmath::log10(x), x);
    // Close to 1 the logarithm itself goes to 0, so a small absolute error would already be a
    // large one in ulps.
    const double n = 1.0 + std::ldexp(rng.uniform(-1, 1), -static_cast<int>(rng.next() % 50));  // near 1
    d.add(log10l(static_cast<long double>(n)), detmath::log10(n), n);
  }
  expect_accurate(d);
  double p = 1.0;
  // Powers of ten up to 10^22 are exact doubles, so the repeated product carries no error and
  // log10 must return the integer itself. 10^23 is no longer exact, hence the end at 22.
  for (int e = 0; e <= 22; ++e, p *= 10) EXPECT_EQ(detmath::log10(p), e) << p;
}

TEST(DetmathSinCos, Ranges) {
  Tally s("sin (0, 2.3]"), c("cos (0, 2.3]");
  for (int i = 1; i <= 2000000; ++i) {
    const double w = 2.3 * i / 2000000.0;
    s.add(sinl(static_cast<long double>(w)), detmath::sin(w), w);
    c.add(cosl(static_cast<long double>(w)), detmath::cos(w), w);
  }
  expect_accurate(s);
  expect_accurate(c);
  Rng rng(5);
  Tally sw("sin [-1e6, 1e6]"), cw("cos [-1e6, 1e6]");
  for (int i = 0; i < 500000; ++i) {
    // Half the points stay within 20, since a uniform draw over the wide range would hardly ever
    // land there.
    const double x = i % 2 ? rng.uniform(-1e6, 1e6) : rng.uniform(-20, 20);
    sw.add(sinl(static_cast<long double>(x)), detmath::sin(x), x);
    cw.add(cosl(static_cast<long double>(x)), detmath::cos(x), x);
  }
  // Near multiples of pi/2 the reduction must keep the tiny result accurate.
  for (int k = 1; k < 600000; k += 7) {
    // The product is formed in long double and rounded once, so x is about as near to k*pi/2 as a
    // double gets. The step of 7 alternates odd and even k, which brings cos and sin close to zero
    // in turn. The largest x is about 942,000, inside the range of the sweep above.
    const double x = static_cast<double>(k * 1.5707963267948966192313216916397514L);
    sw.add(sinl(static_cast<long double>(x)), detmath::sin(x), x);
    cw.add(cosl(static_cast<long double>(x)), detmath::cos(x), x);
  }
  expect_accurate(sw);
  expect_accurate(cw);
}

}  // namespace
