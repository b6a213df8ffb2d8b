// A two-state button: one bitmap with the picture for 0 above the picture for 1.
#pragma once
#include "CBitmap.h"
#include "CView.h"

class COnOffButton : public CControl {
 public:
  // The bitmap is borrowed: its owner keeps it alive while the button exists.
  COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap);

  // Any value but 0 shows the lower picture.
  void draw(CDrawContext* context) override;
  // A left click toggles between 0 and 1 and tells the listener.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 protected:
  CBitmap* bitmap;
};
