// The switch buttons show what the sound does: for values between 0 and 1 (automation ramps
// reach them), each button's picture is the on picture exactly when the plug-in processes as
// with the switch at 1, and a click goes to the other state of what the picture shows.
// Driven through the test host and the built plug-in, with the editor drawn headless.
#include <gtest/gtest.h>

#include <vector>

#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"
#include "vst/TavExtensions.h"

using namespace testing_support;

namespace {

struct SwitchButton {
  VstInt32 index;
  const char* name;
  int left, top, right, bottom;
};

const SwitchButton kButtons[] = {
    {kSaturation, "SAT", 541, 53, 589, 75},           {kProcess, "PROCESS", 541, 230, 589, 252},
    {kProcessHarm, "Harmonics", 416, 230, 464, 252},  {kProcessEnh, "Enhancer", 291, 230, 339, 252},
    {kProcessTran, "Transients", 166, 230, 214, 252}, {kProcessHiss, "Hiss Remover", 70, 230, 118, 252},
};

constexpr int kWidth = 622, kHeight = 272;

// One plug-in with the switch at a value: the button's pixels, taken before any block runs
// (the engine pushes the master button's state at every block start), then what it makes of
// a stereo noise signal.
struct Outcome {
  std::vector<uint32_t> picture;
  std::vector<float> left, right;
};

Outcome run(const SwitchButton& b, float value) {
  Outcome out;
  auto plugin = makePlugin();
  EXPECT_TRUE(plugin);
  if (!plugin) return out;
  plugin->setParameter(b.index, value);
  plugin->dispatch(effEditOpen, 0, 0, nullptr);
  std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
  TavEditorPixels request{pixels.data(), kWidth, kHeight};
  EXPECT_EQ(plugin->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &request), 1);
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) out.picture.push_back(pixels[(size_t)y * kWidth + x]);
  plugin->dispatch(effEditClose);

  std::vector<float> inL(4096), inR(4096);
  uint32_t noise = 12345;
  for (size_t i = 0; i < inL.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    inL[i] = (float)(int32_t)noise / 2147483648.0f * 0.7f;
    inR[i] = (i % 500 < 20) ? 0.9f : -0.5f * inL[i];
  }
  plugin->render(inL, inR, out.left, out.right, 512);
  return out;
}

}  // namespace

TEST(SwitchButtons, PictureFollowsTheSound) {
  for (const SwitchButton& b : kButtons) {
    SCOPED_TRACE(b.name);
    const Outcome off = run(b, 0.0f), on = run(b, 1.0f);
    ASSERT_NE(off.picture, on.picture);
    ASSERT_NE(off.left, on.left) << "the switch must change the sound for this test to mean anything";
    const bool rounds = b.index == kSaturation;
    for (float value : {0.2f, 0.49f, 0.5f, 0.99f}) {
      SCOPED_TRACE(value);
      const Outcome got = run(b, value);
      const bool soundsOn = got.left == on.left && got.right == on.right;
      ASSERT_TRUE(soundsOn || (got.left == off.left && got.right == off.right));
      EXPECT_EQ(soundsOn, rounds && value >= 0.5f);
      EXPECT_TRUE(got.picture == (soundsOn ? on.picture : off.picture))
          << "the button shows " << (got.picture == on.picture ? "on" : got.picture == off.picture ? "off" : "neither")
          << " while the sound is " << (soundsOn ? "on" : "off");
    }
  }
}

TEST(SwitchButtons, ClickGoesToTheOtherStateOfThePicture) {
  const struct {
    VstInt32 index;
    float before, after;
  } cases[] = {
      {kProcessHiss, 0.99f, 1.0f},  // shown off
      {kProcessHiss, 1.0f, 0.0f},
      {kSaturation, 0.3f, 1.0f},    // shown off
      {kSaturation, 0.5f, 0.0f},    // shown on
  };
  for (const auto& c : cases) {
    const SwitchButton* b = nullptr;
    for (const SwitchButton& candidate : kButtons)
      if (candidate.index == c.index) b = &candidate;
    ASSERT_NE(b, nullptr);
    SCOPED_TRACE(b->name);
    SCOPED_TRACE(c.before);
    auto plugin = makePlugin();
    ASSERT_TRUE(plugin);
    plugin->setParameter(c.index, c.before);
    plugin->dispatch(effEditOpen, 0, 0, nullptr);
    std::vector<std::pair<VstInt32, float>> automated;
    plugin->onAutomate = [&](VstInt32 index, float value) { automated.push_back({index, value}); };
    const int x = (b->left + b->right) / 2, y = (b->top + b->bottom) / 2;
    TavEditorMouse down{0, x, y, 1, 0}, up{2, x, y, 1, 0};
    plugin->dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &down);
    plugin->dispatch(effVendorSpecific, kTavVendorCode, kTavEditorMouse, &up);
    plugin->dispatch(effEditClose);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0], std::make_pair(c.index, c.after));
    EXPECT_EQ(plugin->parameter(c.index), c.after);
  }
}
