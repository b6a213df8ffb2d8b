// The editor's window content: owns the pixel buffer and the views, paints them, routes the
// mouse and shows changed pixels in the native child window, or works headless without one.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CView.h"
#include "window/NativeWindow.h"

// Told by a control while it tracks a drag, so that the frame's owner can keep its window (and
// whatever hosts it) alive until the mouse is released.
class CFrameListener {
 public:
  virtual ~CFrameListener() = default;
  virtual void idleWhileDragging() = 0;
  // A view took the mouse for a drag, and gave it back (hosts record a gesture as automation).
  virtual void gestureBegins(CView* view) {}
  virtual void gestureEnds(CView* view) {}
};

class CFrame : public window::WindowClient {
 public:
  // A null parent window, or one the window system refuses, gives a headless frame.
  CFrame(const CRect& size, void* parentWindow, CFrameListener* listener);
  ~CFrame() override;
  CFrame(const CFrame&) = delete;
  CFrame& operator=(const CFrame&) = delete;

  // The frame holds a reference on its background while it uses it.
  void setBackground(CBitmap* background);
  CBitmap* getBackground() const { return background; }

  // The frame owns its views from here on and deletes them with itself.
  bool addView(CView* view);
  void removeAll();
  int getNbViews() const { return int(views.size()); }
  CView* getView(int index) const;

  // Fails while another view is modal; null ends the modal state.
  bool setModalView(CView* view);
  CView* getModalView() const { return modalView; }

  // Mouse capture for drags: the captured view gets moves and the release.
  void setCapture(CView* view) { capture = view; }
  void releaseCapture() { capture = nullptr; }
  CView* getCapture() const { return capture; }

  // Repaints everything: background, the views in the order added, the modal view last.
  void draw();
  // The same, shown in the window at once.
  void redraw();
  // Handles window events, then (once painted) updates the views and shows what changed.
  void idle();

  CFrameListener* getListener() const { return listener; }
  const CRect& getViewSize() const { return size; }
  CDrawContext* getContext() { return &context; }
  bool hasNativeWindow() const { return nativeWindow != nullptr; }
  window::NativeWindow* getNativeWindow() const { return nativeWindow.get(); }

  // Headless access for tests and tools; injectMouse takes the native window's path.
  const uint32_t* getPixels() const { return pixels.data(); }
  int width() const { return size.width(); }
  int height() const { return size.height(); }
  void renderAll() { draw(); }
  void injectMouse(const window::MouseEvent& event) { onMouse(event); }

  // window::WindowClient
  void onMouse(const window::MouseEvent& event) override;
  void onExpose() override;

 private:
  CView* findView(const CPoint& where) const;
  void present();

  CRect size;
  CFrameListener* listener;
  std::vector<uint32_t> pixels;
  CDrawContext context;
  CBitmap* background = nullptr;
  std::vector<CView*> views;
  CView* modalView = nullptr;
  CView* capture = nullptr;
  bool painted = false;
  bool pumping = false;
  std::unique_ptr<window::NativeWindow> nativeWindow;
};
