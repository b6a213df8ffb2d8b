// The Win32 back end of NativeWindow: the editor as a child window of the host's HWND, showing
// the toolkit's pixels from a DIB section and reporting the mouse from its window procedure.
#include "window/NativeWindow.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace window {
namespace {

// This code's own module: the plug-in DLL, or the program that links it statically.
HINSTANCE ownModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ownModule), &module);
  return module;
}

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The window class lives exactly as long as some window of ours does. Windows does not
// unregister a DLL's classes when it unloads, and a class left behind would point at code that
// is gone; so the last window to go unregisters it. The name carries the module's address, so
// two copies of the plug-in loaded from different files keep separate classes.
class WindowClass {
 public:
  // Null when the class cannot be registered.
  static const wchar_t* acquire() {
    std::lock_guard<std::mutex> lock(mutex());
    State& s = state();
    if (s.users == 0) {
      s.module = ownModule();
      std::swprintf(s.name, sizeof(s.name) / sizeof(s.name[0]), L"TavLustranceEditor%p", (void*)s.module);
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = windowProcedure;  // no CS_DBLCLKS: a quick second click stays a click
      wc.hInstance = s.module;
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.lpszClassName = s.name;
      if (!RegisterClassExW(&wc)) return nullptr;
    }
    ++s.users;
    return s.name;
  }

  static void release() {
    std::lock_guard<std::mutex> lock(mutex());
    State& s = state();
    if (s.users > 0 && --s.users == 0) UnregisterClassW(s.name, s.module);
  }

  static HINSTANCE module() { return state().module; }

 private:
  struct State {
    int users = 0;
    HINSTANCE module = nullptr;
    wchar_t name[64] = {};
  };
  static State& state() {
    static State s;
    return s;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
};

int modifiersOf(WPARAM wParam) {
  return (wParam & MK_SHIFT ? kShift : 0) | (wParam & MK_CONTROL ? kControl : 0) |
         (GetKeyState(VK_MENU) < 0 ? kAlt : 0);
}

int heldButtons(WPARAM wParam) {
  return (wParam & MK_LBUTTON ? kLeftButton : 0) | (wParam & MK_RBUTTON ? kRightButton : 0) |
         (wParam & MK_MBUTTON ? kMiddleButton : 0);
}

class Win32Window final : public NativeWindow {
 public:
  Win32Window(int width, int height, WindowClient* client) : width_(width), height_(height), client_(client) {}

  ~Win32Window() override {
    if (hwnd_) {
      // Nothing that DestroyWindow sends on its way out may reach this half-destroyed object.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    if (memoryDc_) {
      SelectObject(memoryDc_, previousBitmap_);
      DeleteDC(memoryDc_);
    }
    if (dib_) DeleteObject(dib_);
    WindowClass::release();
  }

  // Builds the window; false leaves the caller to destroy this object.
  bool create(HWND parent, const wchar_t* className) {
    // A top-down 32-bit DIB holds exactly our 0x00RRGGBB words, so rows copy as they are.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib_ || !bits) return false;
    bits_ = static_cast<uint32_t*>(bits);
    std::memset(bits_, 0, size_t(width_) * size_t(height_) * 4);
    memoryDc_ = CreateCompatibleDC(nullptr);
    if (!memoryDc_) return false;
    previousBitmap_ = SelectObject(memoryDc_, dib_);

    // The procedure finds this object from the first message on (WM_NCCREATE's parameter).
    hwnd_ = CreateWindowExW(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width_, height_, parent,
                            nullptr, WindowClass::module(), this);
    return hwnd_ != nullptr;
  }

  // Called on the UI thread, from the toolkit's repaint: copies into the DIB and shows it at once.
  void present(const PixelView& frame, int x, int y, int w, int h) override {
    if (!hwnd_ || !frame.pixels) return;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min({x + w, frame.width, width_}), bottom = std::min({y + h, frame.height, height_});
    if (right <= left || bottom <= top) return;
    GdiFlush();  // the DIB's memory is ours again only once GDI has finished with it
    for (int row = top; row < bottom; ++row)
      std::memcpy(bits_ + size_t(row) * size_t(width_) + left, frame.pixels + size_t(row) * size_t(frame.width) + left,
                  size_t(right - left) * 4);
    presented_ = true;
    if (HDC dc = GetDC(hwnd_)) {
      BitBlt(dc, left, top, right - left, bottom - top, memoryDc_, left, top, SRCCOPY);
      ReleaseDC(hwnd_, dc);
    }
  }

  // The host's message loop already dispatches this window's messages on the UI thread, input
  // and paint alike, straight to the window procedure. Pulling messages here as well would take
  // them out of the host's order (and run the toolkit inside a nested loop), so nothing is done.
  void pumpEvents() override {}

