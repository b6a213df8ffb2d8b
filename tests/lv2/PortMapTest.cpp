// Port values in the editor's units: the table hosts are given, the factory presets through
// their port values, the editor's readout for a port value, and values outside the ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/Units.h"
#include "editor/ValueConverters.h"
#include "effect/Programs.h"
#include "engine/ParameterMapping.h"
#include "lv2/PortMap.h"

using namespace lv2port;

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// What the editor's readout shows for a normalised value, after it was set.
std::string readoutText(int32_t index, float v) {
  EngineQuantities q;
  mapParameter(q, index, v, 44100.0f);
  const ParameterInfo& row = kParameterTable[index];
  const float shown = readoutValueOf(index, row.readoutOnChange, engineValueOf(index, q, v), v);
  char text[256] = {};
  switch (row.readout) {
    case Readout::Decibel: dbStringConvert(shown, text); break;
    case Readout::Hertz: hzStringConvert(shown, text); break;
    case Readout::Number: floatStringConvert(shown, text); break;
    case Readout::Percent: percentStringConvert(shown, text); break;
    case Readout::Slope: slopeStringConvert(shown, text); break;
    case Readout::None: break;
  }
  return text;
}

// The figure a readout shows, and the step of its last digit.
struct Figure {
  double value, step;
};
Figure figureOf(int32_t index, const std::string& text) {
  if (text == "-oo dB") return {-INFINITY, 0.0};
  const double value = std::strtod(text.c_str(), nullptr);
  switch (kParameterTable[index].readout) {
    case Readout::Decibel: return {value, 0.1};
    case Readout::Number:
    case Readout::Slope: {
      const size_t point = text.find('.');
      const size_t digits = kParameterTable[index].readout == Readout::Slope ? 3 - point : 7 - point;
      return {value, std::pow(10.0, -(double)digits)};
    }
    default: return {value, 1.0};
  }
}

// The readout for a port value shows it to the readout's precision: less than one step of its
// last digit apart, and -oo dB for a level port's lowest value.
void expectShown(int32_t index, float port) {
  const std::string text = readoutText(index, toNormalised(index, limitToRange(port, declaredRange(index))));
  const Figure shown = figureOf(index, text);
  if (kPorts[index].silentLevel != 0.0f && port <= kPorts[index].silentLevel) {
    EXPECT_EQ(text, "-oo dB") << kPorts[index].symbol << " at " << port;
    return;
  }
  EXPECT_LT(std::fabs(shown.value - (double)port), shown.step) << kPorts[index].symbol << " at " << port << ": " << text;
}

// A figure as typed, with no more digits than the readout has, written as the readout writes it.
// The number readouts write the port's float itself, whose digits they truncate: 0.7 is
// 0.69999999 as a float and shows as 0.699999, as it does in the editor of the VST 2 build.
// (Readout::None: the figure with six decimals, as typed.)
std::string typedText(Readout readout, double typed) {
  char text[256] = {};
  switch (readout) {
    case Readout::Decibel: std::snprintf(text, sizeof text, "%.1fdB", typed); break;
    case Readout::Hertz: std::snprintf(text, sizeof text, "%.0fHz", typed); break;
    case Readout::Percent: std::snprintf(text, sizeof text, "%.0f%%", typed); break;
    case Readout::Number: floatStringConvert((float)typed, text); break;
    case Readout::Slope: slopeStringConvert((float)typed, text); break;
    case Readout::None: std::snprintf(text, sizeof text, "%.6f", typed); break;
  }
  return text;
}

}  // namespace

