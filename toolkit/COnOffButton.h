// A two-state button: one bitmap with the picture for 0 above the picture for 1.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

class COnOffButton : public CControl {
 public:
  // The bitmap is borrowed: its owner keeps it alive while the button exists.
  COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* bitmap);

  // Whether the value counts as on. Any value but 0 does; a button whose value is read by
  // another rule says so here, and its picture and its click follow that rule.
  virtual bool isOn() const { return getValue() != 0.f; }

  // The lower picture while on, the upper one while off.
  void draw(CDrawContext* context) override;
  // A left click switches to the other state (1 from off, 0 from on) and tells the listener,
  // as one edit.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;

 protected:
  CBitmap* bitmap;
};
