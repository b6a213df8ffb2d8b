// Knob drawing and the angle-to-value mapping.
#include "toolkit/CKnob.h"

#include "numeric/detmath.h"

#include <cmath>

#include "toolkit/CFrame.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Pixel-centre coordinates of the knob's middle.
inline double centreX(const CRect& r) { return r.left + (r.width() - 1) / 2.0; }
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
  return CPoint(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

float CKnob::valueFromPoint(const CPoint& where, float previous) const {
  const double dx = where.x - centreX(size), dy = centreY(size) - where.y;
  if (dx * dx + dy * dy < 1.0) return previous;  // no direction at the very centre
  double sweep = kStartAngle - std::atan2(dy, dx) * 180.0 / kPi;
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

void CKnob::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return;
  if (buttons & kAlt) {
    setValue(getDefaultValue());
    changed(context);
    return;
  }
  if (frame) frame->setCapture(this);
}

void CKnob::mouseMoved(CDrawContext* context, CPoint& where, long buttons) {
  const float old = getValue();
  const float v = valueFromPoint(where, old);
  if (v != old) {
    setValue(v);
    changed(context);
  }
  idleWhileDragging();
}

void CKnob::mouseUp(CDrawContext* context, CPoint& where, long buttons) { mouseMoved(context, where, buttons); }
