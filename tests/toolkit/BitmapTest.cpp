// Bitmap loading, the opaque and white-keyed copies with their clipping, reference counting.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "tests/toolkit/TestBitmaps.h"

namespace {

using namespace testbitmaps;
// Marks untouched pixels. A test picture must not contain this colour, or painted() would miss
// those pixels.
constexpr uint32_t kPaper = 0x123456;

// A small pixel buffer with a context drawing straight into it. Members are initialised in
// declaration order, so pixels must stay declared before context, which takes its data pointer.
struct Target {
  Target(int w, int h) : width(w), pixels(size_t(w) * h, kPaper), context(pixels.data(), w, h) {}
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  int painted() const {
    int n = 0;
    for (uint32_t p : pixels) n += p != kPaper;
    return n;
  }
  int width;
  std::vector<uint32_t> pixels;
  CDrawContext context;
};

// Holding the loader as a member keeps it alive for the whole test body, so bitmaps can be made
// anywhere in it.
class BitmapTest : public ::testing::Test {
 protected:
  Registered loader;
};

TEST_F(BitmapTest, LoadsThroughTheRegisteredLoaderOrGivesAnEmptyBitmap) {
  CBitmap* ramp = new CBitmap(kRamp);
  EXPECT_EQ(ramp->getWidth(), 4);
  EXPECT_EQ(ramp->getHeight(), 3);
  // An id without a picture still gives a usable object of size 0 x 0. Both copies must accept it
  // and paint nothing.
  CBitmap* missing = new CBitmap(4711);
  EXPECT_EQ(missing->getWidth(), 0);
  EXPECT_EQ(missing->getHeight(), 0);
  Target target(8, 8);
  missing->draw(&target.context, CRect(0, 0, 8, 8));
  missing->drawTransparent(&target.context, CRect(0, 0, 8, 8));
  EXPECT_EQ(target.painted(), 0);
  ramp->forget();
  missing->forget();
}

TEST_F(BitmapTest, OpaqueCopyTakesARectSizedBlockFromTheOffset) {
  CBitmap* ramp = new CBitmap(kRamp);
  Target target(10, 10);
  // Right and bottom are exclusive, so this rect covers 2 x 2 pixels. The offset names the source
  // pixel that lands on its top left corner: (5, 6) shows ramp pixel (1, 1).
  ramp->draw(&target.context, CRect(5, 6, 7, 8), CPoint(1, 1));
  EXPECT_EQ(target.painted(), 4);
  EXPECT_EQ(target.at(5, 6), rampPixel(1, 1));
  EXPECT_EQ(target.at(6, 7), rampPixel(2, 2));
  EXPECT_EQ(target.context.takeDirty(), CRect(5, 6, 7, 8));
  ramp->forget();
}

TEST_F(BitmapTest, CopiesAreClippedToTargetAndSource) {
  struct Case {
    const char* what;
    CRect rect;
    CPoint offset;
    CRect expected;  // painted area in the 6 x 5 target
  };
  // The ramp is 4 x 3. With offset (-1, -2) the source begins one column and two rows into the
  // rect, which leaves x 1 to 3 in row 2, three pixels.
  const Case cases[] = {
      {"rect larger than the bitmap", CRect(1, 1, 6, 5), CPoint(0, 0), CRect(1, 1, 5, 4)},
      {"offset past the bitmap's corner", CRect(0, 0, 4, 3), CPoint(2, 1), CRect(0, 0, 2, 2)},
      {"negative offset", CRect(0, 0, 4, 3), CPoint(-1, -2), CRect(1, 2, 4, 3)},
      {"hangs over the target's right and bottom", CRect(4, 3, 8, 6), CPoint(0, 0), CRect(4, 3, 6, 5)},
      {"starts left of and above the target", CRect(-2, -1, 2, 2), CPoint(0, 0), CRect(0, 0, 2, 2)},
      {"entirely outside", CRect(7, 0, 11, 3), CPoint(0, 0), CRect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBitmap* ramp = new CBitmap(kRamp);
    Target target(6, 5);
    ramp->draw(&target.context, c.rect, c.offset);
    // The count and the pixel checks below work together: each expected pixel is right, and the
    // equal count leaves none painted outside the area.
    EXPECT_EQ(target.painted(), c.expected.width() * c.expected.height());
    for (int y = c.expected.top; y < c.expected.bottom; ++y)
      for (int x = c.expected.left; x < c.expected.right; ++x)
        EXPECT_EQ(target.at(x, y), rampPixel(x - c.rect.left + c.offset.x, y - c.rect.top + c.offset.y));
    ramp->forget();
  }
}

TEST_F(BitmapTest, TransparentCopyLeavesPureWhiteUnpainted) {
  CBitmap* keyed = new CBitmap(kKeyed);
  Target opaque(3, 2), transparent(3, 2);
  keyed->draw(&opaque.context, CRect(0, 0, 3, 2));
  keyed->drawTransparent(&transparent.context, CRect(0, 0, 3, 2));
  EXPECT_EQ(opaque.at(0, 0), kWhite);
  // Opaque white counts as painted because it differs from the paper, so all six pixels are
  // covered.
  EXPECT_EQ(opaque.painted(), 6);
  const uint32_t expected[6] = {kPaper, kRed, kPaper, kGreen, kPaper, kBlue};
  EXPECT_EQ(transparent.pixels, std::vector<uint32_t>(expected, expected + 6));

  // Clipped like the opaque copy: one row from offset (1, 1).
  Target clipped(3, 2);
  // Offset (1, 1) leaves a 2 x 1 piece of the 3 x 2 picture, one white and one blue pixel.
  keyed->drawTransparent(&clipped.context, CRect(0, 0, 3, 2), CPoint(1, 1));
  EXPECT_EQ(clipped.at(0, 0), kPaper);  // white
  EXPECT_EQ(clipped.at(1, 0), kBlue);
  EXPECT_EQ(clipped.painted(), 1);
  keyed->forget();
}

TEST_F(BitmapTest, LastForgetDeletesIt) {
  // Static because a local struct cannot use the function's automatic variables. It is reset
  // below, since it would keep its count if the test ran again in the same process.
  static int deleted;
  struct Counted : CBitmap {
    Counted() : CBitmap(kRamp) {}
    ~Counted() override { ++deleted; }
  };
  deleted = 0;
  Counted* bitmap = new Counted;
  EXPECT_EQ(bitmap->getReferenceCount(), 1);
  // The count goes 1, 2, 1, 0. Only the step to 0 deletes, and the pointer must not be used after
  // it.
  bitmap->remember();
  bitmap->forget();
  EXPECT_EQ(deleted, 0);
  bitmap->forget();
  EXPECT_EQ(deleted, 1);
}

}  // namespace
