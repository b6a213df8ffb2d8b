// A rotary knob: a piece of the background with a handle on a 270-degree arc, value 0 at
// half past seven, 0.5 at twelve, 1 at half past four.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

// How a left drag turns a knob.
enum CKnobMode {
  kCircularMode = 0,          // the value follows the pointer's angle around the centre
  kRelativeCircularMode = 1,  // the value moves by the angle the pointer travels round the centre
  kLinearMode = 2,            // the value follows the pointer up and down (kLinearRange pixels)
};

class CKnob : public CControl {
 public:
  // Background and handle are borrowed; offset is where the knob's piece lies in the background.
  CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
        const CPoint& offset);

  void draw(CDrawContext* context) override;
  // Left drag: as the mode says, taken when the drag begins; in the two relative modes a
  // press without a move changes nothing, and in linear mode Shift gives a tenth of the
  // speed. Alt + left click: the default value. Ctrl + left click or a double-click: the
  // reset value.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseMoved(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseUp(CDrawContext* context, CPoint& where, long buttons) override;
  bool onWheel(CDrawContext* context, CPoint& where, float distance, long buttons) override;

  void setMode(CKnobMode newMode) { mode = newMode; }
  CKnobMode getMode() const { return mode; }
  static constexpr int kLinearRange = 200;  // pixels of a linear drag for the whole range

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
  CKnobMode mode = kCircularMode;

 private:
  // The pointer's angle in degrees counter-clockwise from three o'clock; false too near the
  // centre to have a direction.
  bool pointerAngle(const CPoint& where, double& degrees) const;
  void startLinear(const CPoint& where, long buttons);
  float dragged(const CPoint& where, long buttons);

  // The drag in progress: its mode, and where it stands.
  CKnobMode dragMode = kCircularMode;
  double dragValue = 0;    // relative: the value the angle travelled has reached, unrounded
  double lastAngle = 0;    // relative: the angle last seen
  bool angleKnown = false;
  int anchorY = 0;         // linear: where the drag (or its last change of speed) began
  float anchorValue = 0.f;
  bool anchorFine = false;
};
