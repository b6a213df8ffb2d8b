// The text view.
#include "toolkit/CParamDisplay.h"

#include <cstdio>

// Each draw makes the text afresh from the current value, then paints the background piece or a
// plain fill before the string, so the previous text does not show through.
CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* background_, int style_)
    : CControl(rect), background(background_), style(style_) {}

void CParamDisplay::getText(char* text) const {
  text[0] = 0;
  if (stringConvert)
    stringConvert(getValue(), text);
  else
    std::snprintf(text, kTextSize, "%2.3f", getValue());
  // A converter that fills all 256 bytes is cut to 255 characters here.
  text[kTextSize - 1] = 0;
}

void CParamDisplay::draw(CDrawContext* context) {
  char text[kTextSize];
  getText(text);
  if (background) {
    background->draw(context, size, backOffset);
  } else {
    context->setFillColor(backColor);
    context->fillRect(size);
  }
  context->setFont(font);
  context->setFontColor(fontColor);
  context->drawString(text, size, false, horiAlign);
}
