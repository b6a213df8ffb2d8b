// The editor's value texts at the values where truncation and signs matter.
#include <gtest/gtest.h>

#include <string>

#include "editor/ValueConverters.h"

namespace {

// The converters take no buffer size, so the 256 bytes here must hold whatever they write. The
// buffer starts as an empty string, so a converter that left it untouched would read back as "".
std::string convert(void (*converter)(float, char*), float value) {
  char text[256] = "";
  converter(value, text);
  return text;
}

}  // namespace

TEST(Converters, EdgeCases) {
  // Most rows tell cutting from rounding: 0.29f lies just under 0.29, so percent gives 28%, and
  // 0.7f * 12 lies just under 8.4, so slope gives 8.39. Hertz rounds instead: 1234.5 becomes 1235.
  // Zero and negative gains have no logarithm and must give "-oo dB".
  const struct {
    void (*converter)(float, char*);
    float value;
    const char* text;
  } cases[] = {
      {floatStringConvert, 1.5f, "1.500000"},
      {floatStringConvert, 12.0f, "12.00000"},
      {floatStringConvert, 0.0f, "0.000000"},
      {floatStringConvert, -0.25f, "-0.25000"},
      {floatStringConvert, 0.7f, "0.699999"},
      {floatStringConvert, 1234567.5f, "1234567."},
      {floatStringConvert, 1e9f, " Huge!  "},
      {floatStringConvert, -1e8f, " Huge!  "},
      {slopeStringConvert, 6.0f, "6.00dB/oct"},
      {slopeStringConvert, 12.0f, "12.0dB/oct"},
      {slopeStringConvert, 0.0f, "0.00dB/oct"},
      {slopeStringConvert, 0.7f * 12.0f, "8.39dB/oct"},
      {hzStringConvert, 499.49f, "499Hz"},
      {hzStringConvert, 1234.5f, "1235Hz"},
      {percentStringConvert, 1.0f, "100%"},
      {percentStringConvert, 0.0f, "0%"},
      {percentStringConvert, 0.29f, "28%"},
      {percentStringConvert, 0.999f, "99%"},
      {percentStringConvert, 0.5f, "50%"},
      {dbStringConvert, 1.0f, "0.0dB"},
      {dbStringConvert, 0.5f, "-6.0dB"},
      {dbStringConvert, 2.0f, "6.0dB"},
      {dbStringConvert, 8.0f, "18.0dB"},
      {dbStringConvert, 1.0f / 65536.0f, "-96.3dB"},
      {dbStringConvert, 0.1f, "-19.9dB"},
      {dbStringConvert, 0.9f, "-0.9dB"},
      {dbStringConvert, 0.0f, "-oo dB"},
      {dbStringConvert, 1e-8f, "-oo dB"},
      {dbStringConvert, -2.0f, "-oo dB"},
      {labelStringConvert, 16.0f, "over enhanced"},
      {labelStringConvert, 16.9f, "over enhanced"},
      {labelStringConvert, 0.0f, "threshold"},
      {labelStringConvert, 18.0f, ""},
      {labelStringConvert, -1.0f, ""},
  };
  // The left side is a std::string, so the characters are compared, not the pointers. The streamed
  // value tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(convert(c.converter, c.value), c.text) << c.value;
}

TEST(Converters, AnyFloatGivesAShortText) {
  for (auto converter : {labelStringConvert, floatStringConvert, slopeStringConvert, hzStringConvert,
                         percentStringConvert, dbStringConvert})
    for (float v : {__builtin_nanf(""), __builtin_inff(), -__builtin_inff(), 3e38f, -3e38f, 1e-45f}) {
      const std::string text = convert(converter, v);
      // 13 is the length of "over enhanced", the longest text in the table above.
      EXPECT_LE(text.size(), 13u) << v;
    }
  // Different label numbers may share one text, so a text does not identify its label.
  EXPECT_EQ(convert(labelStringConvert, 5.0f), convert(labelStringConvert, 8.0f));
}