  uintptr_t nativeHandle() const override { return uintptr_t(hwnd_); }

  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;  // every pixel comes from the DIB; erasing first would only flash
      case WM_PAINT: {
        // Until the toolkit has shown anything the DIB is blank: ask it for its picture first.
        if (!presented_ && client_) client_->onExpose();
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(hwnd_, &ps)) {
          const RECT& r = ps.rcPaint;
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memoryDc_, r.left, r.top, SRCCOPY);
          EndPaint(hwnd_, &ps);
        }
        return 0;
      }
      case WM_LBUTTONDOWN: return press(kLeftButton, wParam, lParam);
      case WM_RBUTTONDOWN: return press(kRightButton, wParam, lParam);
      case WM_MBUTTONDOWN: return press(kMiddleButton, wParam, lParam);
      case WM_LBUTTONUP: return release(kLeftButton, wParam, lParam);
      case WM_RBUTTONUP: return release(kRightButton, wParam, lParam);
      case WM_MBUTTONUP: return release(kMiddleButton, wParam, lParam);
      case WM_MOUSEMOVE:
        send({MouseEvent::Move, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), heldButtons(wParam), modifiersOf(wParam)});
        return 0;
      case WM_MOUSEWHEEL: {
        // The wheel reports in screen coordinates, in 120ths of a notch (finer wheels send less).
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd_, &at);
        const float steps = float(GET_WHEEL_DELTA_WPARAM(wParam)) / float(WHEEL_DELTA);
        if (client_) client_->onWheel({int(at.x), int(at.y), steps, modifiersOf(GET_KEYSTATE_WPARAM(wParam))});
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Another window took the mouse mid-drag (a menu, a dialog of the host): its release
        // will never come here, so the drag ends now, where the pointer last was.
        if (pressed_ && HWND(lParam) != hwnd_) {
          const int buttons = pressed_;
          pressed_ = 0;
          send({MouseEvent::Up, lastX_, lastY_, buttons, 0});
        }
        return 0;
      case WM_NCDESTROY: {
        // The host destroyed its window, and ours with it: from here on this object is inert.
        HWND gone = hwnd_;
        hwnd_ = nullptr;
        pressed_ = 0;
        SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        return DefWindowProcW(gone, message, wParam, lParam);
      }
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

  void attach(HWND hwnd) { hwnd_ = hwnd; }

 private:
  LRESULT press(int button, WPARAM wParam, LPARAM lParam) {
    // Moves and the release come here even when the pointer leaves the window during a drag.
    if (!pressed_) SetCapture(hwnd_);
    pressed_ |= button;
    send({MouseEvent::Down, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, modifiersOf(wParam)});
    return 0;
  }

  LRESULT release(int button, WPARAM wParam, LPARAM lParam) {
    const bool wasPressed = pressed_ & button;
    pressed_ &= ~button;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED must not end the drag twice.
    if (!pressed_ && GetCapture() == hwnd_) ReleaseCapture();
    if (wasPressed) send({MouseEvent::Up, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, modifiersOf(wParam)});
    return 0;
  }

  void send(const MouseEvent& event) {
    lastX_ = event.x;
    lastY_ = event.y;
    if (client_) client_->onMouse(event);
  }

  HWND hwnd_ = nullptr;
  int width_, height_;
  WindowClient* client_;
  HBITMAP dib_ = nullptr;
  uint32_t* bits_ = nullptr;
  HDC memoryDc_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  bool presented_ = false;
  int pressed_ = 0;  // buttons pressed in this window and not yet released
  int lastX_ = 0, lastY_ = 0;
};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->attach(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
    return self->handle(message, wParam, lParam);
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int displayScale(void* parent) {
  HWND window = static_cast<HWND>(parent);
  if (window && !IsWindow(window)) window = nullptr;
  UINT dpi = 0;
  // The monitor's DPI as the host's window sees it (Windows 10 1607 on); a host that is not
  // DPI-aware is told 96, and Windows enlarges its windows, ours with them.
  if (window)
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll"))
      if (FARPROC found = GetProcAddress(user32, "GetDpiForWindow"))
        dpi = reinterpret_cast<UINT(WINAPI*)(HWND)>(reinterpret_cast<void (*)()>(found))(window);
  // Older systems, and no window yet: the DPI of the screen as this process sees it.
  if (!dpi)
    if (HDC dc = GetDC(window)) {
      dpi = UINT(GetDeviceCaps(dc, LOGPIXELSX));
      ReleaseDC(window, dc);
    }
  return dpi >= 192 ? 2 : 1;
}

std::unique_ptr<NativeWindow> createNativeWindow(void* parent, int width, int height, WindowClient* client) {
  HWND parentWindow = static_cast<HWND>(parent);
  if (!parentWindow || !IsWindow(parentWindow) || width <= 0 || height <= 0) return nullptr;
  const wchar_t* className = WindowClass::acquire();
  if (!className) return nullptr;
  // From here the object owns its share of the class and every handle it made, even on failure.
  auto window = std::make_unique<Win32Window>(width, height, client);
  if (!window->create(parentWindow, className)) return nullptr;
  return window;
}

}  // namespace window
