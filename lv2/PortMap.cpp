// Port values and normalised values. The quantities below are the mapping's own formulas,
// before the sample-rate clamp of the two frequencies (the engine applies that itself); a
// test holds them to the engine's mapping bit for bit.
#include "lv2/PortMap.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "numeric/detmath.h"

namespace lv2port {

namespace {

using K = Kind;
using U = Unit;
using S = Style;

}  // namespace

// clang-format off
const PortInfo kPorts[kNumParams] = {
//  symbol          kind           unit            style            range (normalised)  search domain
  {"thresh",        K::Quantity,   U::Coefficient, S::Logarithmic,  0.0f, 1.0f,         -4.0f, 4.0f},
  {"min_freq",      K::Quantity,   U::Hertz,       S::Logarithmic,  0.0f, 1.0f,         -8.0f, 8.0f},
  {"speed",         K::Normalised, U::None,        S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"noise_atten",   K::Normalised, U::Coefficient, S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"slope",         K::Normalised, U::None,        S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"tran_damp",     K::Quantity,   U::Coefficient, S::Continuous,   0.0f, 1.0f,        -64.0f, 64.0f},
  {"boost",         K::Quantity,   U::Ratio,       S::Logarithmic,  0.0f, 1.0f,        -16.0f, 16.0f},
  {"transients",    K::Quantity,   U::Coefficient, S::Continuous,   0.0f, 1.0f,          0.0f, 64.0f},
  {"enh_slope",     K::Normalised, U::None,        S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"enhance_s",     K::Normalised, U::None,        S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"freq",          K::Quantity,   U::Hertz,       S::Logarithmic,  0.0f, 1.0f,         -8.0f, 8.0f},
  {"q",             K::Quantity,   U::Q,           S::Logarithmic,  0.0f, 1.0f,         -8.0f, 8.0f},
  {"drive",         K::Normalised, U::None,        S::Continuous,   0.0f, 1.16f,         0.0f, 0.0f},
  {"first_out",     K::Normalised, U::None,        S::Continuous,   0.0f, 1.0f,          0.0f, 0.0f},
  {"harmonics",     K::Quantity,   U::Coefficient, S::Continuous,   0.0f, 1.0f,          0.0f, 64.0f},
  {"saturation",    K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"output",        K::Quantity,   U::Coefficient, S::Logarithmic,  0.0f, 1.0f,          0.0f, 64.0f},
  {"process",       K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"process_harm",  K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"process_enh",   K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"process_tran",  K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"process_hiss",  K::Normalised, U::None,        S::Toggle,       0.0f, 1.0f,          0.0f, 0.0f},
  {"stereo_mono",   K::Normalised, U::None,        S::Choice,      -1.0f, 1.0f,          0.0f, 0.0f},
};
// clang-format on

namespace {

float powOf(double base, float exponent) { return (float)detmath::pow(base, (double)exponent); }

// The quantity a quantity port carries; keep in step with the engine's parameter mapping.
float quantity(int32_t index, float v) {
  switch (index) {
    case kThresh: return powOf(65536., v) / 65536.0f;
    case kMinFreq: return 500.0f * powOf(30., v);
    case kTranDamp: return 0.85f * v;
    case kBoost: return powOf(2., v);
    case kTransients: return v * v * 8.0f;
    case kFreq: return 500.0f * powOf(32., v);
    case kQ: return powOf(20., v) / 4.0f;
    case kHarmonics: return v * v * 4.0f;
    case kOutput: return powOf(64., std::sqrt(std::sqrt(v))) / 32.0f;
    default: return v;
  }
}

// Floats in value order as unsigned integers, so that a search can step through them.
uint32_t orderKey(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

float fromOrderKey(uint32_t k) {
  const uint32_t b = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

}  // namespace

float toPort(int32_t index, float normalised) {
  if (!isParameterIndex(index)) return 0.0f;
  return kPorts[index].kind == Kind::Quantity ? quantity(index, normalised) : normalised;
}

float toNormalised(int32_t index, float value) {
  if (!isParameterIndex(index)) return 0.0f;
  const PortInfo& port = kPorts[index];
  if (port.kind == Kind::Normalised || value != value) return value;

  // The quantity rises with the normalised value over the domain: find the first normalised
  // value whose quantity reaches the port value (32 steps at most).
  uint32_t low = orderKey(port.domainLow), high = orderKey(port.domainHigh);
  if (!(quantity(index, fromOrderKey(high)) >= value)) return port.domainHigh;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (quantity(index, fromOrderKey(middle)) >= value)
      high = middle;
    else
      low = middle + 1;
  }
  // Rounding can make the quantity step back by one float now and then; look close by for
  // an exact hit before settling for the nearer neighbour.
  for (uint32_t d = 0; d <= 8; ++d) {
    for (uint32_t k : {low + d, low - d}) {
      if (k < orderKey(port.domainLow) || k > orderKey(port.domainHigh)) continue;
      const float q = quantity(index, fromOrderKey(k));
      if (std::memcmp(&q, &value, 4) == 0) return fromOrderKey(k);
    }
  }
  if (low > orderKey(port.domainLow)) {
    const float above = quantity(index, fromOrderKey(low));
    const float below = quantity(index, fromOrderKey(low - 1));
    if (value - below < above - value) return fromOrderKey(low - 1);
  }
  return fromOrderKey(low);
}

}  // namespace lv2port
