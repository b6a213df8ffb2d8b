// Knob drawing and the angle-to-value mapping.
#include "toolkit/CKnob.h"

#include "numeric/detmath.h"

#include <algorithm>
#include <cmath>

#include "toolkit/CFrame.h"

namespace {
// Draws a rotary knob and turns left drags into values. A press records the mode, value, angle and
// height it starts from, then captures the mouse; the frame sends moves and the release back here,
// where dragged works out a value from that state and mouseMoved stores it if it differs. Drawing
// and circular drags share one centre and one arc, so the handle lies in the pointer's direction.
constexpr double kPi = 3.14159265358979323846;

// Pixel-centre coordinates of the knob's middle.
inline double centreX(const CRect& r) { return r.left + (r.width() - 1) / 2.0; }
// A 32-pixel knob at top 0 has its centre at 15.5, between pixels 15 and 16.
inline double centreY(const CRect& r) { return r.top + (r.height() - 1) / 2.0; }
}  // namespace

CKnob::CKnob(const CRect& rect, CControlListener* listener_, long tag_, CBitmap* background_, CBitmap* handle_,
             const CPoint& offset_)
    : CControl(rect, listener_, tag_), background(background_), handle(handle_), offset(offset_) {}

CPoint CKnob::handlePosition(float at) const {
  const double radius = size.width() / 2.0 - insetValue;
  const double angle = (kStartAngle - drawableValue(at) * kRangeAngle) * kPi / 180.0;
  const int hw = handle ? handle->getWidth() : 0, hh = handle ? handle->getHeight() : 0;
  // Our own sine and cosine: the handle lands on the same pixel on every platform.
  const double x = centreX(size) + radius * detmath::cos(angle) - (hw - 1) / 2.0;
  const double y = centreY(size) - radius * detmath::sin(angle) - (hh - 1) / 2.0;
  // Floor after adding 0.5 rounds halves up: with radius 11, centre 15.5 and a handle 5 high,
  // value 0.5 gives y = 2.5, so 3.
  return CPoint(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

float CKnob::valueFromPoint(const CPoint& where, float previous) const {
  const double dx = where.x - centreX(size), dy = centreY(size) - where.y;
  if (dx * dx + dy * dy < 1.0) return previous;  // no direction at the very centre
  double sweep = kStartAngle - std::atan2(dy, dx) * 180.0 / kPi;
  // The raw sweep runs from 45 to 405 degrees; this wraps it into 0..360. Straight down is -90, a
  // sweep of 315, which falls in the gap past 270.
  sweep = std::fmod(sweep + 720.0, 360.0);
  if (sweep > kRangeAngle) return previous < 0.5f ? 0.f : 1.f;
  return float(sweep / kRangeAngle);
}

void CKnob::draw(CDrawContext* context) {
  if (background) background->draw(context, size, offset);
  if (!handle) return;
  const CPoint at = handlePosition(getValue());
  handle->drawTransparent(context, CRect(at.x, at.y, at.x + handle->getWidth(), at.y + handle->getHeight()));
}

namespace {

// A drag may move a value that lies outside 0..1 (a preset may set one) without pulling it in.
float clampAround(double v, float from) {
  // Started from 1.2, a drag may range over 0..1.2.
  const double lo = std::min(0.0, double(from)), hi = std::max(1.0, double(from));
  return float(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

bool CKnob::pointerAngle(const CPoint& where, double& degrees) const {
  const double dx = where.x - centreX(size), dy = centreY(size) - where.y;
  // Within two pixels of the centre a tiny move would swing the angle wildly; degrees is then left
  // untouched.
  if (dx * dx + dy * dy < 4.0) return false;
  degrees = std::atan2(dy, dx) * 180.0 / kPi;
  return true;
}

void CKnob::startLinear(const CPoint& where, long buttons) {
  anchorY = where.y;
  anchorValue = getValue();
  anchorFine = (buttons & kShift) != 0;
}

void CKnob::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return;
  // Tested first, so Alt wins over Ctrl or a double-click.
  if (buttons & kAlt) {
    editTo(context, getDefaultValue());
    return;
  }
  if (buttons & (kControl | kDoubleClick)) {
    editTo(context, getResetValue());
    return;
  }
  dragMode = mode;
  dragValue = getValue();
  // A press too near the centre leaves lastAngle stale; angleKnown then makes the first usable
  // move set the reference only.
  angleKnown = pointerAngle(where, lastAngle);
  startLinear(where, buttons);
  if (frame) frame->setCapture(this);
}

float CKnob::dragged(const CPoint& where, long buttons) {
  switch (dragMode) {
    case kCircularMode: return valueFromPoint(where, getValue());
    case kRelativeCircularMode: {
      double angle;
      if (!pointerAngle(where, angle)) return getValue();
      if (angleKnown) {
        // Clockwise raises the value; the short way round between two positions counts.
        double turned = lastAngle - angle;
        // From 170 to -170 degrees the difference is 340, taken as -20: the value falls by 20/270.
        if (turned > 180.0) turned -= 360.0;
        if (turned <= -180.0) turned += 360.0;
        dragValue = clampAround(dragValue + turned / kRangeAngle, anchorValue);
      }
      lastAngle = angle;
      angleKnown = true;
      return float(dragValue);
    }
    case kLinearMode: {
      // A change of speed mid-drag starts afresh from here, so the value does not jump.
      if (((buttons & kShift) != 0) != anchorFine) startLinear(where, buttons);
      double delta = double(anchorY - where.y) / kLinearRange;
      // 50 pixels up add 0.25, or 0.025 with Shift.
      if (anchorFine) delta *= 0.1;
      return clampAround(anchorValue + delta, anchorValue);
    }
  }
  return getValue();
}

void CKnob::mouseMoved(CDrawContext* context, CPoint& where, long buttons) {
  const float v = dragged(where, buttons);
  if (v != getValue()) {
    setValue(v);
    changed(context);
  }
  idleWhileDragging();
}

// The release position counts as a last move; the frame ends the edit only after this returns.
void CKnob::mouseUp(CDrawContext* context, CPoint& where, long buttons) { mouseMoved(context, where, buttons); }

bool CKnob::onWheel(CDrawContext* context, CPoint& where, float distance, long buttons) {
  return wheelStep(context, distance, buttons);
}
