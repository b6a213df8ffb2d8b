// The stock controls driven through the frame's mouse path: button, knob, slider, text view
// and splash screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "toolkit/CFrame.h"
#include "toolkit/CKnob.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/CParamDisplay.h"
#include "toolkit/CSplashScreen.h"
#include "toolkit/CVerticalSlider.h"
#include "tests/toolkit/TestBitmaps.h"

namespace {

using namespace testbitmaps;

// Stores the value at each notification, so comparing the whole list also catches a missing or
// repeated call. A plain setValue from a test adds nothing to it.
struct Listener : CControlListener {
  void valueChanged(CDrawContext*, CControl* control) override { values.push_back(control->getValue()); }
  std::vector<float> values;
};

// Down and Move carry the left button as held; Up carries no button.
window::MouseEvent event(window::MouseEvent::Type type, int x, int y, int modifiers = 0) {
  return {type, x, y, type == window::MouseEvent::Up ? 0 : int(window::kLeftButton), modifiers};
}

// Base for the control tests. The loader is declared before the frame, so it is destroyed after
// it.
class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() : frame(CRect(0, 0, 622, 272), nullptr, nullptr) {
    background = new CBitmap(kBackground);
    frame.setBackground(background);
  }
  // Views are removed before the background is given up, because some of them draw from it.
  // Derived fixtures have already called removeAll by then, so this second call meets an empty
  // frame.
  ~ControlsTest() override {
    frame.removeAll();
    background->forget();
  }
  uint32_t pixel(int x, int y) const { return frame.getPixels()[y * frame.width() + x]; }
  void click(int x, int y, int modifiers = 0) {
    frame.injectMouse(event(window::MouseEvent::Down, x, y, modifiers));
    frame.injectMouse(event(window::MouseEvent::Up, x, y, modifiers));
  }
  // A single Move goes straight to the end point, so the result must depend on where the pointer
  // is, not on the path it took.
  void drag(CPoint from, CPoint to, int modifiers = 0) {
    frame.injectMouse(event(window::MouseEvent::Down, from.x, from.y, modifiers));
    frame.injectMouse(event(window::MouseEvent::Move, to.x, to.y, modifiers));
    frame.injectMouse(event(window::MouseEvent::Up, to.x, to.y, modifiers));
  }

  Registered loader;
  CFrame frame;
  CBitmap* background;
  Listener listener;
};

TEST_F(ControlsTest, OnOffButtonTogglesAndShowsTheUpperPictureOnlyForZero) {
  CBitmap* bitmap = new CBitmap(kButton);
  auto* button = new COnOffButton(CRect(100, 100, 104, 102), &listener, 7, bitmap);
  frame.addView(button);
  struct Case {
    float value;
    uint32_t shown;
  };
  // The value -1 shows the same picture as 1: the choice is zero against anything else, not low
  // against high.
  for (const Case& c : {Case{0.f, kRed}, Case{1.f, kGreen}, Case{-1.f, kGreen}}) {
    button->setValue(c.value);
    frame.renderAll();
    EXPECT_EQ(pixel(100, 100), c.shown) << c.value;
    // The last pixel inside the 4 x 2 rect; the check after it looks just below the rect, where
    // the second picture must not spill over.
    EXPECT_EQ(pixel(103, 101), c.shown);
    EXPECT_EQ(pixel(100, 102), backgroundPixel(100, 102));  // one picture high
  }
  button->setValue(0.f);
  click(102, 101);
  click(102, 101);
  // A press of the right button changes nothing, so the list keeps just the two values of the left
  // clicks, 0 to 1 and back to 0.
  frame.injectMouse({window::MouseEvent::Down, 102, 101, window::kRightButton, 0});
  EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f}));
  EXPECT_EQ(button->getTag(), 7);
  frame.removeAll();
  bitmap->forget();
}

// Puts a 32 x 32 knob on the frame. The test keeps its own reference to the handle bitmap and
// gives it up only once the knob is gone.
class KnobTest : public ControlsTest {
 protected:
  KnobTest() {
    handle = new CBitmap(kKnobHandle);
    knob = new CKnob(CRect(75, 45, 107, 77), &listener, 3, background, handle, CPoint(75, 45));
    frame.addView(knob);
  }
  ~KnobTest() override {
    frame.removeAll();
    handle->forget();
  }
  // Moves from the handle's top left to its centre, the point whose angle stands for the value.
  CPoint handleCentre(float v) const { return knob->handlePosition(v).offset(2, 2); }
  CBitmap* handle;
  CKnob* knob;
};

