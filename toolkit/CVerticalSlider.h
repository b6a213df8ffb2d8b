// A vertical slider: a piece of the background with a handle that travels between two rows.
#pragma once
#include "toolkit/CBitmap.h"
#include "toolkit/CView.h"

enum CSliderStyle { kTop = 1 << 5, kBottom = 1 << 6 };

class CVerticalSlider : public CControl {
 public:
  // minPos and maxPos are the handle's top rows in frame pixels at the two ends of its travel.
  // With kBottom, value 0 puts the handle at maxPos and 1 at minPos; with kTop the reverse.
  // Handle and background are borrowed; offset is where the slider's piece lies in the background.
  CVerticalSlider(const CRect& size, CControlListener* listener, long tag, int minPos, int maxPos,
                  CBitmap* handle, CBitmap* background, const CPoint& offset, int style = kBottom);

  void draw(CDrawContext* context) override;
  // Left press on the handle: drag it (Shift: a tenth as fast). Left press elsewhere on the
  // slot: the handle jumps to centre on the pointer, then drags. Alt + left: the default value.
  // Ctrl + left or a double-click: the reset value.
  void mouse(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseMoved(CDrawContext* context, CPoint& where, long buttons) override;
  void mouseUp(CDrawContext* context, CPoint& where, long buttons) override;
  // Up raises the value (1/100 of the range per notch, 1/1000 with Shift).
  bool onWheel(CDrawContext* context, CPoint& where, float distance, long buttons) override;

  // Shifts the handle from the slider's left edge and from its travel rows.
  void setOffsetHandle(const CPoint& handleOffset) { offsetHandle = handleOffset; }
  CPoint getOffsetHandle() const { return offsetHandle; }

  // The handle's rectangle for a value, in frame pixels.
  CRect handleRect(float value) const;

 protected:
  float valueFromTop(double top) const;
  void anchor(const CPoint& where, long buttons);

  int minPos;
  int maxPos;
  CBitmap* handle;
  CBitmap* background;
  CPoint offset;
  int style;
  CPoint offsetHandle;
  // Drag state: where the drag (or its last change of speed) began.
  int anchorY = 0;
  float anchorValue = 0.f;
  bool anchorFine = false;
};
