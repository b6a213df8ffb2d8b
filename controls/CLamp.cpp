// Indicator lamp drawing.
#include "controls/CLamp.h"

// Shows one half of a bitmap that stacks two pictures, shifting by half its height when the value
// exceeds 0.5; exactly 0.5 stays unlit. The constructor reads the bitmap's size, so it must not be
// null.
CLamp::CLamp(const CRect& where, CBitmap* lampBitmap)
    : CControl(CRect(0, 0, 0, 0), nullptr, 0),
      bitmap(lampBitmap),
      litOffset(0, lampBitmap->getHeight() / 2),
      unlitOffset(0, 0),
      drawRect(where.left, where.top, where.left + lampBitmap->getWidth(), where.top + lampBitmap->getHeight() / 2) {}

void CLamp::draw(CDrawContext* context) {
  bitmap->draw(context, drawRect, getValue() > 0.5f ? litOffset : unlitOffset);
}
