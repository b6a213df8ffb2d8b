// The one small contract between the editor toolkit and a window system: a child window of
// the host's window that shows a pixel buffer and reports mouse input. One back end per
// window system implements createNativeWindow; the toolkit never sees an OS header.
#pragma once
#include <cstdint>
#include <memory>

namespace window {

enum MouseButtons : int { kLeftButton = 1, kRightButton = 2, kMiddleButton = 4 };
enum Modifiers : int { kShift = 1, kControl = 2, kAlt = 4 };

struct MouseEvent {
  enum Type { Down, Move, Up } type;
  int x, y;       // editor pixels, origin top left
  int buttons;    // MouseButtons held (for Down: the button pressed)
  int modifiers;  // Modifiers held
};

// A turn of the mouse wheel over the window: steps notches away from the user (up) are
// positive, towards the user negative; a fine-grained wheel may give fractions.
struct WheelEvent {
  int x, y;  // editor pixels, where the pointer is
  float steps;
  int modifiers;
};

// Pixels are 32-bit 0x00RRGGBB, top row first.
struct PixelView {
  const uint32_t* pixels;
  int width, height;
};

// What the toolkit's frame offers the window: input and a request to repaint.
class WindowClient {
 public:
  virtual ~WindowClient() = default;
  virtual void onMouse(const MouseEvent& event) = 0;
  virtual void onWheel(const WheelEvent& event) {}
  // The window needs its content again (expose); the client repaints and calls present.
  virtual void onExpose() = 0;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Copies the given rectangle of the frame's pixels to the screen.
  virtual void present(const PixelView& frame, int x, int y, int w, int h) = 0;
  // Handles pending window-system events; called from the host's idle on the UI thread.
  virtual void pumpEvents() = 0;
  // The window system's handle of the child window (for tests and screenshots).
  virtual uintptr_t nativeHandle() const = 0;
  // Shows or hides the window within its parent, as a host that embeds it asks; false when it
  // cannot (the parent and the window with it are gone, or a back end has no such request).
  virtual bool setVisible(bool) { return false; }
};

// The scale the display asks of windows on it, in window pixels per editor pixel: 2 where it
// is set for 192 dpi or more (on X11 also GDK_SCALE=2), else 1, and 1 without a display.
// `parent` is the window that will hold ours, or null before there is one. Each back end
// defines this once.
int displayScale(void* parent);

// Creates a child window of `parent` (X11 Window id or HWND, passed by the host), sized
// width x height at (0, 0). Returns null when parent is null or the window cannot be made:
// the frame then works headless (pixels only). Each back end defines this once.
std::unique_ptr<NativeWindow> createNativeWindow(void* parent, int width, int height, WindowClient* client);

}  // namespace window
