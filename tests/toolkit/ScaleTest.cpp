// Frames at a scale of 2: the same picture with every pixel doubled, text from the font of
// twice the size, what changed reported in the window's pixels, the mouse back in view units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/CFrame.h"
#include "toolkit/CKnob.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/CVerticalSlider.h"
#include "toolkit/Font.h"
#include "tests/toolkit/TestBitmaps.h"

namespace {

using namespace testbitmaps;

// A frame over the test background with a knob, a slider and a button, at a scale.
struct Panel {
  // The rectangle is in view units, so at scale 2 the same 80 by 60 panel has a buffer of 160 by
  // 120 pixels. Views, bitmaps and values are identical at both scales, which lets two panels be
  // compared pixel by pixel.
  explicit Panel(int scale) : frame(CRect(0, 0, 80, 60), nullptr, nullptr, scale) {
    background = new CBitmap(kBackground);
    knobHandle = new CBitmap(kKnobHandle);
    sliderHandle = new CBitmap(kSliderHandle);
    button = new CBitmap(kButton);
    frame.setBackground(background);
    frame.addView(knob = new CKnob(CRect(4, 4, 36, 36), nullptr, 0, background, knobHandle, CPoint(4, 4)));
    frame.addView(
        slider = new CVerticalSlider(CRect(40, 2, 65, 58), nullptr, 1, 2, 43, sliderHandle, background, CPoint(40, 2)));
    frame.addView(onOff = new COnOffButton(CRect(70, 10, 74, 12), nullptr, 2, button));
    knob->setValue(0.3f);
    slider->setValue(0.7f);
    onOff->setValue(1.f);
  }
  // The views go first, since they were handed pointers to these bitmaps. The panel then gives up
  // the references it got from new; the frame, a member, is destroyed after this body.
  ~Panel() {
    frame.removeAll();
    for (CBitmap* b : {background, knobHandle, sliderHandle, button}) b->forget();
  }
  // Rows are pixelWidth() long, not width(): at scale 2 pixel (0, 1) is at index 160, while view
  // units would give 80.
  uint32_t pixel(int x, int y) const { return frame.getPixels()[size_t(y) * frame.pixelWidth() + x]; }

  // As a member it is constructed before the constructor's body runs, so the loader is installed
  // before the first bitmap is made from an id.
  Registered loader;
  CFrame frame;
  CBitmap *background, *knobHandle, *sliderHandle, *button;
  CKnob* knob;
  CVerticalSlider* slider;
  COnOffButton* onOff;
};

// Doubles every pixel of a picture.
bool isDoubled(const Panel& twice, const Panel& once) {
  // Integer division maps a 2 by 2 block to one source pixel: (6, 6), (7, 6), (6, 7) and (7, 7)
  // are all compared with (3, 3).
  for (int y = 0; y < twice.frame.pixelHeight(); ++y)
    for (int x = 0; x < twice.frame.pixelWidth(); ++x)
      if (twice.pixel(x, y) != once.pixel(x / 2, y / 2)) return false;
  return true;
}

}  // namespace

TEST(Scale, BitmapsAndControlsShowEveryPixelDoubled) {
  Panel once(1), twice(2);
  EXPECT_EQ(twice.frame.width(), 80);
  EXPECT_EQ(twice.frame.pixelWidth(), 160);
  EXPECT_EQ(twice.frame.pixelHeight(), 120);
  once.frame.draw();
  twice.frame.draw();
  EXPECT_TRUE(isDoubled(twice, once));
  EXPECT_EQ(twice.frame.getContext()->takeDirty(), CRect(0, 0, 160, 120));

  // A change redraws the control alone, and the window is told of all the pixels it covers.
  for (Panel* p : {&once, &twice}) {
    p->knob->setValue(0.9f);
    p->slider->setValue(0.1f);
    p->onOff->setValue(0.f);
    // Throws away what has been reported so far, so that the next takeDirty() tells of the knob's
    // update alone.
    p->frame.getContext()->takeDirty();
    p->knob->update(p->frame.getContext());
  }
  // The knob's rectangle (4, 4, 36, 36) times 2.
  EXPECT_EQ(twice.frame.getContext()->takeDirty(), CRect(8, 8, 72, 72));
  for (Panel* p : {&once, &twice}) {
    p->slider->update(p->frame.getContext());
    p->onOff->update(p->frame.getContext());
  }
  // By now all three controls have drawn their new values, so this also covers the knob updated in
  // the first loop.
  EXPECT_TRUE(isDoubled(twice, once));
}

