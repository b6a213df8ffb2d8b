// Builds the fonts: the two embedded sans faces through the TrueType rasteriser, and the
// 9-pixel face from its hand-made pixel glyphs.
#include "toolkit/Font.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "toolkit/PixelFont.h"
#include "toolkit/TrueType.h"

extern const unsigned char kSansRegular[];
extern const unsigned char kSansBold[];

namespace toolkit {
namespace {

enum class Face { Regular, Bold, Pixel, Greek };

struct FontEntry {
  const char* name;
  int ownSize;
  Face face;
};

// Indexed by FontId.
const FontEntry kFontEntrys[kNumFonts] = {
    {"Arial Bold", 12, Face::Bold},   {"Arial", 18, Face::Regular}, {"Arial", 14, Face::Regular},
    {"Arial", 12, Face::Regular},     {"Arial", 11, Face::Regular}, {"Small Fonts", 9, Face::Pixel},
    {"Symbol", 13, Face::Greek},
};

// A symbol font puts Greek letters on the Latin ones; the sans face has the Greek.
int greekCodepoint(int c) {
  static const char16_t kUpper[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                      0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                      0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
  static const char16_t kLower[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                      0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                      0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
  if (c >= 'A' && c <= 'Z') return kUpper[c - 'A'];
  if (c >= 'a' && c <= 'z') return kLower[c - 'a'];
  return c;
}

std::unique_ptr<Font> buildFont(Face face, int size) {
  if (face == Face::Pixel && size == kPixelFontHeight) {
    // Letters the pixel art lacks come from the sans face at the same height.
    auto font = buildPixelFont();
    auto fallback = buildTrueTypeFont(kSansRegular, size, nullptr);
    for (int c = 32; c < 256; ++c)
      if (font->glyphs[c].advance == 0) font->glyphs[c] = std::move(fallback->glyphs[c]);
    return font;
  }
  const unsigned char* data = face == Face::Bold ? kSansBold : kSansRegular;
  return buildTrueTypeFont(data, size, face == Face::Greek ? greekCodepoint : nullptr);
}

}  // namespace

int Font::textWidth(const char* text) const {
  int width = 0;
  for (; text && *text; ++text) width += glyph(*text).advance;
  return width;
}

const Font& getFont(int id, int size) {
  if (id < 0 || id >= kNumFonts) id = 0;
  const FontEntry& entry = kFontEntrys[id];
  if (size <= 0) size = entry.ownSize;
  if (size > 200) size = 200;
  static std::mutex lock;
  static std::map<std::pair<Face, int>, std::unique_ptr<Font>> fonts;
  std::lock_guard<std::mutex> guard(lock);
  auto& font = fonts[{entry.face, size}];
  if (!font) font = buildFont(entry.face, size);
  return *font;
}

const char* getFontName(int id) { return id >= 0 && id < kNumFonts ? kFontEntrys[id].name : ""; }
int getFontOwnSize(int id) { return id >= 0 && id < kNumFonts ? kFontEntrys[id].ownSize : 0; }

}  // namespace toolkit
