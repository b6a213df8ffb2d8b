// Opening and closing the splash panel.
#include "toolkit/CSplashScreen.h"

#include "toolkit/CFrame.h"

// The value is the open flag, and size follows it: opening saves the click area in savedRect and
// takes over displayRect, closing puts it back. The listener hears of both.
CSplashScreen::CSplashScreen(const CRect& rect, CControlListener* listener_, long tag_, CBitmap* bitmap_,
                             const CRect& display, const CPoint& offset_)
    : CControl(rect, listener_, tag_), bitmap(bitmap_), displayRect(display), offset(offset_) {
  if (bitmap) bitmap->remember();
}

CSplashScreen::~CSplashScreen() {
  if (bitmap) bitmap->forget();
}

void CSplashScreen::draw(CDrawContext* context) {
  if (getValue() != 0.f && bitmap) bitmap->draw(context, displayRect, offset);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return;
  if (!isOpen()) {
    setValue(1.f);
    if (!frame || !frame->setModalView(this)) {
      // Undone before changed is reached, so a refused opening stays unknown to the listener.
      setValue(0.f);  // another panel holds the window
      return;
    }
    savedRect = size;
    size = displayRect;
    draw(context);
    changed(context);
  } else {
    setValue(0.f);
    size = savedRect;
    if (frame) {
      frame->setModalView(nullptr);
      // At value 0 draw paints nothing, so the frame has to repaint what the panel covered.
      frame->redraw();
    }
    changed(context);
  }
}
