// Painting, the idle pass and mouse routing of the frame.
#include "toolkit/CFrame.h"

#include <algorithm>
#include <cstdlib>

namespace {
int pixelsFor(int units, int scale) { return std::max(units, 0) * std::max(scale, 1); }

// The buttons word's bits for the keys held.
long modifierButtons(int modifiers) {
  long buttons = 0;
  if (modifiers & window::kShift) buttons |= kShift;
  if (modifiers & window::kControl) buttons |= kControl;
  if (modifiers & window::kAlt) buttons |= kAlt;
  return buttons;
}

// Whole view units, rounded towards minus infinity (a drag may leave the window on either side).
int toUnits(int pixels, int scale) { return pixels >= 0 ? pixels / scale : -((-pixels + scale - 1) / scale); }
}  // namespace

CFrame::CFrame(const CRect& rect, void* parentWindow, CFrameListener* owner, int scale)
    : size(rect),
      listener(owner),
      pixels(size_t(pixelsFor(rect.width(), scale)) * size_t(pixelsFor(rect.height(), scale)), 0),
      context(pixels.data(), pixelsFor(rect.width(), scale), pixelsFor(rect.height(), scale), this, scale) {
  nativeWindow = window::createNativeWindow(parentWindow, pixelWidth(), pixelHeight(), this);
}

CFrame::~CFrame() {
  // The window goes first so that no event reaches a half-destroyed frame.
  *liveness = false;
  nativeWindow.reset();
  endEdits();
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
  endEdits();
  modalView = nullptr;
  for (CView* view : views) delete view;
  views.clear();
}

CView* CFrame::getView(int index) const {
  return index >= 0 && index < int(views.size()) ? views[size_t(index)] : nullptr;
}

void CFrame::tell(CView* view, bool begins) {
  if (!listener) return;
  if (begins)
    listener->gestureBegins(view);
  else
    listener->gestureEnds(view);
}

void CFrame::setCapture(CView* view) {
  if (view == capture) return;
  CView* previous = capture;
  capture = view;
  if (previous) tell(previous, false);
  if (view) {
    endWheelBurst();
    tell(view, true);
  }
}

void CFrame::beginEdit(CView* view) {
  if (!view) return;
  endWheelBurst();
  openEdits.push_back(view);
  tell(view, true);
}

void CFrame::endEdit(CView* view) {
  const auto it = std::find(openEdits.begin(), openEdits.end(), view);
  if (it == openEdits.end()) return;
  openEdits.erase(it);
  tell(view, false);
}

void CFrame::wheelEdit(CView* view) {
  if (!view || view == capture) return;
  const auto now = clock();
  if (view == wheelView && now - lastWheel < kWheelBurstGap) {
    lastWheel = now;
    return;
  }
  endWheelBurst();
  wheelView = view;
  lastWheel = now;
  tell(view, true);
}

void CFrame::endWheelBurst() {
  if (CView* view = wheelView) {
    wheelView = nullptr;
    tell(view, false);
  }
}

void CFrame::endEdits() {
  setCapture(nullptr);
  if (CView* view = releasing) {
    releasing = nullptr;
    tell(view, false);
  }
  endWheelBurst();
  while (!openEdits.empty()) endEdit(openEdits.back());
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
  context.markDirty(CRect(0, 0, pixelWidth(), pixelHeight()));
  painted = true;
}

void CFrame::redraw() {
  draw();
  present();
}

void CFrame::idle() {
  // A drag inside an event handler may call back here; events are not pumped twice.
  if (nativeWindow && !pumping) {
    const std::shared_ptr<bool> alive = liveness;
    pumping = true;
    nativeWindow->pumpEvents();
    if (!*alive) return;
    pumping = false;
  }
  if (wheelView && clock() - lastWheel >= kWheelBurstGap) endWheelBurst();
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
  nativeWindow->present({pixels.data(), pixelWidth(), pixelHeight()}, changed.left, changed.top, changed.width(),
                        changed.height());
}

void CFrame::onExpose() { redraw(); }

CView* CFrame::findView(const CPoint& where) const {
  if (modalView) return modalView->getViewSize().pointInside(where) ? modalView : nullptr;
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->getViewSize().pointInside(where)) return *it;
  return nullptr;
}

bool CFrame::nearLastClick(const CPoint& where) const {
  return std::abs(where.x - lastClickAt.x) <= kDoubleClickDistance &&
         std::abs(where.y - lastClickAt.y) <= kDoubleClickDistance;
}

void CFrame::onMouse(const window::MouseEvent& event) {
  long buttons = 0;
  if (event.buttons & window::kLeftButton) buttons |= kLButton;
  if (event.buttons & window::kRightButton) buttons |= kRButton;
  if (event.buttons & window::kMiddleButton) buttons |= kMButton;
  buttons |= modifierButtons(event.modifiers);
  CPoint where(toUnits(event.x, getScale()), toUnits(event.y, getScale()));
  // A view's change reaches the host, which may close the window (and delete this frame)
  // before the view returns.
  const std::shared_ptr<bool> alive = liveness;

  switch (event.type) {
    case window::MouseEvent::Down: {
      if (capture || !(buttons & (kLButton | kRButton))) return;
      if (buttons & kLButton) {
        // A second left press soon after the first and near it makes a double-click.
        const auto now = clock();
        if (clickPending && now - lastClick < kDoubleClickTime && nearLastClick(where)) {
          buttons |= kDoubleClick;
          clickPending = false;
        } else {
          clickPending = true;
          lastClick = now;
          lastClickAt = where;
        }
      }
      if (CView* view = findView(where)) view->mouse(&context, where, buttons);
      break;
    }
    case window::MouseEvent::Move:
      if (!nearLastClick(where)) clickPending = false;  // a drag is not the first half of a double-click
      if (capture) capture->mouseMoved(&context, where, buttons);
      break;
    case window::MouseEvent::Up:
      if (!nearLastClick(where)) clickPending = false;
      if (CView* view = capture) {
        // Out of the capture first, so that what the release does is not taken for a drag,
        // but the edit ends only after it.
        capture = nullptr;
        releasing = view;
        view->mouseUp(&context, where, buttons);
        if (!*alive) return;  // the host closed the window meanwhile, which ended the edit
        if (releasing == view) {
          releasing = nullptr;
          tell(view, false);
        }
      }
      break;
  }
  if (!*alive) return;
  // Outside the idle pass (a back end that delivers input on its own) the result shows now.
  if (!pumping) present();
}

void CFrame::onWheel(const window::WheelEvent& event) {
  const long buttons = modifierButtons(event.modifiers);
  CPoint where(toUnits(event.x, getScale()), toUnits(event.y, getScale()));
  const std::shared_ptr<bool> alive = liveness;
  if (CView* view = findView(where)) view->onWheel(&context, where, event.steps, buttons);
  if (*alive && !pumping) present();
}
