// The one place that compiles the TrueType rasteriser. Glyphs are rendered at whole-pixel
// origins with whole-pixel advances, so a text's pixels depend only on the text and the font.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include "toolkit/TrueType.h"

#include <stb/stb_truetype.h>

#include <cmath>

namespace toolkit {
namespace {

// Lifts thin grey stems: small sizes otherwise read washed out next to the pixel font.
struct CoverageCurve {
  uint8_t table[256];
  CoverageCurve() {
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::lround(255.0 * std::pow(i / 255.0, 1.0 / 1.3)));
  }
};

}  // namespace

std::unique_ptr<Font> buildTrueTypeFont(const unsigned char* data, int pixelHeight, int (*mapCodepoint)(int)) {
  static const CoverageCurve curve;
  auto font = std::make_unique<Font>();
  stbtt_fontinfo info;
  if (!stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) return font;
  const float scale = stbtt_ScaleForPixelHeight(&info, float(pixelHeight));
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  font->ascent = int(std::lround(ascent * scale));
  font->descent = pixelHeight - font->ascent;

  for (int c = 32; c < 256; ++c) {
    if (c >= 127 && c < 160) continue;  // control codes
    const int codepoint = mapCodepoint ? mapCodepoint(c) : c;
    if (!stbtt_FindGlyphIndex(&info, codepoint)) continue;
    Glyph& g = font->glyphs[c];
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, codepoint, &advance, &bearing);
    g.advance = int(std::lround(advance * scale));
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, codepoint, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0) continue;
    g.left = x0;
    g.top = y0;
    g.width = x1 - x0;
    g.height = y1 - y0;
    g.coverage.assign(size_t(g.width) * g.height, 0);
    stbtt_MakeCodepointBitmap(&info, g.coverage.data(), g.width, g.height, g.width, scale, scale, codepoint);
    for (auto& a : g.coverage) a = curve.table[a];
  }
  return font;
}

}  // namespace toolkit
