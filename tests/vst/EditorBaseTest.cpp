// The editor base: its rectangle, the idle pass with the update flag, and the rate limit of
// idling during drags.
#include <gtest/gtest.h>

#include <chrono>

#include "vst/AEffGUIEditor.h"
#include "vst/AudioEffect.h"
#include "toolkit/CKnob.h"

namespace {

// Counts the calls that reach the host side, which is how the tests see whether doIdleStuff() let
// an idle through.
struct CountingEffect : AudioEffect {
  CountingEffect() : AudioEffect(nullptr, 1, 1) {}
  void masterIdle() override { ++masterIdles; }
  int masterIdles = 0;
};

struct Editor : AEffGUIEditor {
  // ERect lists top, left, bottom, right, so the height 272 stands before the width 622.
  explicit Editor(AudioEffect* owner) : AEffGUIEditor(owner) { rect = {0, 0, 272, 622}; }
  bool open(void* parent) override {
    AEffGUIEditor::open(parent);
    // The editor passes itself as the frame's listener. A null parent gives a frame without a
    // native window, so these tests need no display.
    frame = new CFrame(CRect(0, 0, 622, 272), parent, this);
    return true;
  }
  void update() override { ++updates; }
  // Time stands still unless a test moves it.
  std::chrono::steady_clock::time_point idleClock() const override { return now; }
  // Starts an hour past the clock's zero, because the first doIdleStuff() is expected to idle at
  // once without the test moving time.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
  int updates = 0;
};

struct Counter : CControl {
  Counter() : CControl(CRect(0, 0, 10, 10)) {}
  void draw(CDrawContext*) override { ++draws; }
  int draws = 0;
};

TEST(Editor, ReportsItsRectangleAndBuildsAHeadlessFrameWithoutParent) {
  CountingEffect effect;
  auto* editor = new Editor(&effect);  // the effect deletes its editor
  ERect* rect = nullptr;
  ASSERT_TRUE(editor->getRect(&rect));
  EXPECT_EQ(rect->right, 622);
  EXPECT_EQ(rect->bottom, 272);
  EXPECT_TRUE(editor->open(nullptr));
  ASSERT_NE(editor->getFrame(), nullptr);
  EXPECT_FALSE(editor->getFrame()->hasNativeWindow());
  EXPECT_EQ(editor->getFrame()->getListener(), editor);
  editor->close();
  EXPECT_EQ(editor->getFrame(), nullptr);
}

TEST(Editor, IdleRunsAPendingUpdateOnceThenTheFramesPass) {
  CountingEffect effect;
  auto* editor = new Editor(&effect);
  editor->open(nullptr);
  auto* counter = new Counter;
  editor->getFrame()->addView(counter);
  // Idle passes draw nothing before the first paint, so the paint has to come before the idles
  // counted here.
  editor->getFrame()->renderAll();
  editor->postUpdate();
  editor->idle();
  // Finds neither a pending update nor a changed value, so both counts must stay as the first idle
  // left them.
  editor->idle();
  EXPECT_EQ(editor->updates, 1);
  EXPECT_EQ(counter->draws, 2);  // the paint, then the first idle pass
  counter->setValue(1.f);
  editor->idle();
  EXPECT_EQ(counter->draws, 3);
}

TEST(Editor, DoIdleStuffIdlesAtMostEvery50Milliseconds) {
  CountingEffect effect;
  auto* editor = new Editor(&effect);
  editor->open(nullptr);
  editor->postUpdate();
  editor->doIdleStuff();
  EXPECT_EQ(effect.masterIdles, 1);
  EXPECT_EQ(editor->updates, 1);  // it is the editor's full idle
  // Time has not moved since the call above, so all twenty fall inside the interval.
  for (int i = 0; i < 20; ++i) editor->doIdleStuff();
  EXPECT_EQ(effect.masterIdles, 1);
  // One millisecond short of the interval must still be refused; the millisecond added next makes
  // it exactly 50, which is enough.
  editor->now += AEffGUIEditor::kIdleInterval - std::chrono::milliseconds(1);
  editor->doIdleStuff();
  EXPECT_EQ(effect.masterIdles, 1);
  editor->now += std::chrono::milliseconds(1);
  editor->doIdleStuff();
  EXPECT_EQ(effect.masterIdles, 2);
  // The flag was used up by the first idle, so the second one finds no update to run.
  EXPECT_EQ(editor->updates, 1);
}

TEST(Editor, ControlsIdleTheEditorWhileTheyAreDragged) {
  CountingEffect effect;
  auto* editor = new Editor(&effect);
  editor->open(nullptr);
  CFrame* frame = editor->getFrame();
  auto* knob = new CKnob(CRect(0, 0, 32, 32), nullptr, 0, nullptr, nullptr, CPoint());
  frame->addView(knob);
  // The press starts the knob's drag; the moves that follow reach the knob even at y = 0 or x =
  // 25, and its drag code calls doIdleStuff() through the frame's listener.
  frame->injectMouse({window::MouseEvent::Down, 16, 16, window::kLeftButton, 0});
  for (int x = 0; x < 10; ++x) frame->injectMouse({window::MouseEvent::Move, 16 + x, 0, window::kLeftButton, 0});
  frame->injectMouse({window::MouseEvent::Up, 26, 0, 0, 0});
  EXPECT_EQ(effect.masterIdles, 1);  // ten moves at one moment
  // Counted from the idle of the first drag, since the clock stood still through all its moves.
  editor->now += AEffGUIEditor::kIdleInterval;
  frame->injectMouse({window::MouseEvent::Down, 16, 16, window::kLeftButton, 0});
  frame->injectMouse({window::MouseEvent::Move, 16, 0, window::kLeftButton, 0});
  frame->injectMouse({window::MouseEvent::Up, 16, 0, 0, 0});
  EXPECT_EQ(effect.masterIdles, 2);  // the next drag, a whole interval later
}

}  // namespace
