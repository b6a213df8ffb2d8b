// Deterministic elementary functions.
//
// Every function here is built from IEEE-754 double +, -, *, / and integer bit
// manipulation only (no C library math, no fused multiply-add), with tables that
// are literal hex-float constants. Given the same inputs they return the same bits
// on every compiler and platform that evaluates double arithmetic in SSE2 (or any
// other strict IEEE double unit) with round-to-nearest. All functions are pure:
// no global state, no allocation, no exceptions, safe to call from any thread.
//
// Accuracy: results are within about 0.6 ulp of double, so the float rounding of
// a result is the correctly rounded float of the exact value except when that
// exact value lies extremely close to a midpoint between two floats.
#pragma once

namespace detmath {

// x^y. Special values follow C99 Annex F: pow(x, +-0) = 1, pow(1, y) = 1 (even for
// NaN), NaN otherwise propagates, pow(+-0, y<0) = +-inf, pow(+-0, y>0) = +-0, a
// negative x with an integer y gives the signed result, with a non-integer y NaN;
// overflow gives inf and underflow 0.
double pow(double x, double y);
// e^x.
double exp(double x);
// Base-10 logarithm: log10(+-0) = -inf, log10(x<0) = NaN, exact for powers of 10.
double log10(double x);
// sin and cos are correctly reduced for |x| <= 2^20 (about 1.05e6). Beyond that the
// result is a deterministic value in [-1, 1] without meaning; inf and NaN give NaN.
double sin(double x);
double cos(double x);

// (float)pow((double)x, (double)y), bit for bit, for every input.
float powf(float x, float y);
// out[i] = powf(x[i], y[i]) for both lanes, bit-identical to powf, using SSE2.
// The inline form for hot loops is powf2_ps in detmath_simd.h.
void powf2(const float x[2], const float y[2], float out[2]);
// out[i] = powf(x[i], y) for i < n, bit-identical to powf, one exponent for all; for
// runs of values (throughput rather than latency). out may be x (in place).
void powf_n(const float* x, float y, float* out, int n);

// The instruction set of the run-wide kernels (powf_n). They give the same bits on every
// path: the wider one does the same double operations in the same order, without fused
// multiply-adds. At load the widest the processor has is chosen; tests and benchmarks may
// switch (a path that is not available stays unused).
enum class Kernels { Sse2, Avx2 };
// The AVX2 kernels are built on 64-bit Linux only: GCC cannot keep 32-byte spills aligned on
// the Windows targets' stacks. Code with kernels of its own uses the same condition.
#if (defined(__x86_64__) && !defined(_WIN32)) && (defined(__GNUC__) || defined(__clang__))
#define DETMATH_AVX2 1
#else
#define DETMATH_AVX2 0
#endif
bool avx2Available();
Kernels kernels();
void useKernels(Kernels k);

}  // namespace detmath