TEST(Scale, TextComesFromTheFontOfTwiceTheSize) {
  struct Case {
    int font;
    const char* text;
    CRect rect;
    int align;
  };
  const Case cases[] = {
      {5, "attenuation", CRect(16, 28, 66, 42), kCenterText},  // a label of the editor
      {5, "-96.3dB", CRect(3, 2, 53, 16), kRightText},
      {4, "TAV Lustrance v1.0", CRect(0, 20, 90, 35), kLeftText},
      {5, "a text far wider than its rectangle", CRect(10, 40, 40, 54), kCenterText},  // clipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both canvases start with the same grey, so pixels the text leaves alone compare equal and
    // blended edges mix with the same colour.
    std::vector<uint32_t> scaled(200 * 120, 0x808080), reference(scaled);
    CDrawContext twice(scaled.data(), 200, 120, nullptr, 2), once(reference.data(), 200, 120);
    twice.setFont(c.font);
    // The reference has no scale. It asks for the doubled font size itself and gets its rectangle
    // already converted to pixels, so both calls should reach the same glyphs at the same place.
    once.setFont(c.font, 2 * toolkit::getFontOwnSize(c.font));
    twice.drawString(c.text, c.rect, false, c.align);
    once.drawString(c.text, twice.toPixels(c.rect), false, c.align);
    EXPECT_EQ(scaled, reference);
    // The whole rectangle is reported, however little of it the text inks.
    EXPECT_EQ(twice.takeDirty(), twice.toPixels(c.rect));
    // Widths come back in view units, rounded up so that the text still fits: 101 pixels give 51
    // units, 100 give 50.
    EXPECT_EQ(twice.getStringWidth(c.text), (once.getStringWidth(c.text) + 1) / 2);
  }
}

namespace {

class Recorder : public CView {
 public:
  using CView::CView;
  void mouse(CDrawContext*, CPoint& where, long) override {
    points.push_back(where);
    // Without capture the frame would pass on just the press; with it, the later points outside
    // the view arrive too.
    frame->setCapture(this);
  }
  void mouseMoved(CDrawContext*, CPoint& where, long) override { points.push_back(where); }
  void mouseUp(CDrawContext*, CPoint& where, long) override { points.push_back(where); }
  std::vector<CPoint> points;
};

}  // namespace

TEST(Scale, MouseComesInWindowPixelsAndReachesViewsInViewUnits) {
  CFrame frame(CRect(0, 0, 40, 30), nullptr, nullptr, 2);
  auto* view = new Recorder(CRect(10, 10, 20, 20));
  frame.addView(view);
  frame.injectMouse({window::MouseEvent::Down, 19, 19, window::kLeftButton, 0});  // (9, 9): outside
  EXPECT_TRUE(view->points.empty());
  // Halved and rounded down this is (10, 20), on the view's left and bottom edges, which count as
  // inside.
  frame.injectMouse({window::MouseEvent::Down, 21, 41, window::kLeftButton, 0});
  frame.injectMouse({window::MouseEvent::Move, -1, -4, window::kLeftButton, 0});  // dragged out, up left
  frame.injectMouse({window::MouseEvent::Up, 81, 61, 0, 0});
  // Negative positions round down, not towards zero: -1 becomes -1, where plain integer division
  // by 2 would give 0. The release at (81, 61) becomes (40, 30).
  EXPECT_EQ(view->points, (std::vector<CPoint>{{10, 20}, {-1, -2}, {40, 30}}));
}