TEST_F(KnobTest, HandleSitsOnTheArcAndItsPositionGivesBackTheValue) {
  struct Case {
    float value;
    CPoint topLeft;  // relative to the knob
  };
  // Half past seven, twelve, half past four; 11 pixels from the centre.
  for (const Case& c : {Case{0.f, {6, 21}}, Case{0.5f, {14, 3}}, Case{1.f, {21, 21}}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(knob->handlePosition(c.value), CPoint(75 + c.topLeft.x, 45 + c.topLeft.y));
    // Handle positions are whole pixels, so the angle read back is slightly off and needs the
    // tolerance. At 0.5 the centre is (16, 5) in the knob, exactly 11 above the middle.
    EXPECT_NEAR(knob->valueFromPoint(handleCentre(c.value), 0.5f), c.value, 0.02f);
    // Drawn: background piece, then the handle with its white corners keyed out.
    knob->setValue(c.value);
    frame.renderAll();
    const CPoint at = knob->handlePosition(c.value);
    EXPECT_EQ(pixel(at.x + 2, at.y + 2), kRed);
    EXPECT_EQ(pixel(at.x, at.y), backgroundPixel(at.x, at.y));
  }
}

TEST_F(KnobTest, DragFollowsThePointerAngle) {
  // The middle of the knob, its left and top plus half of 32.
  const CPoint centre(75 + 16, 45 + 16);
  drag(centre, CPoint(centre.x, centre.y - 40));  // straight up, far outside the knob
  EXPECT_NEAR(knob->getValue(), 0.5f, 0.02f);
  // The arc spans 270 degrees with 0.5 at the top. Half past one is 45 degrees further: 0.5 + 45 /
  // 270 = 0.6667. Nine o'clock is 90 degrees back: 0.5 - 90 / 270 = 0.1667.
  drag(centre, CPoint(centre.x + 30, centre.y - 30));  // half past one
  EXPECT_NEAR(knob->getValue(), 0.6667f, 0.02f);
  drag(centre, CPoint(centre.x - 30, centre.y));  // nine o'clock
  EXPECT_NEAR(knob->getValue(), 0.1667f, 0.02f);
  EXPECT_FALSE(listener.values.empty());
  EXPECT_EQ(listener.values.back(), knob->getValue());
  // The Up event must release the capture, or later mouse events would still go to the knob.
  EXPECT_EQ(frame.getCapture(), nullptr);
}

TEST_F(KnobTest, BottomGapGoesToTheNearerEndAndAltLoadsTheDefault) {
  const CPoint centre(75 + 16, 45 + 16), below(centre.x, centre.y + 20);
  // The pointer ends straight below the centre both times, equally far from both ends, so the
  // value held before decides: 0.9 goes to 1 and 0.2 to 0.
  knob->setValue(0.9f);
  drag(centre, below);
  EXPECT_EQ(knob->getValue(), 1.f);
  knob->setValue(0.2f);
  drag(centre, below);
  EXPECT_EQ(knob->getValue(), 0.f);

  knob->setDefaultValue(0.5f);
  listener.values.clear();
  // The angle at this point would read about 0.33, so 0.5 can only come from the default. One
  // notification is expected for the whole click.
  click(80, 50, window::kAlt);
  EXPECT_EQ(knob->getValue(), 0.5f);
  EXPECT_EQ(listener.values, std::vector<float>{0.5f});
}

// Slider whose handle top moves between rows 40 and 196, so 156 pixels of travel make the full
// range.
class SliderTest : public ControlsTest {
 protected:
  SliderTest() {
    handle = new CBitmap(kSliderHandle);
    slider = new CVerticalSlider(CRect(30, 40, 55, 211), &listener, 0, 40, 196, handle, background, CPoint(30, 40),
                                 kBottom);
    slider->setOffsetHandle(CPoint(0, 0));
    frame.addView(slider);
  }
  ~SliderTest() override {
    frame.removeAll();
    handle->forget();
  }
  int handleTop() const { return slider->handleRect(slider->getValue()).top; }
  CBitmap* handle;
  CVerticalSlider* slider;
};

TEST_F(SliderTest, HandleTravelsFromRow196AtZeroToRow40AtOne) {
  struct Case {
    float value;
    int top;
  };
  // The top row is 196 - value * 156, which gives 118 at 0.5.
  for (const Case& c : {Case{0.f, 196}, Case{0.5f, 118}, Case{1.f, 40}}) {
    slider->setValue(c.value);
    EXPECT_EQ(handleTop(), c.top) << c.value;
    frame.renderAll();
    EXPECT_EQ(pixel(40, c.top), kBlue);
    EXPECT_EQ(pixel(40, c.top + 14), kBlue);
    EXPECT_EQ(pixel(30, c.top), backgroundPixel(30, c.top));  // white column keyed out
  }
}

TEST_F(SliderTest, DragMovesTheHandleWithThePointerShiftATenthAsFast) {
  slider->setValue(0.f);
  // 78 of the 156 pixels upwards add 0.5. With Shift the same distance adds 0.05, hence 0.55
  // below.
  drag(CPoint(40, 200), CPoint(40, 200 - 78));
  EXPECT_NEAR(slider->getValue(), 0.5f, 1e-6f);
  EXPECT_EQ(handleTop(), 118);
  // Row 125 lies on the handle, whose top is now 118, so the press itself does not move it.
  drag(CPoint(40, 125), CPoint(40, 125 - 78), window::kShift);
  EXPECT_NEAR(slider->getValue(), 0.55f, 1e-6f);
  drag(CPoint(40, 100), CPoint(40, -500));  // clamped
  EXPECT_EQ(slider->getValue(), 1.f);
  EXPECT_EQ(listener.values.back(), 1.f);
}

TEST_F(SliderTest, ShiftPressedMidDragDoesNotMakeTheHandleJump) {
  slider->setValue(0.f);
  frame.injectMouse(event(window::MouseEvent::Down, 40, 200));
  frame.injectMouse(event(window::MouseEvent::Move, 40, 200 - 39));
  EXPECT_NEAR(slider->getValue(), 0.25f, 1e-6f);
  // Shift goes down without any movement, so the value must hold. Scaling the whole distance since
  // the press would drop it from 0.25 to 0.025.
  frame.injectMouse(event(window::MouseEvent::Move, 40, 200 - 39, window::kShift));
  EXPECT_NEAR(slider->getValue(), 0.25f, 1e-6f);
  // Only the 78 pixels moved since Shift went down count at a tenth: 0.25 + 0.05 = 0.3.
  frame.injectMouse(event(window::MouseEvent::Move, 40, 200 - 39 - 78, window::kShift));
  frame.injectMouse(event(window::MouseEvent::Up, 40, 200 - 39 - 78, window::kShift));
  EXPECT_NEAR(slider->getValue(), 0.3f, 1e-6f);
}

TEST_F(SliderTest, ClickOnTheSlotJumpsAndAltLoadsTheDefault) {
  slider->setValue(0.f);
  click(40, 125);  // handle centred on the pointer: top 118
  EXPECT_EQ(handleTop(), 118);
  slider->setDefaultValue(0.f);
  listener.values.clear();
  // The click before left the slider at 0.5, so going to the default 0 is a real change and is
  // reported once.
  click(40, 125, window::kAlt);
  EXPECT_EQ(slider->getValue(), 0.f);
  EXPECT_EQ(listener.values, std::vector<float>{0.f});
}

TEST_F(ControlsTest, ParamDisplayShowsItsBackgroundPieceAndConvertedText) {
  // Static so that the converter can count its calls without a capture.
  static int calls;
  calls = 0;
  auto* display = new CParamDisplay(CRect(16, 210, 66, 224), background, 1);
  display->setBackOffset(CPoint(16, 210));
  display->setFont(5);
  display->setFontColor({0, 0, 0});
  display->setHoriAlign(kCenterText);
  display->setStringConvert([](float v, char* text) {
    // The converter is handed an empty string, so one that writes nothing leaves the text blank.
    EXPECT_EQ(text[0], 0);
    ++calls;
    std::snprintf(text, 256, "%d%%", int(v * 100));
  });
  display->setValue(0.84f);
  frame.addView(display);
  frame.renderAll();
  // One repaint converts once. This is checked before getText below, which is outside that count.
  EXPECT_EQ(calls, 1);
  int black = 0, other = 0;
  for (int y = 210; y < 224; ++y)
    for (int x = 16; x < 66; ++x) {
      const uint32_t p = pixel(x, y);
      if (p == 0) ++black;
      else if (p != backgroundPixel(x, y)) ++other;
    }
  // A loose lower bound: enough to show that text was drawn, without fixing the shape of the
  // digits.
  EXPECT_GT(black, 15);
  EXPECT_EQ(other, 0);  // the pixel face: ink or background, nothing between
  char text[CParamDisplay::kTextSize];
  display->getText(text);
  EXPECT_STREQ(text, "84%");
}

// Sets a closed splash screen beside a knob that shares its listener, so a notification from
// either ends up in the same list.
class SplashTest : public ControlsTest {
 protected:
  SplashTest() {
    panel = new CBitmap(kPanel);
    knob = new CKnob(CRect(10, 10, 42, 42), &listener, 1, background, nullptr, CPoint(10, 10));
    splash = new CSplashScreen(CRect(242, 257, 378, 268), &listener, 24, panel, CRect(100, 100, 120, 110), CPoint(0, 0));
    panel->forget();  // the splash screen holds the only reference now
    frame.addView(knob);
    frame.addView(splash);
    // Draws everything once, so the tests start with no change pending and the knob's last drawn
    // value at 0.
    frame.renderAll();
    frame.idle();
  }
  CBitmap* panel;
  CKnob* knob;
  CSplashScreen* splash;
};

TEST_F(SplashTest, OpensAsModalPanelAndClosesWithAFullRepaint) {
  EXPECT_EQ(pixel(300, 260), backgroundPixel(300, 260));  // closed: invisible
  EXPECT_EQ(pixel(105, 105), backgroundPixel(105, 105));

  // On the left and bottom edges of the closed area. The hit test takes row 268, although drawing
  // treats the bottom as exclusive.
  click(242, 268);
  EXPECT_EQ(splash->getValue(), 1.f);
  EXPECT_EQ(frame.getModalView(), splash);
  // While open, the view takes the panel's rect as its own size, so clicks are tested against the
  // panel; closing puts the old rect back.
  EXPECT_EQ(splash->getViewSize(), CRect(100, 100, 120, 110));
  EXPECT_EQ(pixel(105, 105), kBlue);  // drawn at once
  EXPECT_EQ(listener.values, std::vector<float>{1.f});

  knob->setValue(0.7f);  // a change that arrives while open is not drawn over the panel
  frame.idle();
  EXPECT_EQ(knob->getLastDrawnValue(), 0.f);
  // This point is on the knob, yet the final list holds only the splash screen's 1 and 0, so the
  // knob got no click.
  click(20, 20);  // outside the panel: ignored
  EXPECT_EQ(splash->getValue(), 1.f);
  frame.renderAll();
  EXPECT_EQ(pixel(105, 105), kBlue);  // a repaint draws the panel last

  click(110, 105);
  EXPECT_EQ(splash->getValue(), 0.f);
  EXPECT_EQ(frame.getModalView(), nullptr);
  EXPECT_EQ(splash->getViewSize(), CRect(242, 257, 378, 268));
  // No renderAll comes between the click and this check, so closing has to repaint the covered
  // area itself.
  EXPECT_EQ(pixel(105, 105), backgroundPixel(105, 105));
  EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f}));
}

TEST_F(SplashTest, DoesNotOpenWhileAnotherViewIsModal) {
  auto* other = new CSplashScreen(CRect(0, 200, 20, 210), &listener, 25, nullptr, CRect(0, 0, 5, 5), CPoint());
  frame.addView(other);
  ASSERT_TRUE(frame.setModalView(other));
  CPoint where(250, 260);
  // Called directly, because the frame gives mouse events to the modal view and this one would not
  // be reached.
  splash->mouse(frame.getContext(), where, kLButton);
  EXPECT_EQ(splash->getValue(), 0.f);
  EXPECT_EQ(frame.getModalView(), other);
  EXPECT_TRUE(listener.values.empty());
}

TEST_F(SplashTest, HoldsItsBitmapUntilDestroyed) {
  CBitmap* bitmap = new CBitmap(kPanel);
  auto* view = new CSplashScreen(CRect(), nullptr, 0, bitmap, CRect(), CPoint());
  // One reference belongs to the test, one to the view. The view was never added to the frame, so
  // the test deletes it.
  EXPECT_EQ(bitmap->getReferenceCount(), 2);
  delete view;
  EXPECT_EQ(bitmap->getReferenceCount(), 1);
  bitmap->forget();
}

}  // namespace
