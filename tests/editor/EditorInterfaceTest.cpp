// The editor on nothing but its narrow interface to the effect: a fake host that stores
// values, the views' lifetime, and changes that arrive while the window is being built.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/TrebleEditor.h"

namespace {

struct FakeHost : EditorHost {
  float values[kNumParams] = {};
  float lamps[2] = {};
  bool open = false;
  std::vector<std::pair<int32_t, float>> automated;
  std::function<void()> duringBuild;  // run once, at the first engine value a readout asks for

  float getParameter(int32_t index) override { return isParameterIndex(index) ? values[index] : 0.0f; }
  void setParameter(int32_t index, float value) override { values[index] = value; }
  void automateParameter(int32_t index, float value) override {
    values[index] = value;
    automated.push_back({index, value});
  }
  float getEngineValue(int32_t index) override {
    if (duringBuild) std::exchange(duringBuild, nullptr)();
    return getParameter(index);
  }
  float getLampState(int lamp) override { return lamps[lamp]; }
  void editorOpened(bool isOpen) override { open = isOpen; }
};

}  // namespace

TEST(EditorHost, ViewsExistOnlyWhileTheWindowIsOpen) {
  FakeHost host;
  host.lamps[IndicatorSink::kPeakOverLamp] = 1.0f;
  TrebleEditor editor(host);
  EXPECT_EQ(editor.width(), 622);
  EXPECT_EQ(editor.height(), 272);
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_TRUE(editor.open(nullptr));
    EXPECT_TRUE(host.open);
    for (int32_t i = 0; i < kNumParams; ++i) EXPECT_NE(editor.controlFor(i), nullptr) << i;
    EXPECT_EQ(editor.lampFor(IndicatorSink::kPeakOverLamp)->getValue(), 1.0f) << "the lamp's delayed state";
    EXPECT_EQ(editor.lampFor(IndicatorSink::kOverEnhancedLamp)->getValue(), 0.0f);

    editor.close();
    EXPECT_FALSE(host.open);
    EXPECT_EQ(editor.getFrame(), nullptr);
    for (int32_t i = 0; i < kNumParams; ++i) {
      EXPECT_EQ(editor.controlFor(i), nullptr) << i;
      EXPECT_EQ(editor.readoutFor(i), nullptr) << i;
    }
    for (int n = 0; n < kNumLabels; ++n) EXPECT_EQ(editor.labelFor(n), nullptr) << n;
    EXPECT_EQ(editor.lampFor(0), nullptr);
    EXPECT_EQ(editor.lampFor(1), nullptr);
    EXPECT_EQ(editor.aboutBox(), nullptr);
    EXPECT_EQ(editor.bitmapFor(kKnobHandleBitmap), nullptr);
    EXPECT_NE(editor.bitmapFor(kBackgroundBitmap), nullptr);
    // Changes and engine values while closed touch nothing.
    editor.setParameter(kThresh, 0.5f);
    const float lit[5] = {1, 1, 1, 1, 1};
    editor.push(31u, lit);
  }
}

TEST(EditorHost, AChangeWhileTheViewsAreBuiltShowsOnceOpen) {
  FakeHost host;
  host.values[kThresh] = 0.2f;
  host.values[kOutput] = 0.4f;
  TrebleEditor editor(host);
  // The Thresh slider is built before the first readout asks for an engine value; the change
  // arrives after it, while open is still at work, and is dropped as it comes in.
  host.duringBuild = [&] {
    host.values[kThresh] = 0.9f;
    host.values[kOutput] = 0.7f;
    editor.setParameter(kThresh, 0.9f);
    editor.setParameter(kOutput, 0.7f);
  };
  editor.open(nullptr);
  EXPECT_EQ(editor.controlFor(kThresh)->getValue(), 0.9f);
  EXPECT_EQ(editor.controlFor(kOutput)->getValue(), 0.7f);
  EXPECT_EQ(editor.readoutFor(kThresh)->getValue(), 0.9f);
}

TEST(EditorHost, UserChangesGoThroughTheHost) {
  FakeHost host;
  host.values[kProcessHiss] = 1.0f;
  TrebleEditor editor(host);
  editor.open(nullptr);
  CFrame* frame = editor.getFrame();
  frame->injectMouse({window::MouseEvent::Down, 90, 240, window::kLeftButton, 0});
  frame->injectMouse({window::MouseEvent::Up, 90, 240, window::kLeftButton, 0});
  ASSERT_EQ(host.automated.size(), 1u);
  EXPECT_EQ(host.automated[0], std::make_pair((int32_t)kProcessHiss, 0.0f));
}
