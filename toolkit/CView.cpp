// Redraw bookkeeping of views and controls.
#include "toolkit/CView.h"

#include <algorithm>
#include <cmath>

#include "toolkit/CFrame.h"

// A plain view redraws on its dirty flag alone; a control also compares its value with
// lastDrawnValue, so a value stored by another thread shows up without a call to setDirty. User
// changes go through setValue first and changed second, because the listener is handed the
// control, not the value.
CView::CView(const CRect& rect) : size(rect) {}

void CView::update(CDrawContext* context) {
  if (isDirty()) {
    draw(context);
    dirty = false;
  }
}

CControl::CControl(const CRect& rect, CControlListener* listener_, long tag_)
    : CView(rect), listener(listener_), tag(tag_) {}

bool CControl::isDirty() const { return dirty || getValue() != lastDrawnValue; }

void CControl::setDirty(bool state) {
  dirty = state;
  // Without this, a differing value would keep the control dirty although the flag is cleared.
  if (!state) lastDrawnValue = getValue();
}

void CControl::update(CDrawContext* context) {
  if (!isDirty()) return;
  // A value that arrives while drawing is newer than the one recorded, so it is drawn next time.
  const float drawn = getValue();
  draw(context);
  lastDrawnValue = drawn;
  dirty = false;
}

void CControl::changed(CDrawContext* context) {
  if (listener) listener->valueChanged(context, this);
}

void CControl::idleWhileDragging() {
  if (frame && frame->getListener()) frame->getListener()->idleWhileDragging();
}

void CControl::beginEdit() {
  if (frame) frame->beginEdit(this);
}

void CControl::endEdit() {
  if (frame) frame->endEdit(this);
}

void CControl::editTo(CDrawContext* context, float newValue) {
  beginEdit();
  setValue(newValue);
  changed(context);
  endEdit();
}

bool CControl::wheelStep(CDrawContext* context, float distance, long buttons) {
  if (!std::isfinite(distance)) return false;
  const float step = (buttons & kShift) ? 0.001f : 0.01f;
  const float old = getValue();
  // The limits stretch to take in the old value: from 1.2 a notch up stays at 1.2, and a notch
  // down gives 1.19.
  const float next = std::clamp(old + distance * step, std::min(old, 0.0f), std::max(old, 1.0f));
  // At the end of the range the wheel still counts as taken, but no edit starts.
  if (next == old) return true;
  if (frame) frame->wheelEdit(this);
  setValue(next);
  changed(context);
  return true;
}
