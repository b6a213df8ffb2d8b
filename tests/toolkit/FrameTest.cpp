// The frame: click routing with edges and overlaps, modal views, capture, repaint order, and
// which views the idle pass draws.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/CFrame.h"
#include "tests/toolkit/TestBitmaps.h"

namespace {

// Paints its rectangle in its colour and counts draws and presses.
class Probe : public CControl {
 public:
  Probe(const CRect& rect, uint32_t colour_ = 0) : CControl(rect), colour(colour_) {}
  void draw(CDrawContext* context) override {
    ++draws;
    context->setFillColor({uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
    context->fillRect(size);
  }
  void mouse(CDrawContext*, CPoint& where, long buttons) override {
    presses.push_back(where);
    if (captures) frame->setCapture(this);
  }
  void mouseMoved(CDrawContext*, CPoint& where, long) override { moves.push_back(where); }
  void mouseUp(CDrawContext*, CPoint& where, long) override { ups.push_back(where); }

  uint32_t colour;
  bool captures = false;
  int draws = 0;
  std::vector<CPoint> presses, moves, ups;
};

window::MouseEvent press(int x, int y, int button = window::kLeftButton) {
  return {window::MouseEvent::Down, x, y, button, 0};
}
window::MouseEvent move(int x, int y) { return {window::MouseEvent::Move, x, y, window::kLeftButton, 0}; }
window::MouseEvent release(int x, int y) { return {window::MouseEvent::Up, x, y, 0, 0}; }

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() : frame(CRect(0, 0, 100, 60), nullptr, nullptr) {
    frame.addView(a = new Probe(CRect(10, 10, 30, 30), 0xAA0000));
    frame.addView(b = new Probe(CRect(30, 10, 50, 30), 0x00BB00));
    frame.addView(c = new Probe(CRect(20, 20, 40, 40), 0x0000CC));
  }
  uint32_t pixel(int x, int y) const { return frame.getPixels()[y * frame.width() + x]; }
  void clearPresses() {
    for (Probe* p : {a, b, c}) p->presses.clear();
  }
  Probe* receiver() const {
    Probe* got = nullptr;
    for (Probe* p : {a, b, c})
      if (!p->presses.empty()) got = p;
    return got;
  }

  testbitmaps::Registered loader;
  CFrame frame;
  Probe *a, *b, *c;
};

TEST_F(FrameTest, IsHeadlessWithoutAParentWindow) {
  EXPECT_FALSE(frame.hasNativeWindow());
  EXPECT_EQ(frame.width(), 100);
  EXPECT_EQ(frame.height(), 60);
}

TEST_F(FrameTest, ClickGoesToTheLastAddedViewHoldingThePointEdgesIncluded) {
  struct Case {
    CPoint where;
    int expected;  // 0 a, 1 b, 2 c, -1 no view
    int button;
  };
  const Case cases[] = {
      {{10, 10}, 0, window::kLeftButton},  // top-left corner
      {{30, 15}, 1, window::kLeftButton},  // a's right edge is b's left edge
      {{29, 15}, 0, window::kLeftButton},
      {{50, 30}, 1, window::kLeftButton},  // bottom-right corner
      {{25, 25}, 2, window::kLeftButton},  // a and c overlap, c was added later
      {{40, 40}, 2, window::kRightButton},
      {{51, 30}, -1, window::kLeftButton},
      {{25, 25}, -1, window::kMiddleButton},  // only left and right presses are routed
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.where.x << "," << k.where.y);
    clearPresses();
    frame.injectMouse(press(k.where.x, k.where.y, k.button));
    frame.injectMouse(release(k.where.x, k.where.y));
    Probe* const probes[3] = {a, b, c};
    EXPECT_EQ(receiver(), k.expected < 0 ? nullptr : probes[k.expected]);
  }
}

TEST_F(FrameTest, ModalViewTakesEveryClickAndIdleUpdate) {
  ASSERT_TRUE(frame.setModalView(a));
  EXPECT_FALSE(frame.setModalView(b));
  EXPECT_EQ(frame.getModalView(), a);

  frame.injectMouse(press(25, 25));  // c lies on top here, but a is modal
  EXPECT_EQ(receiver(), a);
  clearPresses();
  frame.injectMouse(press(45, 15));  // outside a
  EXPECT_EQ(receiver(), nullptr);

  frame.renderAll();
  for (Probe* p : {a, b, c}) p->draws = 0;
  frame.idle();
  EXPECT_EQ(a->draws, 1);
  EXPECT_EQ(b->draws + c->draws, 0);

  EXPECT_TRUE(frame.setModalView(nullptr));
  EXPECT_TRUE(frame.setModalView(b));
}

TEST_F(FrameTest, RepaintDrawsBackgroundThenViewsInOrderModalLast) {
  CBitmap* background = new CBitmap(testbitmaps::kBackground);
  frame.setBackground(background);
  EXPECT_EQ(background->getReferenceCount(), 2);
  background->forget();
  frame.setModalView(a);
  frame.renderAll();
  EXPECT_EQ(pixel(0, 0), testbitmaps::backgroundPixel(0, 0));
  EXPECT_EQ(pixel(99, 59), testbitmaps::backgroundPixel(99, 59));
  EXPECT_EQ(pixel(35, 25), 0x0000CCu);  // c over b: added later
  EXPECT_EQ(pixel(25, 25), 0xAA0000u);  // a over c: modal
  for (Probe* p : {a, b, c}) EXPECT_EQ(p->draws, 1);
}

TEST_F(FrameTest, IdleDrawsOnlyAfterTheFirstPaintAndOnlyChangedControls) {
  frame.idle();
  EXPECT_EQ(a->draws + b->draws + c->draws, 0);

  frame.renderAll();  // paints every view, records no value
  frame.idle();       // last drawn value starts at -1: each control once
  for (Probe* p : {a, b, c}) EXPECT_EQ(p->draws, 2);
  frame.idle();
  for (Probe* p : {a, b, c}) EXPECT_EQ(p->draws, 2);

  b->setValue(0.25f);
  c->setValue(0.f);  // the value it last drew
  frame.idle();
  EXPECT_EQ(a->draws, 2);
  EXPECT_EQ(b->draws, 3);
  EXPECT_EQ(c->draws, 2);

  a->setDirty();
  frame.idle();
  EXPECT_EQ(a->draws, 3);
}

TEST_F(FrameTest, CapturedViewGetsMovesAndReleaseAnywhere) {
  a->captures = true;
  frame.injectMouse(press(15, 15));
  frame.injectMouse(move(90, 50));
  frame.injectMouse(press(45, 15));  // a second press while captured goes nowhere
  frame.injectMouse(release(95, 55));
  frame.injectMouse(move(16, 16));  // released: moves reach nobody
  EXPECT_EQ(a->moves.size(), 1u);
  EXPECT_EQ(a->ups.size(), 1u);
  EXPECT_EQ(a->ups[0], CPoint(95, 55));
  EXPECT_TRUE(b->presses.empty());
  EXPECT_EQ(frame.getCapture(), nullptr);

  b->captures = false;  // without capture a view sees only the press
  frame.injectMouse(press(45, 15));
  frame.injectMouse(move(46, 15));
  frame.injectMouse(release(46, 15));
  EXPECT_TRUE(b->moves.empty());
  EXPECT_TRUE(b->ups.empty());
}

TEST_F(FrameTest, RemoveAllDeletesTheViews) {
  static int deleted;
  struct Counted : CView {
    Counted() : CView(CRect()) {}
    ~Counted() override { ++deleted; }
  };
  deleted = 0;
  frame.addView(new Counted);
  frame.addView(new Counted);
  frame.setModalView(a);
  frame.removeAll();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(frame.getNbViews(), 0);
  EXPECT_EQ(frame.getModalView(), nullptr);
}

}  // namespace
