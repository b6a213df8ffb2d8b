// The X11 back end of NativeWindow: the editor as a child window of the host's window, on a
// display connection of its own, blitting the toolkit's pixels and pumped from the host's idle.
#include "window/NativeWindow.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace window {
namespace {

// Xlib's error handler is process-wide and its default one exits, which would take the host
// down over a window the host destroyed first. So a handler of ours sits in place only for the
// span of our own calls, swallows errors on our connection and hands every other one on.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display), outer_(active_) {
    active_ = this;
    previous_ = XSetErrorHandler(&ErrorTrap::handle);
  }
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    active_ = outer_;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Errors arrive asynchronously; a round trip makes sure ours have come back while we listen.
  bool failedAfterSync() {
    XSync(display_, False);
    return failed_;
  }

 private:
  static int handle(Display* display, XErrorEvent* error) {
    ErrorTrap* outermost = nullptr;
    for (ErrorTrap* trap = active_; trap; trap = trap->outer_) {
      if (trap->display_ == display) {
        trap->failed_ = true;
        return 0;
      }
      outermost = trap;
    }
    // Nested traps see our own handler as the previous one; the host's sits below the outermost.
    const XErrorHandler host = outermost ? outermost->previous_ : nullptr;
    return host && host != &ErrorTrap::handle ? host(display, error) : 0;
  }

  static thread_local ErrorTrap* active_;
  Display* display_;
  ErrorTrap* outer_;
  XErrorHandler previous_ = nullptr;
  bool failed_ = false;
};

thread_local ErrorTrap* ErrorTrap::active_ = nullptr;