// The port table hosts show, against the parameter table: the unit is the readout's, the range
// runs from the readout at normalised 0 to the one at 1 (1.16 for Drive, the drums preset's),
// and the default is program 0's value, the one the plug-in starts with.
TEST(PortMap, PortTable) {
  const struct Row {
    const char* symbol;
    const char* name;
    Unit unit;
    float minimum, maximum, initial;
  } rows[kNumParams] = {
      {"thresh", "Threshold", Unit::Decibel, -96.3296f, 0.0f, -48.1648f},
      {"min_freq", "Minimum frequency", Unit::Hertz, 500.0f, 15000.0f, 2738.61f},
      {"speed", "Speed", Unit::Percent, 0.0f, 100.0f, 50.0f},
      {"noise_atten", "Attenuation", Unit::Decibel, -60.0f, 0.0f, -9.5511f},
      {"slope", "Transient slope", Unit::DecibelPerOctave, 0.0f, 12.0f, 6.0f},
      {"tran_damp", "High damping", Unit::Percent, 0.0f, 100.0f, 16.67f},
      {"boost", "Boost ratio", Unit::Ratio, 1.0f, 2.0f, 1.414214f},
      {"transients", "Transients", Unit::Decibel, -60.0f, 18.0618f, 3.7999f},
      {"enh_slope", "Enhancer slope", Unit::DecibelPerOctave, 0.0f, 6.0f, 3.0f},
      {"enhance_s", "Enhance", Unit::Percent, 0.0f, 100.0f, 50.0f},
      {"freq", "Harmonics frequency", Unit::Hertz, 500.0f, 16000.0f, 5656.85f},
      {"q", "Harmonics Q", Unit::Q, 0.25f, 5.0f, 0.677927f},
      {"drive", "Drive", Unit::Percent, 0.0f, 116.0f, 66.7f},
      {"first_out", "First out", Unit::Percent, 0.0f, 100.0f, 100.0f},
      {"harmonics", "Harmonics", Unit::Decibel, -60.0f, 12.0412f, 3.16725f},
      {"saturation", "Saturation", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"output", "Output", Unit::Decibel, -30.103f, 6.0206f, 0.273206f},
      {"process", "Process", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"process_harm", "Process harmonics", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"process_enh", "Process enhancer", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"process_tran", "Process transients", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"process_hiss", "Process hiss remover", Unit::Switch, 0.0f, 1.0f, 1.0f},
      {"stereo_mono", "Stereo/mono", Unit::Choice, -1.0f, 1.0f, -1.0f},
  };
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  for (int32_t index = 0; index < kNumParams; ++index) {
    const Row& row = rows[index];
    const PortInfo& port = kPorts[index];
    const Range range = declaredRange(index);
    SCOPED_TRACE(row.symbol);
    EXPECT_STREQ(port.symbol, row.symbol);
    EXPECT_STREQ(port.name, row.name);
    EXPECT_GT(std::strlen(port.comment), 30u);
    for (const char* c = port.symbol; *c; ++c) EXPECT_TRUE(std::isalnum((unsigned char)*c) || *c == '_');
    EXPECT_EQ(unitOf(index), row.unit);
    const float tolerance = 2e-6f * std::max(1.0f, std::fabs(row.maximum - row.minimum));
    EXPECT_NEAR(range.minimum, row.minimum, tolerance);
    EXPECT_NEAR(range.maximum, row.maximum, tolerance);
    EXPECT_NEAR(range.initial, row.initial, tolerance);
    EXPECT_EQ(bitsOf(range.initial), bitsOf(toPort(index, bank[0].get(index))));
    // The readout at the normalised ends shows the ends of the range.
    if (kParameterTable[index].readout != Readout::None) {
      EXPECT_EQ(readoutText(index, port.lowest), readoutText(index, toNormalised(index, range.minimum)));
      EXPECT_EQ(readoutText(index, port.highest), readoutText(index, toNormalised(index, range.maximum)));
      expectShown(index, range.minimum);
      expectShown(index, range.maximum);
    }
  }
}

// Every factory preset value comes back from its port value as itself, so the presets and the
// defaults give the engine exactly the VST 2 build's programs.
TEST(PortMap, EveryPresetValueComesBackAsItself) {
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  for (int32_t index = 0; index < kNumParams; ++index) {
    const Range range = declaredRange(index);
    for (const ProgramRecord& record : bank) {
      const float v = record.get(index);
      const float port = toPort(index, v);
      EXPECT_TRUE(port >= range.minimum && port <= range.maximum) << kPorts[index].symbol << " in " << record.name;
      EXPECT_EQ(bitsOf(toNormalised(index, limitToRange(port, range))), bitsOf(v))
          << kPorts[index].symbol << " in " << record.name << ": " << port;
    }
  }
}

