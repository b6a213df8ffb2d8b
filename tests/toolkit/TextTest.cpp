// Text drawing: placement by alignment, clipping, opaque fills and determinism. The font sample
// sheet for looking at is drawn by tools/fontsheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/CDrawContext.h"
#include "toolkit/Font.h"

namespace {

constexpr uint32_t kPaper = 0xFFFFFF;

struct Canvas {
  Canvas(int w, int h) : pixels(size_t(w) * h, kPaper), context(pixels.data(), w, h) {}
  // Smallest rectangle holding every pixel that is not paper; empty if none.
  CRect ink() const {
    CRect box;
    bool any = false;
    for (int y = 0; y < context.getHeight(); ++y)
      for (int x = 0; x < context.getWidth(); ++x)
        if (pixels[size_t(y) * context.getWidth() + x] != kPaper) {
          box = any ? box.unite(CRect(x, y, x + 1, y + 1)) : CRect(x, y, x + 1, y + 1);
          any = true;
        }
    return box;
  }
  std::vector<uint32_t> pixels;
  CDrawContext context;
};

TEST(Text, CentredTextSitsInTheMiddleOfItsRectangle) {
  struct Case {
    int font;
    const char* text;
    CRect rect;
  };
  const Case cases[] = {
      {5, "attenuation", CRect(16, 28, 66, 42)},   // a label of the editor
      {5, "6.00dB/oct", CRect(162, 142, 212, 156)},  // a readout
      {4, "TAV Lustrance v1.0", CRect(155, 97, 467, 112)},
      {0, "HIss", CRect(10, 10, 110, 40)},
  };
  for (const Case& c : cases) {
    Canvas canvas(622, 272);
    canvas.context.setFont(c.font);
    canvas.context.drawString(c.text, c.rect, false, kCenterText);
    const CRect ink = canvas.ink();
    SCOPED_TRACE(c.text);
    ASSERT_FALSE(ink.isEmpty());
    // Side bearings and whole-pixel advances allow a pixel or two of imbalance.
    EXPECT_LE(std::abs((ink.left - c.rect.left) - (c.rect.right - ink.right)), 2);
    // Vertically the font's cell is centred, and capitals and ascenders stand above the middle.
    const int cellTop = c.rect.top + (c.rect.height() - 9) / 2;
    if (c.font == 5) {
      EXPECT_EQ(ink.top, cellTop);
    }
    EXPECT_GE(ink.top, c.rect.top);
    EXPECT_LE(ink.bottom, c.rect.bottom);
    EXPECT_LE(std::abs((ink.top - c.rect.top) - (c.rect.bottom - ink.bottom)), 3);
  }
}

TEST(Text, AlignmentPutsTheInkAtTheChosenSide) {
  const CRect rect(20, 10, 120, 30);
  Canvas left(140, 40), right(140, 40);
  left.context.setFont(5);
  right.context.setFont(5);
  left.context.drawString("84%", rect, false, kLeftText);
  right.context.drawString("84%", rect, false, kRightText);
  EXPECT_EQ(left.ink().left, rect.left);
  EXPECT_EQ(right.ink().right, rect.right - 1);  // the last glyph's spacing column lies inside
  EXPECT_EQ(left.ink().width(), right.ink().width());
}

TEST(Text, InkStaysInsideTheRectangleAndOpaqueFillsIt) {
  Canvas canvas(100, 30);
  canvas.context.setFont(1);  // 18 pixels into a rectangle 8 high and 20 wide
  canvas.context.drawString("frequency", CRect(10, 10, 30, 18), false, kCenterText);
  const CRect ink = canvas.ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 30);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 18);

  Canvas opaque(40, 20);
  opaque.context.setFillColor({0, 0, 255});
  opaque.context.drawString("", CRect(5, 5, 15, 10), true, kCenterText);
  EXPECT_EQ(opaque.ink(), CRect(5, 5, 15, 10));
  EXPECT_EQ(opaque.pixels[size_t(5) * 40 + 5], 0x0000FFu);
}

TEST(Text, KeepsTheBackgroundAndBlendsTowardsTheFontColour) {
  Canvas canvas(60, 20);
  canvas.context.setFillColor({0, 200, 0});
  canvas.context.fillRect(CRect(0, 0, 60, 20));
  canvas.context.setFont(4);
  canvas.context.setFontColor({200, 0, 0});
  canvas.context.drawString("speed", CRect(0, 0, 60, 20), false, kCenterText);
  int untouched = 0, inked = 0;
  for (uint32_t p : canvas.pixels) {
    if (p == 0x00C800u) ++untouched;
    else if ((p & 0xFF) == 0 && ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) >= 199) ++inked;  // on the red-green line
  }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(untouched + inked, 60 * 20);
}

TEST(Text, SameTextGivesTheSamePixels) {
  Canvas a(200, 20), b(200, 20);
  for (Canvas* c : {&a, &b}) {
    c->context.setFont(3);
    c->context.drawString("2739Hz -96.3dB", CRect(0, 0, 200, 20), false, kCenterText);
  }
  EXPECT_EQ(a.pixels, b.pixels);
  // A font id outside the table falls back to font 0 rather than failing.
  Canvas fallback(200, 20);
  fallback.context.setFont(99);
  fallback.context.drawString("x", CRect(0, 0, 200, 20));
  EXPECT_FALSE(fallback.ink().isEmpty());
}

TEST(Text, PixelFontHasEveryPrintableCharacter) {
  const toolkit::Font& font = toolkit::getFont(toolkit::kNormalFontVerySmall, 0);
  EXPECT_EQ(font.ascent + font.descent, 9);
  for (int c = 32; c < 127; ++c) {
    SCOPED_TRACE(std::string(1, char(c)));
    EXPECT_GT(font.glyphs[c].advance, 0);
    if (c != ' ') {
      EXPECT_FALSE(font.glyphs[c].coverage.empty());
    }
  }
  // The editor's widest readout and label fit their 50-pixel views.
  EXPECT_LE(font.textWidth("12.0dB/oct"), 48);
  EXPECT_LE(font.textWidth("attenuation"), 50);
}

}  // namespace
