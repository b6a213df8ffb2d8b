// The hand-made 9-pixel face that stands for the small label font: at this size drawn
// pixels read better than any outline font's grey.
#pragma once
#include <memory>

#include "toolkit/Font.h"

namespace toolkit {

constexpr int kPixelFontHeight = 9;

// Byte values without a pixel glyph stay empty; the caller may fill them from another face.
std::unique_ptr<Font> buildPixelFont();

}  // namespace toolkit
