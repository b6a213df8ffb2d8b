// One second-order filter coefficient set (a0 normalised to 1).
#pragma once

struct BiquadCoefs {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
