// Port values and normalised values: every normalised value a VST 2 host can send, and every
// factory preset value, must come back from its port value as one that gives the engine the
// same quantity, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/ParameterMapping.h"
#include "lv2/PortMap.h"
#include "effect/Programs.h"

using namespace lv2port;

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// The engine's own quantity for a quantity port, at a rate that leaves frequencies unclamped.
float engineQuantity(int32_t index, float v) {
  EngineQuantities q;
  mapParameter(q, index, v, 1e30f);
  switch (index) {
    case kThresh: return q.threshold;
    case kMinFreq: return q.minFreq;
    case kTranDamp: return q.tranDampCoef;
    case kBoost: return q.boostExponent;
    case kTransients: return q.transientAmount;
    case kFreq: return q.harmonicFreq;
    case kQ: return q.harmonicQ;
    case kHarmonics: return q.harmonicAmount;
    case kOutput: return q.outputGain;
    default: return v;
  }
}

// Normalised values to try: 0, 1, every factory preset value, and a walk through all floats in
// 0..1 with each step's neighbour.
std::vector<float> normalisedSamples() {
  std::vector<float> values = {0.0f, 1.0f, 0.5f, std::nextafter(1.0f, 0.0f), std::nextafter(0.0f, 1.0f)};
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  for (const ProgramRecord& record : bank)
    for (int32_t i = 0; i < kNumParams; ++i) values.push_back(record.get(i));
  for (uint32_t b = 0; b < bitsOf(1.0f); b += 40009) {
    values.push_back(floatOf(b));
    values.push_back(floatOf(b + 1));
  }
  return values;
}

}  // namespace

TEST(PortMap, QuantityPortsCarryTheEnginesOwnQuantity) {
  for (int32_t index = 0; index < kNumParams; ++index) {
    if (kPorts[index].kind != Kind::Quantity) continue;
    for (float v : {0.0f, 0.125f, 0.333f, 0.5f, 0.7f, 0.999f, 1.0f, 1.16f, -0.25f})
      EXPECT_EQ(bitsOf(toPort(index, v)), bitsOf(engineQuantity(index, v))) << kPorts[index].symbol << " at " << v;
  }
}

TEST(PortMap, EveryNormalisedValueSurvivesItsPortValue) {
  const std::vector<float> samples = normalisedSamples();
  for (int32_t index = 0; index < kNumParams; ++index) {
    long misses = 0;
    for (float v : samples) {
      if (index == kStereoMono || (index == kDrive && v > 1.0f)) continue;  // their own ranges, below
      if (v > 1.0f) continue;
      const float port = toPort(index, v);
      const float back = toNormalised(index, port);
      if (bitsOf(toPort(index, back)) != bitsOf(port) || bitsOf(engineQuantity(index, back)) != bitsOf(engineQuantity(index, v))) {
        if (misses++ < 3) ADD_FAILURE() << kPorts[index].symbol << ": " << v << " -> " << port << " -> " << back;
      }
    }
    EXPECT_EQ(misses, 0) << kPorts[index].symbol;
  }
}

TEST(PortMap, DeclaredRangesHoldEveryPresetAndTheWholeNormalisedRange) {
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  for (int32_t index = 0; index < kNumParams; ++index) {
    const float low = portMinimum(index), high = portMaximum(index);
    EXPECT_LE(low, toPort(index, 0.0f)) << kPorts[index].symbol;
    EXPECT_GE(high, toPort(index, 1.0f)) << kPorts[index].symbol;
    for (const ProgramRecord& record : bank) {
      const float port = toPort(index, record.get(index));
      EXPECT_TRUE(port >= low && port <= high) << kPorts[index].symbol << " in " << record.name << ": " << port;
      EXPECT_EQ(bitsOf(engineQuantity(index, toNormalised(index, port))), bitsOf(engineQuantity(index, record.get(index))))
          << kPorts[index].symbol << " in " << record.name;
    }
  }
  // The drums preset's Drive lies above 1 and the presets' StereoMono below 0: a host that
  // clamps to the declared range keeps both.
  EXPECT_EQ(portMaximum(kDrive), 1.16f);
  EXPECT_EQ(portMinimum(kStereoMono), -1.0f);
}

TEST(PortMap, ValuesOutsideTheRangeMapAsTheFormulaContinues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int32_t index;
    float port;
    float normalised;  // NaN: expect NaN
  };
  const Case cases[] = {
      {kFreq, 32000.0f, 1.2f},       // 500 x 32^1.2 = 32000 Hz
      {kFreq, 250.0f, -0.2f},        // an octave below the range
      {kQ, 0.0125f, -1.0f},          // 20^-1 / 4
      {kOutput, 0.001f, 0.0f},       // below anything the level can be: its lowest
      {kTransients, -1.0f, 0.0f},    // a square is never negative
      {kTranDamp, 1.7f, 2.0f},
      {kThresh, inf, 4.0f},          // the end of the search domain
      {kDrive, 3.0f, 3.0f},          // normalised ports pass everything through
      {kProcess, 0.999f, 0.999f},
      {kStereoMono, -7.0f, -7.0f},
      {kFreq, nan, nan},
      {kSpeed, nan, nan},
  };
  for (const Case& c : cases) {
    const float got = toNormalised(c.index, c.port);
    if (std::isnan(c.normalised)) {
      EXPECT_TRUE(std::isnan(got)) << kPorts[c.index].symbol;
    } else {
      EXPECT_NEAR(got, c.normalised, 1e-6f) << kPorts[c.index].symbol << " at " << c.port;
    }
  }
  EXPECT_EQ(toNormalised(kOutput, 0.001f), 0.0f);
}