int lowestBit(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Maps 0x00RRGGBB to the visual's pixel value: one table per channel covers any TrueColor
// layout (565, 888, 10-bit), and bits no channel uses (alpha of a depth-32 visual) are set so
// a compositor shows the editor opaque.
struct PixelFormat {
  uint32_t red[256], green[256], blue[256];
  uint32_t opaque = 0;
  bool identity = false;  // pixel values equal our 0x00RRGGBB, so rows copy as they are

  PixelFormat(const Visual* visual, int depth) {
    fill(red, visual->red_mask);
    fill(green, visual->green_mask);
    fill(blue, visual->blue_mask);
    const uint64_t depthBits = depth >= 32 ? 0xffffffffull : (1ull << depth) - 1;
    opaque = uint32_t(depthBits & ~uint64_t(visual->red_mask | visual->green_mask | visual->blue_mask));
    identity = visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
  }

  uint32_t convert(uint32_t rgb) const {
    return red[(rgb >> 16) & 0xff] | green[(rgb >> 8) & 0xff] | blue[rgb & 0xff] | opaque;
  }

 private:
  static void fill(uint32_t* table, unsigned long mask) {
    const int shift = lowestBit(mask);
    const uint64_t maximum = mask >> shift;
    for (uint64_t c = 0; c < 256; ++c) table[c] = uint32_t(((c * maximum + 127) / 255) << shift);
  }
};

bool hostIsLittleEndian() {
  const uint32_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

int buttonBit(unsigned int button) {
  switch (button) {
    case Button1: return kLeftButton;
    case Button2: return kMiddleButton;
    case Button3: return kRightButton;
    default: return 0;  // 4 to 7 are wheel steps, not buttons
  }
}

// The wheel comes as presses of buttons 4 (up) and 5 (down), each followed by its release;
// 6 and 7 are the sideways wheel, which no control uses.
float wheelSteps(unsigned int button) {
  switch (button) {
    case Button4: return 1.0f;
    case Button5: return -1.0f;
    default: return 0.0f;
  }
}

int heldButtons(unsigned int state) {
  return (state & Button1Mask ? kLeftButton : 0) | (state & Button2Mask ? kMiddleButton : 0) |
         (state & Button3Mask ? kRightButton : 0);
}

int modifiersOf(unsigned int state) {
  return (state & ShiftMask ? kShift : 0) | (state & ControlMask ? kControl : 0) | (state & Mod1Mask ? kAlt : 0);
}

class X11Window final : public NativeWindow {
 public:
  X11Window(Display* display, Window window, Visual* visual, int depth, Colormap ownColormap, int width,
            int height, WindowClient* client)
      : display_(display), window_(window), visual_(visual), depth_(depth), ownColormap_(ownColormap),
        width_(width), height_(height), client_(client), format_(visual, depth),
        gc_(XCreateGC(display, window, 0, nullptr)) {}

  ~X11Window() override {
    {
      ErrorTrap trap(display_);
      XFreeGC(display_, gc_);
      if (!gone_) XDestroyWindow(display_, window_);
      if (ownColormap_) XFreeColormap(display_, ownColormap_);
      trap.failedAfterSync();
    }
    XCloseDisplay(display_);
  }

  // Called on the UI thread, from the toolkit's repaint.
  void present(const PixelView& frame, int x, int y, int w, int h) override {
    if (gone_ || !frame.pixels) return;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min({x + w, frame.width, width_}), bottom = std::min({y + h, frame.height, height_});
    if (right <= left || bottom <= top) return;
    const int cw = right - left, ch = bottom - top;

    XImage* image = XCreateImage(display_, visual_, unsigned(depth_), ZPixmap, 0, nullptr, unsigned(cw),
                                 unsigned(ch), 32, 0);
    if (!image) return;
    buffer_.resize((size_t(image->bytes_per_line) * size_t(ch) + 3) / 4);
    image->data = reinterpret_cast<char*>(buffer_.data());
    fill(image, frame, left, top);

    ErrorTrap trap(display_);
    XPutImage(display_, window_, gc_, image, 0, 0, left, top, unsigned(cw), unsigned(ch));
    image->data = nullptr;  // the buffer is ours and reused; XDestroyImage would free it
    XDestroyImage(image);
    // Also paces the caller to the server, which keeps a slow server from piling up frames.
    if (trap.failedAfterSync()) gone_ = true;
  }

  // Called from the host's idle on the UI thread; drains what is queued and never blocks.
  void pumpEvents() override {
    ErrorTrap trap(display_);
    bool exposed = false;
    while (!gone_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.xany.window != window_) continue;
      switch (event.type) {
        case Expose:
          exposed = true;  // one repaint answers a whole series of rectangles
          break;
        case ButtonPress:
        case ButtonRelease: {
          const XButtonEvent& b = event.xbutton;
          // Up carries the released button, as Down the pressed one, so a drag knows which ended.
          if (const int bit = buttonBit(b.button))
            send({b.type == ButtonPress ? MouseEvent::Down : MouseEvent::Up, b.x, b.y, bit, modifiersOf(b.state)});
          else if (const float steps = wheelSteps(b.button); steps != 0 && b.type == ButtonPress && client_)
            client_->onWheel({b.x, b.y, steps, modifiersOf(b.state)});
          break;
        }
        case MotionNotify: {
          // Only the latest position of a run of motions matters to a drag.
          while (XEventsQueued(display_, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display_, &next);
            if (next.type != MotionNotify || next.xany.window != window_) break;
            XNextEvent(display_, &event);
          }
          const XMotionEvent& m = event.xmotion;
          send({MouseEvent::Move, m.x, m.y, heldButtons(m.state), modifiersOf(m.state)});
          break;
        }
        case DestroyNotify:
          gone_ = true;  // the host destroyed its window, and ours with it
          break;
        default:
          break;
      }
    }
    if (exposed && !gone_ && client_) client_->onExpose();
  }

  uintptr_t nativeHandle() const override { return uintptr_t(window_); }

  bool setVisible(bool shown) override {
    if (gone_) return false;
    ErrorTrap trap(display_);
    if (shown)
      XMapRaised(display_, window_);
    else
      XUnmapWindow(display_, window_);
    if (trap.failedAfterSync()) gone_ = true;
    return !gone_;
  }

 private:
  void send(const MouseEvent& event) {
    if (client_) client_->onMouse(event);
  }

  void fill(XImage* image, const PixelView& frame, int left, int top) const {
    const bool swap = (image->byte_order == LSBFirst) != hostIsLittleEndian();
    for (int row = 0; row < image->height; ++row) {
      const uint32_t* src = frame.pixels + size_t(top + row) * size_t(frame.width) + left;
      if (image->bits_per_pixel == 32) {
        auto* dst = reinterpret_cast<uint32_t*>(image->data + size_t(row) * size_t(image->bytes_per_line));
        for (int col = 0; col < image->width; ++col) {
          const uint32_t value = format_.identity ? (src[col] & 0xffffff) | format_.opaque : format_.convert(src[col]);
          dst[col] = swap ? __builtin_bswap32(value) : value;
        }
      } else {
        for (int col = 0; col < image->width; ++col) XPutPixel(image, col, row, format_.convert(src[col]));
      }
    }
  }

  Display* display_;
  Window window_;
  Visual* visual_;
  int depth_;
  Colormap ownColormap_;
  int width_, height_;
  WindowClient* client_;
  PixelFormat format_;
  GC gc_;
  std::vector<uint32_t> buffer_;  // whole words, so 32-bit rows are aligned
  bool gone_ = false;
};

struct ChildWindow {
  Window id = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap ownColormap = 0;  // only when the parent's visual would not do
};

// Runs inside the caller's error trap, which has the last word on whether this worked.
ChildWindow createChild(Display* display, Window parent, int width, int height, ErrorTrap& trap) {
  ChildWindow child;
  XWindowAttributes parentAttributes;
  if (!XGetWindowAttributes(display, parent, &parentAttributes) || trap.failedAfterSync()) return child;

  XSetWindowAttributes attributes{};
  child.visual = parentAttributes.visual;
  child.depth = parentAttributes.depth;
  attributes.colormap = parentAttributes.colormap;
  if (child.visual->c_class != TrueColor) {
    // A palette parent cannot lend us its visual; any TrueColor one will do.
    XVisualInfo info;
    if (!XMatchVisualInfo(display, XScreenNumberOfScreen(parentAttributes.screen), 24, TrueColor, &info))
      return child;
    child.visual = info.visual;
    child.depth = info.depth;
    child.ownColormap = XCreateColormap(display, parent, info.visual, AllocNone);
    attributes.colormap = child.ownColormap;
  }
  // No background: the server leaves the pixels to our expose handler instead of clearing
  // them first, which would flash.
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  // StructureNotify tells us when the host destroys its window and ours goes with it.
  attributes.event_mask =
      ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask | StructureNotifyMask;
  child.id = XCreateWindow(display, parent, 0, 0, unsigned(width), unsigned(height), 0, child.depth, InputOutput,
                           child.visual, CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  XMapWindow(display, child.id);
  return child;
}

// The whole-number part of a resource's text ("192", "144.5"), or 0.
int leadingNumber(const char* text) {
  int n = 0;
  for (; text && *text >= '0' && *text <= '9' && n < 100000; ++text) n = n * 10 + (*text - '0');
  return n;
}

// Xft.dpi from the display's resource database (what xrdb loaded), or 0.
int resourceDpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  int dpi = 0;
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) dpi = leadingNumber(value.addr);
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(display);
  return dpi;
}

}  // namespace

int displayScale(void*) {
  // GDK_SCALE, where it holds a whole number, is the desktop's word on scaling windows.
  if (const char* gdk = std::getenv("GDK_SCALE")) {
    char* end = nullptr;
    const long factor = std::strtol(gdk, &end, 10);
    if (end != gdk && *end == 0 && factor >= 1) return factor >= 2 ? 2 : 1;
  }
  return resourceDpi() >= 192 ? 2 : 1;
}

std::unique_ptr<NativeWindow> createNativeWindow(void* parent, int width, int height, WindowClient* client) {
  if (!parent || width <= 0 || height <= 0) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  const Window parentId = Window(uintptr_t(parent));
  ChildWindow child;
  {
    ErrorTrap trap(display);
    child = createChild(display, parentId, width, height, trap);
    if (child.id && trap.failedAfterSync()) {
      XDestroyWindow(display, child.id);
      if (child.ownColormap) XFreeColormap(display, child.ownColormap);
      trap.failedAfterSync();
      child.id = 0;
    }
  }
  if (!child.id) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<X11Window>(display, child.id, child.visual, child.depth, child.ownColormap, width, height,
                                     client);
}

}  // namespace window
