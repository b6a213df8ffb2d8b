// The editor's window content: owns the pixel buffer and the views, paints them, routes the
// mouse and shows changed pixels in the native child window, or works headless without one.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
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
  // A user's edit of a view begins, and ends (hosts record a gesture as automation): a drag,
  // a click or a reset, a burst of wheel steps. Every begin gets its end, at the latest when
  // the frame's views go.
  virtual void gestureBegins(CView* view) {}
  virtual void gestureEnds(CView* view) {}
};

class CFrame : public window::WindowClient {
 public:
  // A null parent window, or one the window system refuses, gives a headless frame. Size is in
  // view units; the window and the pixels are scale times as wide and as high.
  CFrame(const CRect& size, void* parentWindow, CFrameListener* listener, int scale = 1);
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

  // Mouse capture for drags: the captured view gets moves and the release. The capture is one
  // edit: it begins here, before the view changes anything, and ends after the release.
  void setCapture(CView* view);
  void releaseCapture() { setCapture(nullptr); }
  CView* getCapture() const { return capture; }

  // Edits that are not drags: beginEdit and endEdit around one change (a click, a reset).
  void beginEdit(CView* view);
  void endEdit(CView* view);
  // A wheel step on a view: steps less than kWheelBurstGap apart on the same view make one
  // edit, which the idle pass ends once the gap has passed. Within a drag of the view the
  // step is part of the drag.
  void wheelEdit(CView* view);
  // Ends every edit still open (the window is closing).
  void endEdits();

  // The clock behind double-clicks and wheel bursts; tests give their own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock newClock) { clock = std::move(newClock); }
  static constexpr std::chrono::milliseconds kWheelBurstGap{300};
  static constexpr std::chrono::milliseconds kDoubleClickTime{400};
  // A second left press within the time and distance of a first one that was released there
  // too, not dragged away, makes a double-click.
  static constexpr int kDoubleClickDistance = 4;  // pixels either way

  // Repaints everything: background, the views in the order added, the modal view last.
  void draw();
  // The same, shown in the window at once.
  void redraw();
  // Handles window events, then (once painted) updates the views and shows what changed.
  void idle();

  // The scale the display asks of a window in parentWindow (null: before there is one).
  static int displayScale(void* parentWindow) { return window::displayScale(parentWindow); }

  CFrameListener* getListener() const { return listener; }
  const CRect& getViewSize() const { return size; }
  CDrawContext* getContext() { return &context; }
  bool hasNativeWindow() const { return nativeWindow != nullptr; }
  window::NativeWindow* getNativeWindow() const { return nativeWindow.get(); }

  // The size in view units, the scale, and the size of the pixels and the window.
  int width() const { return size.width(); }
  int height() const { return size.height(); }
  int getScale() const { return context.getScale(); }
  int pixelWidth() const { return context.getWidth(); }
  int pixelHeight() const { return context.getHeight(); }

  // Headless access for tests and tools (pixelWidth x pixelHeight); injectMouse takes the
  // native window's path, so its positions are in the window's pixels.
  const uint32_t* getPixels() const { return pixels.data(); }
  void renderAll() { draw(); }
  void injectMouse(const window::MouseEvent& event) { onMouse(event); }
  void injectWheel(const window::WheelEvent& event) { onWheel(event); }

  // window::WindowClient
  void onMouse(const window::MouseEvent& event) override;
  void onWheel(const window::WheelEvent& event) override;
  void onExpose() override;

 private:
  CView* findView(const CPoint& where) const;
  void present();
  void endWheelBurst();
  bool nearLastClick(const CPoint& where) const;
  void tell(CView* view, bool begins);

  CRect size;
  CFrameListener* listener;
  std::vector<uint32_t> pixels;
  CDrawContext context;
  CBitmap* background = nullptr;
  std::vector<CView*> views;
  CView* modalView = nullptr;
  CView* capture = nullptr;
  CView* releasing = nullptr;  // the view whose release is being handled
  std::vector<CView*> openEdits;
  CView* wheelView = nullptr;
  std::chrono::steady_clock::time_point lastWheel{};
  std::chrono::steady_clock::time_point lastClick{};
  CPoint lastClickAt;
  bool clickPending = false;  // the last left press may be the first of a double-click
  Clock clock = [] { return std::chrono::steady_clock::now(); };
  bool painted = false;
  bool pumping = false;
  std::shared_ptr<bool> liveness = std::make_shared<bool>(true);
  std::unique_ptr<window::NativeWindow> nativeWindow;
};
