// Filter designs, in float, with sines and cosines from our own math.
#include "engine/Biquad.h"

#include "numeric/detmath.h"

namespace {
constexpr float kTwoPi = 6.28318530717958647692f;
}

// q and sr must not be zero. At freq = sr / 4 and q = 1, alpha is 0.5, so b0 = 1/3, b2 = -1/3 and
// a2 = 1/3.
BiquadCoefs designBandPass(float freq, float q, float sr) {
  const float w = kTwoPi * freq / sr;
  const float alpha = (float)detmath::sin(w) / (2.0f * q);
  const float k = 1.0f / (1.0f + alpha);
  BiquadCoefs c;
  c.b0 = alpha * k;
  c.b1 = 0.0f;
  c.b2 = -alpha * k;
  c.a1 = -2.0f * (float)detmath::cos(w) * k;
  c.a2 = (1.0f - alpha) * k;
  return c;
}

BiquadCoefs designHighPass(float freq, float sr) {
  const float w = kTwoPi * freq / sr;
  const float alpha = (float)detmath::sin(w) / 2.0f;
  const float k = 1.0f / (1.0f + alpha);
  const float cw = (float)detmath::cos(w);
  BiquadCoefs c;
  c.b0 = (1.0f + cw) * 0.5f * k;
  c.b1 = -(1.0f + cw) * k;
  // Equal to b0 exactly, which lets the filter loops compute (in + x2) * b0 without a separate b2.
  c.b2 = c.b0;
  c.a1 = -2.0f * cw * k;
  c.a2 = (1.0f - alpha) * k;
  return c;
}
