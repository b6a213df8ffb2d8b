// The seven fonts of the draw context, rendered once into coverage glyphs of 8 bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolkit {

struct Glyph {
  int left = 0;     // ink box relative to the pen on the baseline, y down
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;  // whole pixels, as hinted screen fonts space their letters
  std::vector<uint8_t> coverage;  // width * height, 0 = none, 255 = full
};

struct Font {
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below it; ascent + descent is the font's height
  Glyph glyphs[256];  // indexed by the text's bytes, read as Latin-1

  const Glyph& glyph(char c) const { return glyphs[static_cast<unsigned char>(c)]; }
  int textWidth(const char* text) const;
};

enum FontId { kSystemFont, kNormalFontVeryBig, kNormalFontBig, kNormalFont, kNormalFontSmall,
              kNormalFontVerySmall, kSymbolFont, kNumFonts };

// The font of that id (out-of-range ids give font 0) at size pixels, 0 meaning its own size.
// Fonts are built on first use and kept for the process's lifetime; safe from any thread.
const Font& getFont(int id, int size);

// How the font of an id is made; for tests and the sample sheet.
const char* getFontName(int id);
int getFontOwnSize(int id);

}  // namespace toolkit
