// Painting, the idle pass and mouse routing of the frame.
#include "toolkit/CFrame.h"

#include <algorithm>

CFrame::CFrame(const CRect& rect, void* parentWindow, CFrameListener* owner)
    : size(rect),
      listener(owner),
      pixels(size_t(std::max(rect.width(), 0)) * size_t(std::max(rect.height(), 0)), 0),
      context(pixels.data(), std::max(rect.width(), 0), std::max(rect.height(), 0), this) {
  nativeWindow = window::createNativeWindow(parentWindow, width(), height(), this);
}

CFrame::~CFrame() {
  // The window goes first so that no event reaches a half-destroyed frame.
  nativeWindow.reset();
  removeAll();
  if (background) background->forget();
}

void CFrame::setBackground(CBitmap* bitmap) {
  if (bitmap) bitmap->remember();
  if (background) background->forget();
  background = bitmap;
}

bool CFrame::addView(CView* view) {
  if (!view) return false;
  view->setFrame(this);
  views.push_back(view);
  return true;
}

void CFrame::removeAll() {
  modalView = nullptr;
  capture = nullptr;
  for (CView* view : views) delete view;
  views.clear();
}

CView* CFrame::getView(int index) const {
  return index >= 0 && index < int(views.size()) ? views[size_t(index)] : nullptr;
}

bool CFrame::setModalView(CView* view) {
  if (view && modalView && view != modalView) return false;
  modalView = view;
  return true;
}

void CFrame::draw() {
  if (background)
    background->draw(&context, CRect(0, 0, width(), height()));
  else
    context.fillRect(CRect(0, 0, width(), height()));
  for (CView* view : views)
    if (view != modalView) view->draw(&context);
  if (modalView) modalView->draw(&context);
  context.markDirty(CRect(0, 0, width(), height()));
  painted = true;
}

void CFrame::redraw() {
  draw();
  present();
}

void CFrame::idle() {
  // A drag inside an event handler may call back here; events are not pumped twice.
  if (nativeWindow && !pumping) {
    pumping = true;
    nativeWindow->pumpEvents();
    pumping = false;
  }
  if (!painted) return;
  if (modalView) {
    modalView->update(&context);
  } else {
    // By index: a view's update may not add views, but must not break the loop if it does.
    for (size_t i = 0; i < views.size(); ++i) views[i]->update(&context);
  }
  present();
}

void CFrame::present() {
  const CRect changed = context.takeDirty();
  if (changed.isEmpty() || !nativeWindow) return;
  nativeWindow->present({pixels.data(), width(), height()}, changed.left, changed.top, changed.width(),
                        changed.height());
}

void CFrame::onExpose() { redraw(); }

CView* CFrame::findView(const CPoint& where) const {
  if (modalView) return modalView->getViewSize().pointInside(where) ? modalView : nullptr;
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->getViewSize().pointInside(where)) return *it;
  return nullptr;
}

void CFrame::onMouse(const window::MouseEvent& event) {
  long buttons = 0;
  if (event.buttons & window::kLeftButton) buttons |= kLButton;
  if (event.buttons & window::kRightButton) buttons |= kRButton;
  if (event.buttons & window::kMiddleButton) buttons |= kMButton;
  if (event.modifiers & window::kShift) buttons |= kShift;
  if (event.modifiers & window::kControl) buttons |= kControl;
  if (event.modifiers & window::kAlt) buttons |= kAlt;
  CPoint where(event.x, event.y);

  switch (event.type) {
    case window::MouseEvent::Down: {
      if (capture || !(buttons & (kLButton | kRButton))) return;
      if (CView* view = findView(where)) view->mouse(&context, where, buttons);
      if (capture && listener) listener->gestureBegins(capture);
      break;
    }
    case window::MouseEvent::Move:
      if (capture) capture->mouseMoved(&context, where, buttons);
      break;
    case window::MouseEvent::Up:
      if (CView* view = capture) {
        capture = nullptr;
        view->mouseUp(&context, where, buttons);
        if (listener) listener->gestureEnds(view);
      }
      break;
  }
  // Outside the idle pass (a back end that delivers input on its own) the result shows now.
  if (!pumping) present();
}