// The editor's readout for a port value shows the port value to its own precision: a figure
// typed with no more digits than the readout has shows as typed; the range ends, the presets
// and every hundredth of each range, which no readout shows exactly, within a step of the last
// digit.
TEST(PortMap, TheReadoutShowsThePortValue) {
  const struct {
    int32_t index;
    double typed[6];
  } cases[] = {
      {kThresh, {-96.3, -72.0, -48.0, -40.0, -6.0, -0.5}},
      {kMinFreq, {500.0, 1000.0, 1234.0, 4000.0, 9999.0, 15000.0}},
      {kSpeed, {0.0, 1.0, 29.0, 33.0, 57.0, 99.0}},
      {kNoiseAtten, {-59.9, -40.0, -18.4, -6.0, -0.1, 0.0}},
      {kSlope, {0.0, 3.5, 6.0, 8.5, 11.9, 12.0}},
      {kTranDamp, {0.0, 16.0, 29.0, 57.0, 83.0, 100.0}},
      {kBoost, {1.0, 1.1, 1.25, 1.5, 1.75, 2.0}},
      {kTransients, {-59.9, -20.0, -6.0, 0.0, 12.5, 18.0}},
      {kEnhSlope, {0.0, 1.5, 2.0, 4.25, 5.5, 6.0}},
      {kEnhanceS, {0.0, 7.0, 29.0, 50.0, 58.0, 100.0}},
      {kFreq, {500.0, 1000.0, 2000.0, 5000.0, 12345.0, 16000.0}},
      {kQ, {0.25, 0.5, 0.7, 1.5, 3.3, 5.0}},
      {kDrive, {0.0, 29.0, 50.0, 87.0, 100.0, 110.0}},
      {kFirstOut, {0.0, 1.0, 29.0, 64.0, 99.0, 100.0}},
      {kHarmonics, {-59.9, -30.0, -6.0, -0.5, 6.0, 12.0}},
      {kOutput, {-30.1, -12.0, -6.0, -0.5, 0.0, 6.0}},
  };
  for (const auto& c : cases) {
    for (double typed : c.typed) {
      const std::string shown = readoutText(c.index, toNormalised(c.index, (float)typed));
      // Where no normalised value gives the float, the one above it shows the typed figure.
      const bool number = kParameterTable[c.index].readout == Readout::Number;
      if (!(number && shown == typedText(Readout::None, typed))) {
        EXPECT_EQ(shown, typedText(kParameterTable[c.index].readout, typed))
            << kPorts[c.index].symbol << " at " << typed;
      }
    }
  }
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  for (int32_t index = 0; index < kNumParams; ++index) {
    if (kParameterTable[index].readout == Readout::None) continue;
    const Range range = declaredRange(index);
    for (int step = 0; step <= 100; ++step)
      expectShown(index, range.minimum + (range.maximum - range.minimum) * (float)step / 100.0f);
    for (const ProgramRecord& record : bank) expectShown(index, toPort(index, record.get(index)));
  }
}

// A port value outside the range is its nearest end, NaN the default; at the lowest level a
// level port stands for nothing; a toggle is on above 0; StereoMono takes the nearest choice.
TEST(PortMap, ValuesOutsideTheRangeAndSwitches) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t index;
    float port, normalised;
  } cases[] = {
      {kThresh, inf, 1.0f},       {kThresh, -inf, 0.0f},        {kThresh, nan, 0.5f},
      {kFreq, 0.5f, 0.0f},        {kFreq, 1e30f, 1.0f},         {kFreq, -1e30f, 0.0f},
      {kQ, 0.0f, 0.0f},           {kDrive, 191.64f, 1.16f},     {kDrive, -3.0f, 0.0f},
      {kDrive, nan, 0.667f},      {kOutput, 1e30f, 1.0f},       {kOutput, -1e30f, 0.0f},
      {kNoiseAtten, -60.0f, 0.0f}, {kNoiseAtten, -1e30f, 0.0f}, {kTransients, -inf, 0.0f},
      {kHarmonics, 1e30f, 1.0f},  {kHarmonics, -60.0f, 0.0f},   {kSpeed, 100.0001f, 1.0f},
      {kProcess, 0.001f, 1.0f},   {kProcess, 0.0f, 0.0f},       {kProcess, -inf, 0.0f},
      {kSaturation, 0.49f, 1.0f}, {kSaturation, nan, 1.0f},     {kStereoMono, -7.0f, -1.0f},
      {kStereoMono, -0.4f, 0.0f}, {kStereoMono, 0.6f, 1.0f},    {kStereoMono, nan, -1.0f},
  };
  for (const auto& c : cases) {
    const float got = toNormalised(c.index, limitToRange(c.port, declaredRange(c.index)));
    EXPECT_EQ(got, c.normalised) << kPorts[c.index].symbol << " at " << c.port;
  }
  // Just above the lowest level, a little of it: the step to nothing is the last one.
  EXPECT_GT(toNormalised(kNoiseAtten, -59.99f), 0.0009f);
  EXPECT_LT(toNormalised(kNoiseAtten, -59.99f), 0.0011f);
}
