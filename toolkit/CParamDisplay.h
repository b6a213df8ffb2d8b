// A text view: a piece of the background with the value's text on one line.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

class CParamDisplay : public CControl {
 public:
  // Writes the text for a value into a buffer of kTextSize bytes that holds "" on entry.
  using StringConvert = void (*)(float value, char* text);
  static constexpr int kTextSize = 256;

  // The background is borrowed. The style is kept for callers; this view never draws a frame
  // or a shadow.
  CParamDisplay(const CRect& size, CBitmap* background = nullptr, int style = 0);

  void draw(CDrawContext* context) override;

  void setBackOffset(const CPoint& offset) { backOffset = offset; }
  void setStringConvert(StringConvert convert) { stringConvert = convert; }
  void setFont(int fontId) { font = fontId; }
  void setFontColor(const CColor& color) { fontColor = color; }
  // Painted under the text only where there is no background bitmap.
  void setBackColor(const CColor& color) { backColor = color; }
  void setHoriAlign(int align) { horiAlign = align; }
  int getStyle() const { return style; }

  // The text that draw shows for the current value.
  void getText(char* text) const;

 protected:
  CBitmap* background;
  int style;
  CPoint backOffset;
  StringConvert stringConvert = nullptr;
  int font = 0;
  CColor fontColor = kBlackCColor;
  CColor backColor = kWhiteCColor;
  int horiAlign = kCenterText;
};
