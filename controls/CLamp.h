// A passive two-state indicator: the lower picture of its bitmap above one half, the upper
// one otherwise. No mouse input, no listener; the effect sets its value.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

class CLamp : public CControl {
 public:
  // Only the rectangle's top left is used; the size comes from the bitmap, which the lamp
  // neither owns nor counts: whoever makes the lamp keeps the bitmap alive.
  CLamp(const CRect& size, CBitmap* bitmap);

  void draw(CDrawContext* context) override;

  const CRect& getDrawRect() const { return drawRect; }

 private:
  CBitmap* bitmap;
  CPoint litOffset;
  CPoint unlitOffset;
  CRect drawRect;
};
