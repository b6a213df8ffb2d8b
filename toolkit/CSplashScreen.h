// A click area that opens a modal panel showing a bitmap; a click on the panel closes it.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

class CSplashScreen : public CControl {
 public:
  // size is the click area while closed, displayRect the panel while open; offset is the top
  // left of the part of the bitmap that the panel shows. The view holds a reference on the
  // bitmap for its lifetime.
  CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap, const CRect& displayRect,
                const CPoint& offset);
  ~CSplashScreen() override;

  // Closed (value 0): nothing. Open: the bitmap in the display rectangle.
  void draw(CDrawContext* context) override;
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

  bool isOpen() const { return getValue() != 0.f; }

 protected:
  CBitmap* bitmap;
  CRect displayRect;
  CRect savedRect;
  CPoint offset;
};
