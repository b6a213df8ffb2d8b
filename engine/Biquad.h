// Second-order filter coefficient sets and their designs (a0 normalised to 1).
#pragma once
#include "core/BiquadCoefs.h"

struct BiquadHistory {
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Band-pass with constant 0 dB peak gain at `freq` with quality `q`.
BiquadCoefs designBandPass(float freq, float q, float sr);
// High-pass with a Q of 1 at `freq`.
BiquadCoefs designHighPass(float freq, float sr);
