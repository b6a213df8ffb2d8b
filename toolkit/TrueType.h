// Rasterises a TrueType face at one pixel height into a Font.
#pragma once
#include <memory>

#include "toolkit/Font.h"

namespace toolkit {

// Byte c of a text shows the face's glyph for mapCodepoint(c) (or c itself without a map).
std::unique_ptr<Font> buildTrueTypeFont(const unsigned char* data, int pixelHeight, int (*mapCodepoint)(int));

}  // namespace toolkit
