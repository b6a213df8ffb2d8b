// A rotary knob: a piece of the background with a handle on a 270-degree arc, value 0 at
// half past seven, 0.5 at twelve, 1 at half past four.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

class CKnob : public CControl {
 public:
  // Background and handle are borrowed; offset is where the knob's piece lies in the background.
  CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset);

  void draw(CDrawContext* context) override;
  // Left drag: the value follows the pointer's angle around the centre. Alt + left click:
  // the default value.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseMoved(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseUp(CDrawContext* context, CPoint& where, long buttons) override;

  // Distance of the handle's centre from the knob's rim.
  void setInsetValue(int inset) { insetValue = inset; }
  int getInsetValue() const { return insetValue; }

  // Top left of the handle for a value, in frame pixels.
  CPoint handlePosition(float value) const;
  // The value for a pointer position; values near the bottom gap go to the nearer end of the
  // arc that was last set (previous value below 0.5: 0, else 1).
  float valueFromPoint(const CPoint& where, float previous) const;

  static constexpr float kStartAngle = 225.f;  // degrees counter-clockwise from three o'clock
  static constexpr float kRangeAngle = 270.f;  // swept clockwise from the start

 protected:
  CBitmap* background;
  CBitmap* handle;
  CPoint offset;
  // 5 on the 32-pixel knob: a 5 x 5 handle sits well inside the painted body, 11 px from centre.
  int insetValue = 5;
};
