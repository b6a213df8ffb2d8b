// Drawing into a 32-bit pixel buffer (0x00RRGGBB, top row first): fills, single-line text,
// anti-aliased lines, and the record of what changed since the frame last showed its pixels.
// Views draw in view units; at a scale of 2 each unit is 2 x 2 pixels of the buffer: bitmaps
// show each of their pixels that large, and text is drawn from a font of twice the size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "toolkit/CGeometry.h"

class CFrame;
namespace toolkit {
struct Font;
}

enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

class CDrawContext {
 public:
  // The buffer is borrowed: width * height pixels that outlive the context. Scale is the
  // buffer's pixels per view unit along each axis (1 or more).
  CDrawContext(uint32_t* pixels, int width, int height, CFrame* frame = nullptr, int scale = 1);

  uint32_t* getPixels() const { return pixels; }
  // The buffer's size in pixels.
  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getScale() const { return scale; }
  // A rectangle in view units as the buffer's pixels it covers.
  CRect toPixels(const CRect& rect) const {
    return CRect(rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale);
  }
  CFrame* getFrame() const { return frame; }

  // Font ids 0..6 (see toolkit::FontId); size 0 is the font's own height, in view units.
  void setFont(int fontId, int size = 0);
  int getFontId() const { return fontId; }
  void setFontColor(const CColor& color) { fontColor = color; }
  CColor getFontColor() const { return fontColor; }
  void setFillColor(const CColor& color) { fillColor = color; }
  CColor getFillColor() const { return fillColor; }
  void setFrameColor(const CColor& color) { frameColor = color; }
  CColor getFrameColor() const { return frameColor; }

  void fillRect(const CRect& rect);
  // The fill colour over what is there, at opacity alpha (0 none, 255 the same as fillRect).
  void fillRect(const CRect& rect, int alpha);
  // An anti-aliased line `lineWidth` pixels wide through the points (pixel centres at +0.5),
  // in the frame colour, inside clip. Where segments overlap, a pixel is inked once, as much
  // as the segment nearest to it covers it.
  void drawPolyline(const float* xs, const float* ys, int count, float lineWidth, const CRect& clip);
  // One line, centred vertically in rect; align is a CHoriTxtAlign. Opaque fills rect with the
  // fill colour first. Ink outside rect is cut off.
  void drawString(const char* text, const CRect& rect, bool opaque = false, int align = kCenterText);
  // In view units (rounded up where the scale leaves a part of one).
  int getStringWidth(const char* text) const;

  // Pixels written since the last takeDirty, in the buffer's pixels; every drawing operation
  // adds what it touched.
  void markDirty(const CRect& rect);
  CRect takeDirty();

 private:
  uint32_t* pixels;
  int width;
  int height;
  CFrame* frame;
  int scale;
  const toolkit::Font* font;
  int fontId = 0;
  CColor fontColor = kBlackCColor;
  CColor fillColor = kWhiteCColor;
  CColor frameColor = kBlackCColor;
  CRect dirty;
};
