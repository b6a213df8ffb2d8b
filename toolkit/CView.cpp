// Redraw bookkeeping of views and controls.
#include "toolkit/CView.h"

#include "toolkit/CFrame.h"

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
