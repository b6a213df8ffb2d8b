// The on/off button.
#include "toolkit/COnOffButton.h"

// Shows the lower half of its bitmap when on and the upper half when off; a left press switches to
// the opposite state, as 0 or 1, through editTo.
COnOffButton::COnOffButton(const CRect& rect, CControlListener* listener_, long tag_, CBitmap* bitmap_)
    : CControl(rect, listener_, tag_), bitmap(bitmap_) {}

void COnOffButton::draw(CDrawContext* context) {
  if (!bitmap) return;
  const int pictureHeight = bitmap->getHeight() / 2;
  bitmap->draw(context, size, CPoint(0, isOn() ? pictureHeight : 0));
}

void COnOffButton::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return;
  editTo(context, isOn() ? 0.f : 1.f);
}
