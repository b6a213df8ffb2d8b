// Fills and text. Glyph coverage is blended in integers, so the same text gives the same pixels
// on every build.
#include "toolkit/CDrawContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/Font.h"

namespace {

// Mixes each of the three 8-bit channels by alpha out of 255; the added 127 rounds to nearest.
// With under 200, over 100 and alpha 64, (6400 + 38200 + 127) / 255 gives 175, where plain
// truncation would give 174.
inline uint32_t blend(uint32_t under, uint32_t over, unsigned alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
    out |= ((b * alpha + a * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

// A scale below 1 becomes 1, since later code divides by it. The body's setFont replaces the null
// font, which the text methods dereference unchecked.
CDrawContext::CDrawContext(uint32_t* pixels_, int width_, int height_, CFrame* frame_, int scale_)
    : pixels(pixels_), width(width_), height(height_), frame(frame_), scale(scale_ > 1 ? scale_ : 1), font(nullptr) {
  setFont(0);
}

void CDrawContext::setFont(int id, int size) {
  fontId = id;
  if (scale == 1) {
    font = &toolkit::getFont(id, size);
    return;
  }
  // The same face at the size it would have, in pixels of this buffer.
  const int own = size > 0 ? size : toolkit::getFontOwnSize(id >= 0 && id < toolkit::kNumFonts ? id : 0);
  font = &toolkit::getFont(id, own * scale);
}

void CDrawContext::fillRect(const CRect& rect) {
  const CRect r = toPixels(rect).intersection(CRect(0, 0, width, height));
  const uint32_t colour = fillColor.toPixel();
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) pixels[size_t(y) * width + x] = colour;
  markDirty(r);
}

void CDrawContext::fillRect(const CRect& rect, int alpha) {
  // Both ends return early, so the blend loop sees only 1 to 254, and an invisible fill marks
  // nothing dirty.
  if (alpha >= 255) return fillRect(rect);
  if (alpha <= 0) return;
  const CRect r = toPixels(rect).intersection(CRect(0, 0, width, height));
  const uint32_t colour = fillColor.toPixel();
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint32_t& p = pixels[size_t(y) * width + x];
      p = blend(p, colour, unsigned(alpha));
    }
  markDirty(r);
}

void CDrawContext::drawPolyline(const float* xs, const float* ys, int count, float lineWidth, const CRect& clip) {
  const CRect box = toPixels(clip).intersection(CRect(0, 0, width, height));
  if (box.isEmpty() || !xs || !ys || count < 2) return;
  // Coverage is gathered as the maximum over all segments, so joints are not inked twice.
  std::vector<float> cover(size_t(box.width()) * box.height(), 0.0f);
  const float s = float(scale);
  const float half = lineWidth * s * 0.5f;
  for (int i = 0; i + 1 < count; ++i) {
    const float ax = xs[i] * s, ay = ys[i] * s, bx = xs[i + 1] * s, by = ys[i + 1] * s;
    // A point that isn't finite drops both segments that touch it, leaving a gap in the line;
    // converting such a value to int below would be undefined.
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
    // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel
    // beyond the line.
    const int minX = std::max(box.left, int(std::floor(std::min(ax, bx) - half - 1)));
    const int maxX = std::min(box.right - 1, int(std::ceil(std::max(ax, bx) + half + 1)));
    const int minY = std::max(box.top, int(std::floor(std::min(ay, by) - half - 1)));
    const int maxY = std::min(box.bottom - 1, int(std::ceil(std::max(ay, by) + half + 1)));
    const float dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    for (int y = minY; y <= maxY; ++y)
      for (int x = minX; x <= maxX; ++x) {
        const float px = float(x) + 0.5f - ax, py = float(y) + 0.5f - ay;
        // Position of the nearest point along the segment, clamped to its ends, which rounds the
        // caps. A zero-length segment uses its start and so draws a dot.
        const float t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0f, 1.0f) : 0.0f;
        const float ex = px - t * dx, ey = py - t * dy;
        // Coverage falls from 1 to 0 across one pixel centred on the line's edge: with half at 1,
        // a distance of 0.5 gives 1, 1.25 gives 0.25 and 1.5 gives 0.
        const float coverage = std::clamp(half + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
        float& c = cover[size_t(y - box.top) * box.width() + (x - box.left)];
        c = std::max(c, coverage);
      }
  }
  const uint32_t colour = frameColor.toPixel();
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const unsigned a = unsigned(std::lround(cover[size_t(y - box.top) * box.width() + (x - box.left)] * 255.0f));
      uint32_t& p = pixels[size_t(y) * width + x];
      if (a >= 255)
        p = colour;
      else if (a)
        p = blend(p, colour, a);
    }
  markDirty(box);
}

// Rounds up to whole view units so the text still fits: 25 pixels at scale 2 give 13.
int CDrawContext::getStringWidth(const char* text) const { return (font->textWidth(text) + scale - 1) / scale; }

void CDrawContext::drawString(const char* text, const CRect& viewRect, bool opaque, int align) {
  // Runs before the empty-text check, so an empty string still clears its background.
  if (opaque) fillRect(viewRect);
  if (!text || !*text) return;
  // Laid out in the buffer's pixels, with the font of that size, so text at a larger scale is
  // drawn sharp rather than enlarged.
  const CRect rect = toPixels(viewRect);
  const CRect clip = rect.intersection(CRect(0, 0, width, height));
  if (clip.isEmpty()) return;

  const int textWidth = font->textWidth(text);
  int penX = rect.left;
  if (align == kCenterText)
    penX += (rect.width() - textWidth) / 2;
  else if (align == kRightText)
    penX += rect.width() - textWidth;
  // Centres ascent plus descent in the rect: height 20, ascent 11 and descent 4 put the baseline 2
  // + 11 = 13 below the top.
  const int baseline = rect.top + (rect.height() - (font->ascent + font->descent)) / 2 + font->ascent;

  const uint32_t colour = fontColor.toPixel();
  for (const char* c = text; *c; ++c) {
    const toolkit::Glyph& g = font->glyph(*c);
    const int gx = penX + g.left, gy = baseline + g.top;
    const CRect box = CRect(gx, gy, gx + g.width, gy + g.height).intersection(clip);
    for (int y = box.top; y < box.bottom; ++y) {
      // Indexed from the glyph's unclipped origin, so a glyph cut at the top or left skips its
      // hidden part instead of shifting.
      const uint8_t* coverage = &g.coverage[size_t(y - gy) * g.width];
      uint32_t* row = pixels + size_t(y) * width;
      for (int x = box.left; x < box.right; ++x) {
        const unsigned a = coverage[x - gx];
        if (a == 255)
          row[x] = colour;
        else if (a)
          row[x] = blend(row[x], colour, a);
      }
    }
    penX += g.advance;
  }
  markDirty(clip);
}

void CDrawContext::markDirty(const CRect& rect) { dirty = dirty.unite(rect.intersection(CRect(0, 0, width, height))); }

// Hands over the area gathered since the last call and resets it, so each change is reported once.
CRect CDrawContext::takeDirty() {
  CRect r = dirty;
  dirty = CRect();
  return r;
}
