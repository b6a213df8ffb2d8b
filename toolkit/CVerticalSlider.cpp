// Slider drawing and dragging.
#include "toolkit/CVerticalSlider.h"

#include <cmath>

#include "toolkit/CFrame.h"

namespace {
// Maps a value to a handle row and back, and turns presses and drags into values. A press may
// first jump the handle, then anchor records the row, value and speed that mouseMoved measures
// from. Since each move is worked out from that anchor and not from the previous move, rounding
// does not add up over a long drag.
constexpr double kFineFactor = 0.1;
inline float clamp01(double v) { return float(v < 0 ? 0 : v > 1 ? 1 : v); }
}  // namespace

CVerticalSlider::CVerticalSlider(const CRect& rect, CControlListener* listener_, long tag_, int minPos_, int maxPos_,
                                 CBitmap* handle_, CBitmap* background_, const CPoint& offset_, int style_)
    : CControl(rect, listener_, tag_),
      minPos(minPos_),
      maxPos(maxPos_),
      handle(handle_),
      background(background_),
      offset(offset_),
      style(style_) {}

CRect CVerticalSlider::handleRect(float at) const {
  const double v = drawableValue(at);
  const double travel = maxPos - minPos;
  // With rows 10 to 110, kBottom and no handle offset, 0.25 gives 0.75 * 100 = 75, so the top row
  // is 85.
  const double fromMin = (style & kBottom) ? (1.0 - v) * travel : v * travel;
  const int top = minPos + int(std::floor(fromMin + 0.5)) + offsetHandle.y;
  const int left = size.left + offsetHandle.x;
  const int w = handle ? handle->getWidth() : size.width(), h = handle ? handle->getHeight() : 0;
  return CRect(left, top, left + w, top + h);
}

float CVerticalSlider::valueFromTop(double top) const {
  const double travel = maxPos - minPos;
  // Without travel no row stands for a value, and the division below needs a travel above 0.
  if (travel <= 0) return getValue();
  const double fromMin = (top - offsetHandle.y - minPos) / travel;
  return clamp01((style & kBottom) ? 1.0 - fromMin : fromMin);
}

void CVerticalSlider::draw(CDrawContext* context) {
  if (background) background->draw(context, size, offset);
  if (handle) handle->drawTransparent(context, handleRect(getValue()));
}

void CVerticalSlider::anchor(const CPoint& where, long buttons) {
  anchorY = where.y;
  anchorValue = getValue();
  anchorFine = (buttons & kShift) != 0;
}

void CVerticalSlider::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return;
  if (buttons & kAlt) {
    // Alt is tested first, so it wins over Ctrl and a double-click. Both branches return before
    // the capture, so no drag follows.
    editTo(context, getDefaultValue());
    return;
  }
  if (buttons & (kControl | kDoubleClick)) {
    editTo(context, getResetValue());
    return;
  }
  // The drag's edit begins before the jump, which belongs to it.
  if (frame) frame->setCapture(this);
  if (!handleRect(getValue()).pointInside(where)) {
    const int h = handle ? handle->getHeight() : 0;
    const float jumped = valueFromTop(where.y - h / 2);
    if (jumped != getValue()) {
      setValue(jumped);
      changed(context);
    }
  }
  // Comes after the jump so that anchorValue is the jumped value; otherwise the first move would
  // undo the jump.
  anchor(where, buttons);
}

void CVerticalSlider::mouseMoved(CDrawContext* context, CPoint& where, long buttons) {
  // A change of speed mid-drag starts afresh from here, so the handle does not jump.
  if (((buttons & kShift) != 0) != anchorFine) anchor(where, buttons);
  const double travel = maxPos - minPos;
  if (travel <= 0) return;
  // With a travel of 100 and kBottom, 20 rows down from 0.5 gives 0.3, or 0.48 with Shift.
  double delta = (double(where.y) - double(anchorY)) / travel;
  if (anchorFine) delta *= kFineFactor;
  // Only the result is clamped, not the anchor: a pointer that overshoots an end must come back to
  // that end's row before the value moves again.
  const float v = clamp01((style & kBottom) ? anchorValue - delta : anchorValue + delta);
  if (v != getValue()) {
    setValue(v);
    changed(context);
  }
  idleWhileDragging();
}

void CVerticalSlider::mouseUp(CDrawContext* context, CPoint& where, long buttons) {
  // The release point counts as a last move.
  mouseMoved(context, where, buttons);
}

bool CVerticalSlider::onWheel(CDrawContext* context, CPoint& where, float distance, long buttons) {
  return wheelStep(context, distance, buttons);
}
