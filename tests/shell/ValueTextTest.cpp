// Parameter names, labels and value texts exactly as the host reads them.
#include <gtest/gtest.h>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"

using namespace testing_support;

namespace {

// One expected row per parameter. The texts are compared exactly, so the blanks around names and
// labels count, and a value text must fill its eight characters.
struct TextRow {
  const char* name;
  const char* label;
  const char* atZero;
  const char* atDefault;
  const char* atOne;
};

// Index order; the default column is the Init default.
const TextRow kRows[kNumParams] = {
    {"Thresh", "    dB   ", "-96.3295", "-48.1647", "0.000000"},
    {"MinFreq", "   Hz   ", "500.0000", "2738.612", "15000.00"},
    {"Speed", "         ", "1.000000", "0.182574", "0.033333"},
    {"NoiseAtten", "   dB   ", "  -oo   ", "-6.02059", "0.000000"},
    {"Slope", " dB/oct ", "0.000000", "6.000000", "12.00000"},
    {"TranDamp", "        ", "0.000000", "0.425000", "0.850000"},
    {"Boost", "   1:x  ", "1.000000", "1.414213", "2.000000"},
    {"Trancients", "   dB   ", "  -oo   ", "13.06424", "18.06180"},
    {"EnhSlope", " dB/oct ", "0.000000", "3.000000", "6.000000"},
    {"EnhanceS", "        ", "1.000000", "1.000000", "2.539163"},
    {"Freq", "    Hz   ", "500.0000", "2828.427", "16000.00"},
    {"Q", "    Q    ", "0.250000", "1.118034", "5.000000"},
    {"Drive", "        ", "0.000000", "0.500000", "1.000000"},
    {"FirstOut", "        ", "0.000000", "0.500000", "1.000000"},
    {"Harmonics", "   dB   ", "  -oo   ", "0.000000", "12.04119"},
    {"Saturation", " Off/On ", "0.000000", "0.000000", "1.000000"},
    {"Output", "   dB  ", "-30.1029", "0.273206", "6.020599"},
    {"Process", " Off/On ", "0.000000", "1.000000", "1.000000"},
    {"ProcessHarm", " Off/On ", "0.000000", "1.000000", "1.000000"},
    {"ProcessEnh", " Off/On ", "0.000000", "1.000000", "1.000000"},
    {"ProcessTran", " Off/On ", "0.000000", "1.000000", "1.000000"},
    {"ProcessHiss", " Off/On ", "0.000000", "1.000000", "1.000000"},
    {"StereoMono", "         ", "0.000000", "-1.00000", "1.000000"},
};

}  // namespace

// Walks each parameter through 0, its default and 1 on a single effect, so values set for earlier
// indices stay in force for later ones.
TEST(ValueText, EveryParameterAtZeroDefaultAndOne) {
  auto p = makePlugin();
  // The same default values that the middle column of kRows was written for. On the frequency rows
  // 0.5 is the geometric mean of the ends: MinFreq gives sqrt(500 * 15000) = 2738.612.
  const float defaults[kNumParams] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.5f, 0, 0.5f, 0.5f,
                                      0.5f, 0.5f, 0.5f, 0,    0.5f, 1,    1,    1,     1,    1, -1};
  for (VstInt32 i = 0; i < kNumParams; ++i) {
    EXPECT_EQ(p->parameterName(i), kRows[i].name) << i;
    EXPECT_EQ(p->parameterLabel(i), kRows[i].label) << i;
    const float values[3] = {0.0f, defaults[i], 1.0f};
    const char* expected[3] = {kRows[i].atZero, kRows[i].atDefault, kRows[i].atOne};
    for (int k = 0; k < 3; ++k) {
      if (i == kStereoMono && k == 1) continue;  // checked before the first block below
      // The loop has left Freq at 1.0 by now, while the FirstOut texts are expected with Freq at
      // 0.5, so it is put back first.
      if (i == kFirstOut) p->setParameter(kFreq, 0.5f);
      p->setParameter(i, values[k]);
      EXPECT_EQ(p->parameterDisplay(i), expected[k]) << "index " << i << " value " << values[k];
      // Short texts are padded, not just long ones cut: "-oo" also has to come back as eight
      // characters.
      EXPECT_EQ(p->parameterDisplay(i).size(), 8u);
    }
  }
}

TEST(ValueText, EdgeCases) {
  auto p = makePlugin();
  char buffer[64];
  // A known fill shows whether a rejected index writes anything, even a lone terminator at the
  // start.
  std::memset(buffer, 'x', sizeof(buffer));
  for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
    // Valid indices run from 0 to 22, so 23 and -1 are the nearest ones outside.
    p->dispatch(opcode, 23, 0, buffer);
    p->dispatch(opcode, -1, 0, buffer);
    EXPECT_EQ(buffer[0], 'x') << "opcode " << opcode;
  }
  EXPECT_EQ(p->parameter(23), 0.0f);
  EXPECT_EQ(p->parameter(-1), 0.0f);

  // Digits are cut, not rounded: 0.7f is slightly below 0.7 and reads 0.699999. Saturation
  // switches its text at 0.5, while Process shows 0.999 as it is.
  const struct {
    VstInt32 index;
    float value;
    const char* text;
  } cases[] = {
      {kDrive, 0.7f, "0.699999"},  {kSlope, 0.7f, "8.399999"},      {kSaturation, 0.49f, "0.000000"},
      {kSaturation, 0.5f, "1.000000"}, {kProcess, 0.999f, "0.999000"}, {kSlope, 0.49f, "5.880000"},
  };
  for (const auto& c : cases) {
    p->setParameter(c.index, c.value);
    EXPECT_EQ(p->parameterDisplay(c.index), c.text) << c.index << " at " << c.value;
  }
}

// Nothing has been set or rendered yet, so the parameter still reads -1, a value outside the usual
// 0 to 1 range.
TEST(ValueText, StereoMonoBeforeTheFirstBlock) {
  auto p = makePlugin();
  EXPECT_EQ(p->parameter(kStereoMono), -1.0f);
  EXPECT_EQ(p->parameterDisplay(kStereoMono), "-1.00000");
}

TEST(ValueText, FrequencyLimitFollowsTheRate) {
  auto p = makePlugin();
  p->setParameter(kFreq, 1.0f);
  p->setParameter(kMinFreq, 1.0f);
  EXPECT_EQ(p->parameterDisplay(kFreq), "16000.00");
  EXPECT_EQ(p->parameterDisplay(kMinFreq), "15000.00");
  // Only the rate changes here, so the texts must follow without a new setParameter. Both
  // frequencies lie above the new limit and meet at it: 32000 / 2.75 = 11636.36.
  p->setSampleRate(32000.f);
  EXPECT_EQ(p->parameterDisplay(kFreq), "11636.36");
  EXPECT_EQ(p->parameterDisplay(kMinFreq), "11636.36");
}
