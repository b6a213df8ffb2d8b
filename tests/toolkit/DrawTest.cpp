// Fills at an opacity and anti-aliased lines: what they ink, what they leave alone.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/CDrawContext.h"

namespace {

// Like any context over borrowed memory, this one needs its buffer first: pixels must stay
// declared before context.
struct Canvas {
  Canvas(int w, int h, uint32_t paper) : pixels(size_t(w) * h, paper), context(pixels.data(), w, h) {}
  uint32_t at(int x, int y) const { return pixels[size_t(y) * context.getWidth() + x]; }
  std::vector<uint32_t> pixels;
  CDrawContext context;
};

TEST(Draw, FillAtAnOpacityBlendsOverWhatIsThere) {
  const struct {
    // Alpha is clamped to 0 to 255. At 128 each channel moves about half way to white: 0x20
    // becomes 32 + 223 * 128 / 255, rounded to 144 or 0x90.
    int alpha;
    uint32_t expected;
  } cases[] = {{-5, 0x204060}, {0, 0x204060}, {128, 0x90A0B0}, {255, 0xFFFFFF}, {300, 0xFFFFFF}};
  for (const auto& c : cases) {
    Canvas canvas(8, 8, 0x204060);
    canvas.context.setFillColor(kWhiteCColor);
    canvas.context.fillRect(CRect(2, 2, 6, 6), c.alpha);
    EXPECT_EQ(canvas.at(3, 3), c.expected) << "alpha " << c.alpha;
    EXPECT_EQ(canvas.at(1, 3), 0x204060u) << "outside, alpha " << c.alpha;
    EXPECT_EQ(canvas.at(6, 5), 0x204060u) << "right and bottom edges excluded, alpha " << c.alpha;
  }
}

TEST(Draw, PolylineInksItsWidthInsideTheClipOnly) {
  Canvas canvas(40, 20, 0xFFFFFF);
  canvas.context.setFrameColor(kBlackCColor);
  // Two pixels wide along y = 10: rows 9 and 10 fully, rows 8 and 11 not at all.
  const float xs[] = {-5.0f, 20.0f, 45.0f}, ys[] = {10.0f, 10.0f, 10.0f};
  // The line starts and ends outside the canvas, so the clip alone decides which columns are
  // inked.
  canvas.context.drawPolyline(xs, ys, 3, 2.0f, CRect(5, 0, 30, 20));
  for (int x = 5; x < 30; ++x) {
    EXPECT_EQ(canvas.at(x, 9), 0u) << x;
    EXPECT_EQ(canvas.at(x, 10), 0u) << x;
    EXPECT_EQ(canvas.at(x, 8), 0xFFFFFFu) << x;
    EXPECT_EQ(canvas.at(x, 11), 0xFFFFFFu) << x;
  }
  for (int x : {0, 4, 30, 39}) EXPECT_EQ(canvas.at(x, 10), 0xFFFFFFu) << "outside the clip at " << x;
  // The dirty area is the clip in its full height here, not just the two inked rows.
  EXPECT_EQ(canvas.context.takeDirty(), CRect(5, 0, 30, 20));
}

TEST(Draw, PolylineJointsAreNotInkedTwice) {
  // A thin, grey-edged V: the pixels around the joint take the larger coverage of the two
  // segments, not both blended on top of each other.
  Canvas joined(20, 20, 0xFFFFFF), single(20, 20, 0xFFFFFF);
  joined.context.setFrameColor(kBlackCColor);
  single.context.setFrameColor(kBlackCColor);
  const float xs[] = {2.0f, 10.0f, 18.0f}, ys[] = {2.0f, 15.3f, 2.0f};
  joined.context.drawPolyline(xs, ys, 3, 1.0f, CRect(0, 0, 20, 20));
  // Drawing the segments as two calls blends the joint twice, which gives the darker picture to
  // compare with.
  single.context.drawPolyline(xs, ys, 2, 1.0f, CRect(0, 0, 20, 20));
  single.context.drawPolyline(xs + 1, ys + 1, 2, 1.0f, CRect(0, 0, 20, 20));
  int lighter = 0;
  for (size_t i = 0; i < joined.pixels.size(); ++i) {
    // Black on white: a larger value means less ink, so the joined line may be lighter but never
    // darker.
    EXPECT_GE(joined.pixels[i] & 0xFF, single.pixels[i] & 0xFF) << "pixel " << i;
    lighter += (joined.pixels[i] & 0xFF) > (single.pixels[i] & 0xFF);
  }
  // Without this, two identical pictures would pass the comparison above.
  EXPECT_GT(lighter, 0) << "the joint should differ from two separate strokes";
}

TEST(Draw, PolylineSkipsNonFinitePointsAndShortInput) {
  Canvas canvas(10, 10, 0xFFFFFF);
  const float nan = __builtin_nanf("");
  const float xs[] = {1.0f, nan, 8.0f}, ys[] = {1.0f, 5.0f, 8.0f};
  // The middle point is not finite, so neither segment has two usable ends. The calls below give a
  // single point and a null array, and all three must leave the same canvas white.
  canvas.context.drawPolyline(xs, ys, 3, 1.0f, CRect(0, 0, 10, 10));
  canvas.context.drawPolyline(xs, ys, 1, 1.0f, CRect(0, 0, 10, 10));
  canvas.context.drawPolyline(nullptr, ys, 3, 1.0f, CRect(0, 0, 10, 10));
  EXPECT_EQ(canvas.pixels, std::vector<uint32_t>(100, 0xFFFFFF));
}

}  // namespace
