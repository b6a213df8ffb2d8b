// Special values: NaN, infinities, signed zeros, negative bases, limits.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "numeric/detmath.h"
#include "tests/numeric/reference_check.h"

namespace {

// NAN and INFINITY are float constants; widening them to double keeps them NaN and infinite.
const double kNaN = NAN;
const double kInf = INFINITY;

// Same value, same sign of zero, or both NaN.
::testing::AssertionResult same(double got, double want) {
  // The condition picks the test by what is wanted. For a wanted NaN, a NaN of either sign and
  // with any payload passes. Otherwise == rejects a NaN result, and the signbit test is needed
  // because 0.0 == -0.0 is true.
  if (std::isnan(want) ? std::isnan(got) : (got == want && std::signbit(got) == std::signbit(want)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

// One row of the table: the arguments and the exact result, compared with no tolerance.
struct PowCase {
  double x, y, want;
};

// The table covers the rules that override NaN (y = 0 or x = 1), the sign of results for negative
// bases, and both ends of the double range. A negative base needs the parity of y: 2^52 + 1 is odd
// and still exact, so (-1)^y is -1, while 2^60 and 2^70 are even.
TEST(DetmathSpecial, Pow) {
  // The smallest positive subnormal double. 2^-1076 is less than half of it and so must round to
  // 0.
  const double tiny = std::ldexp(1.0, -1074);
  const PowCase cases[] = {
      {2, 0, 1},       {kNaN, 0, 1},     {kNaN, -0.0, 1},   {kInf, 0, 1},      {1, kNaN, 1},
      {1, kInf, 1},    {1, -kInf, 1},    {kNaN, 1, kNaN},   {2, kNaN, kNaN},   {-1, kInf, 1},
      {-1, -kInf, 1},  {0.5, kInf, 0},   {0.5, -kInf, kInf}, {2, kInf, kInf},  {2, -kInf, 0},
      {-3, kInf, kInf}, {-0.5, kInf, 0}, {0, 3, 0},         {-0.0, 3, -0.0},   {-0.0, 2, 0},
      {-0.0, 0.5, 0},  {0, -1, kInf},    {-0.0, -1, -kInf}, {-0.0, -2, kInf},  {-0.0, -0.5, kInf},
      {kInf, 2, kInf}, {kInf, -2, 0},    {-kInf, 3, -kInf}, {-kInf, 2, kInf},  {-kInf, -3, -0.0},
      {-kInf, -2, 0},  {-kInf, 0.5, kInf}, {-2, 3, -8},     {-2, 2, 4},        {-2, -1, -0.5},
      {-2, 0.5, kNaN}, {-8, 1.0 / 3, kNaN}, {-2, 0x1p60, kInf}, {-0.5, 0x1p60, 0}, {-1, 0x1p70, 1},
      {-1, 3, -1},     {-1, 0x1p52 + 1, -1}, {-2, 1025, -kInf}, {2, 1024, kInf},  {2, 1023, 0x1p1023},
      {2, -1022, 0x1p-1022}, {2, -1074, tiny}, {2, -1076, 0}, {1e300, 2, kInf}, {1e-300, 2, 0},
      {4, 0.5, 2},     {64, 0.5, 8},     {65536, 0.25, 16}, {tiny, 0.5, 0x1p-537}, {DBL_MAX, 1, DBL_MAX},
      {3, 1e20, kInf}, {3, -1e20, 0},    {0.999, 1e300, 0}, {1.0 + 0x1p-52, 0x1p62, kInf}, {10, -2, 0.01},
  };
  // EXPECT_TRUE lets the loop go on after a failure, so one run lists each wrong case.
  for (const PowCase& c : cases) EXPECT_TRUE(same(detmath::pow(c.x, c.y), c.want)) << "pow(" << c.x << ", " << c.y << ")";
}

// With two NaN arguments the result carries the first one's payload, whatever operand
// order a compiler would choose for x + y.
TEST(DetmathSpecial, NaNPayloadIsDeterministic) {
  using detmath_test::bits_of;
  using detmath_test::double_of;
  using detmath_test::float_of;
  // Two quiet NaNs that differ in sign and payload. Each is tried as the first argument, so code
  // that returned the second one, or chose by sign or size, would fail one of the two checks.
  const double a = double_of(0x7ff8000000012345ull), b = double_of(0xfff8000000abcdefull);
  EXPECT_EQ(bits_of(detmath::pow(a, b)), bits_of(a));
  EXPECT_EQ(bits_of(detmath::pow(b, a)), bits_of(b));
  // The same pair of checks for powf, with quiet float NaNs of opposite sign.
  const float fa = float_of(0x7fc01234u), fb = float_of(0xffc0abcdu);
  EXPECT_EQ(bits_of(detmath::powf(fa, fb)), bits_of(fa));
  EXPECT_EQ(bits_of(detmath::powf(fb, fa)), bits_of(fb));
}

// The four functions share the signature double(double), so a function pointer in each row lets
// one table and one loop serve them all.
TEST(DetmathSpecial, ExpLog10SinCos) {
  struct Case {
    double (*f)(double);
    const char* name;
    double x, want;
  };
  const double tiny = std::ldexp(1.0, -1074);
  // The exp rows bracket both limits. 709.79 lies just above ln(DBL_MAX), about 709.783, and must
  // give infinity. The switch from the smallest subnormal to 0 is at ln(2^-1075), about -745.133,
  // so -745.13 gives tiny and -745.14 gives 0.
  const Case cases[] = {
      {detmath::exp, "exp", kNaN, kNaN},       {detmath::exp, "exp", kInf, kInf},
      {detmath::exp, "exp", -kInf, 0},         {detmath::exp, "exp", 0, 1},
      {detmath::exp, "exp", -0.0, 1},          {detmath::exp, "exp", 709.79, kInf},
      {detmath::exp, "exp", 1000, kInf},       {detmath::exp, "exp", -745.14, 0},
      {detmath::exp, "exp", -745.13, tiny},    {detmath::exp, "exp", -1000, 0},
      {detmath::exp, "exp", 1e-300, 1},        {detmath::log10, "log10", kNaN, kNaN},
      {detmath::log10, "log10", -1, kNaN},     {detmath::log10, "log10", -kInf, kNaN},
      {detmath::log10, "log10", 0, -kInf},     {detmath::log10, "log10", -0.0, -kInf},
      {detmath::log10, "log10", kInf, kInf},   {detmath::log10, "log10", 1, 0},
      {detmath::log10, "log10", 0.1, -1},      {detmath::log10, "log10", 1e-300, -300},
      {detmath::log10, "log10", 1e300, 300},   {detmath::sin, "sin", kNaN, kNaN},
      {detmath::sin, "sin", kInf, kNaN},       {detmath::sin, "sin", -kInf, kNaN},
      {detmath::sin, "sin", 0, 0},             {detmath::sin, "sin", -0.0, -0.0},
      {detmath::sin, "sin", 1e-300, 1e-300},   {detmath::sin, "sin", -tiny, -tiny},
      {detmath::cos, "cos", kNaN, kNaN},       {detmath::cos, "cos", kInf, kNaN},
      {detmath::cos, "cos", 0, 1},             {detmath::cos, "cos", -0.0, 1},
      {detmath::cos, "cos", 1e-300, 1},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(c.f(c.x), c.want)) << c.name << "(" << c.x << ")";

  // The near side of the overflow limit: exp(709.78) is about 1.793e308 and must still be finite
  // or larger than the bound, while 709.79 in the table is already infinite.
  EXPECT_GT(detmath::exp(709.78), 1.7e308);
  // Doubles near 323 are about 5.7e-14 apart, so the tolerance allows less than two steps.
  EXPECT_NEAR(detmath::log10(tiny), -323.30621534311580, 1e-13);
  // Beyond the reduced range sin and cos only promise a deterministic value in [-1, 1].
  for (double x : {0x1p21, 1e7, 1e15, 1e300, DBL_MAX, -1e200}) {
    for (double v : {detmath::sin(x), detmath::cos(x)}) {
      // Written as two comparisons that must hold, so a NaN fails as well.
      EXPECT_TRUE(v >= -1.0 && v <= 1.0) << x << " -> " << v;
    }
  }
}

// powf: the float results of the special cases, including float over- and underflow
// and subnormal results.
TEST(DetmathSpecial, Powf) {
  struct Case {
    float x, y, want;
  };
  const float fnan = NAN, finf = INFINITY;
  // The smallest positive subnormal float, 2^-149.
  const float dmin = std::ldexp(1.0f, -149);
  // Several rows have results that fit a double and leave the float range only when rounded.
  // 2^-150 is halfway between 0 and dmin, and the tie goes to the even value, 0. Likewise 2^128
  // becomes infinity, and so does dmin^-1 = 2^149.
  const Case cases[] = {
      {fnan, 0, 1},        {1, fnan, 1},          {fnan, 2, fnan},      {2, fnan, fnan},
      {0, 2, 0},           {-0.0f, 3, -0.0f},     {0, -1, finf},        {-0.0f, -1, -finf},
      {finf, 0.5f, finf},  {finf, -0.5f, 0},      {-finf, 3, -finf},    {-2, 3, -8},
      {-2, 0.5f, fnan},    {2, 128, finf},        {2, 127, 0x1p127f},   {2, -149, dmin},
      {2, -150, 0},        {2, -126, 0x1p-126f},  {dmin, 2, 0},        {dmin, 1, dmin},
      {dmin, -1, finf},    {1e-30f, 5, 0},        {1e30f, 5, finf},     {FLT_MAX, 1, FLT_MAX},
      {0.5f, finf, 0},     {2, finf, finf},       {2, -finf, 0},        {-1, finf, 1},
      {3, 1e30f, finf},    {3, -1e30f, 0},        {0.9999f, 1e30f, 0},  {4, 0.5f, 2},
  };
  for (const Case& c : cases) {
    // The floats widen to double exactly, with infinities, NaN and the sign of zero kept, so the
    // double comparison loses nothing.
    EXPECT_TRUE(same(detmath::powf(c.x, c.y), c.want)) << "powf(" << c.x << ", " << c.y << ")";
  }
}

}  // namespace
