// Tests of the X11 back end against a real X server (a private Xvfb under ctest): the test plays
// the host, owning the parent window, and drives input with xdotool.
#include "window/NativeWindow.h"

// gtest first: Xlib's macros (None, Bool, Status) break gtest's headers.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// In the contract's namespace so that gtest and std::vector find them.
namespace window {
// Compares all five fields, so a test that expects an event list also pins down buttons and
// modifiers.
bool operator==(const MouseEvent& a, const MouseEvent& b) {
  return a.type == b.type && a.x == b.x && a.y == b.y && a.buttons == b.buttons && a.modifiers == b.modifiers;
}
void PrintTo(const MouseEvent& e, std::ostream* os) {
  // Indexed by the event type, so the order of the names has to follow the enum's values.
  static const char* names[] = {"Down", "Move", "Up"};
  *os << names[e.type] << "(" << e.x << "," << e.y << " buttons " << e.buttons << " mods " << e.modifiers << ")";
}
}  // namespace window

namespace {

using window::MouseEvent;

struct RecordingClient : window::WindowClient {
  std::vector<MouseEvent> events;
  int exposes = 0;
  void onMouse(const MouseEvent& event) override { events.push_back(event); }
  void onExpose() override { ++exposes; }

  // Downs and ups in order of arrival, without moves: placing the pointer may itself produce
  // moves, and how many is of no interest to the click tests.
  std::vector<MouseEvent> presses() const {
    std::vector<MouseEvent> out;
    for (const MouseEvent& e : events)
      if (e.type != MouseEvent::Move) out.push_back(e);
    return out;
  }
  // Integer division makes this count finished clicks: a lone Down gives 0, Down and Up give 1.
  // Waiting on it therefore does not stop between the two.
  int upCount() const { return int(presses().size()) / 2; }
};

// An X window is an integer id, not an address; it is merely carried in the pointer and must not
// be dereferenced.
void* asParent(Window id) { return reinterpret_cast<void*>(uintptr_t(id)); }

// Red follows x, green follows y and blue their sum, so a shifted, mirrored or channel-swapped
// copy does not match. Values wrap at 256: x = 37 gives 259, stored as 3.
uint32_t pattern(int x, int y) {
  return uint32_t((x * 7) & 0xff) << 16 | uint32_t((y * 5) & 0xff) << 8 | uint32_t(((x + y) * 3) & 0xff);
}

// Channels as the screen stores them, widened back to 8 bits, with how far one step of the
// visual's precision may move them (0 on a 24-bit screen).
struct Channel {
  unsigned long mask;
  int shift = 0;
  unsigned long maximum = 0;
  // Shifts out the zeros below the mask and counts them: 0xF800 gives shift 11 and maximum 31. The
  // mask must not be 0, since maximum is a divisor below.
  explicit Channel(unsigned long m) : mask(m) {
    while (m && !(m & 1)) m >>= 1, ++shift;
    maximum = m;
  }
  int widen(unsigned long pixel) const { return int(((pixel & mask) >> shift) * 255 / maximum); }
  // One step of a 5-bit channel is 255 / 31 = 8, so a difference up to 8 is accepted there; with 8
  // bits or more the match must be exact.
  int tolerance() const { return maximum >= 255 ? 0 : int(255 / maximum); }
};

class X11WindowTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test's body from running, but TearDown still runs, which is why it
  // checks display_ for null.
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display; ctest runs these under run-with-xvfb.sh";
    parent_ = makeTopLevel(0, 0, 200, 150, DefaultVisual(display_, DefaultScreen(display_)),
                           DefaultDepth(display_, DefaultScreen(display_)));
  }

  void TearDown() override {
    // The window under test goes while its parent still exists; closing the display then makes the
    // server destroy the windows created over this connection.
    window_.reset();
    if (display_) XCloseDisplay(display_);
  }

  // Override-redirect, so that a window manager (on a developer's desktop) leaves it where it is.
  Window makeTopLevel(int x, int y, int w, int h, Visual* visual, int depth) {
    const Window root = DefaultRootWindow(display_);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // Border and colormap must be given explicitly when the depth differs from the root's, as for
    // the ARGB parent. Left to be inherited from the root, they make the server refuse the window
    // with BadMatch.
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.colormap = XCreateColormap(display_, root, visual, AllocNone);
    const Window id = XCreateWindow(display_, root, x, y, unsigned(w), unsigned(h), 0, depth, InputOutput, visual,
                                    CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap, &a);
    XMapWindow(display_, id);
    // Waits until the server has handled the requests, so the id is valid for whoever uses it
    // next.
    XSync(display_, False);
    return id;
  }

  // A parent of 0 stands for the fixture's own top level. The assertion leaves just this helper
  // when it fails, not the calling test.
  void open(int w, int h, Window parent = 0) {
    window_ = window::createNativeWindow(asParent(parent ? parent : parent_), w, h, &client_);
    ASSERT_NE(window_, nullptr);
    child_ = Window(window_->nativeHandle());
  }

  // Pumps before it asks, so done() sees what has just arrived. Returns false at the timeout
  // without failing the test; the caller judges the result. Needs an open window.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      window_->pumpEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Runs xdotool with "%w" replaced by the editor window's id.
  void xdotool(std::string args) {
    // The replacement holds digits alone, so it cannot bring in a new "%w" and the loop ends.
    for (size_t at; (at = args.find("%w")) != std::string::npos;) args.replace(at, 2, std::to_string(child_));
    // Returns when xdotool has exited. Its input may still be on the way to the window, so callers
    // pump until it shows.
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << "xdotool " << args;
  }

  std::vector<Window> childrenOf(Window parent) {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, parent, &root, &up, &children, &count);
    // With no children the pointer stays null and the count 0, which makes an empty vector.
    std::vector<Window> out(children, children + count);
    if (children) XFree(children);
    return out;
  }

  // Reads the editor window back from the server and checks it against `expected`.
  void expectScreen(const std::function<uint32_t(int, int)>& expected, int w, int h) {
    XWindowAttributes wa;
    ASSERT_TRUE(XGetWindowAttributes(display_, child_, &wa));
    // Reads what the server holds for the window, not the client's buffer, so it shows whether
    // present() really arrived.
    XImage* image = XGetImage(display_, child_, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const Channel channels[3] = {Channel(wa.visual->red_mask), Channel(wa.visual->green_mask),
                                 Channel(wa.visual->blue_mask)};
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const uint32_t want = expected(x, y);
        for (int c = 0; c < 3; ++c) {
          // Takes red, green and blue in turn with shifts of 16, 8 and 0, the order of the
          // channels array.
          const int wanted = int(want >> (16 - 8 * c)) & 0xff;
          // The counter goes up for each mismatch but not for a match, since && stops earlier.
          // Five failures are printed in detail, and the total is checked at the end.
          if (std::abs(channels[c].widen(pixel) - wanted) > channels[c].tolerance() && wrong++ < 5)
            ADD_FAILURE() << "pixel (" << x << "," << y << ") is 0x" << std::hex << pixel << ", want 0x" << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    XDestroyImage(image);
  }

  Display* display_ = nullptr;
  Window parent_ = 0;
  Window child_ = 0;
  RecordingClient client_;
  std::unique_ptr<window::NativeWindow> window_;
};

TEST_F(X11WindowTest, IsAMappedChildOfTheParentAtTheOriginWithTheGivenSize) {
  open(120, 80);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display_, child_, &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, parent_);

  XWindowAttributes wa;
  ASSERT_TRUE(XGetWindowAttributes(display_, child_, &wa));
  EXPECT_EQ(wa.x, 0);
  EXPECT_EQ(wa.y, 0);
  EXPECT_EQ(wa.width, 120);
  EXPECT_EQ(wa.height, 80);
  EXPECT_EQ(wa.map_state, IsViewable);
}

TEST_F(X11WindowTest, DestroyingTheWindowRemovesTheChild) {
  open(120, 80);
  // Proves that the child was there, so the empty list after the reset means something.
  ASSERT_EQ(childrenOf(parent_), std::vector<Window>{child_});
  window_.reset();
  XSync(display_, False);
  EXPECT_TRUE(childrenOf(parent_).empty());
}

TEST_F(X11WindowTest, PresentShowsTheFramePixelForPixel) {
  const int w = 120, h = 80;
  std::vector<uint32_t> pixels(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = pattern(x, y);
  open(w, h);
  window_->present({pixels.data(), w, h}, 0, 0, w, h);
  expectScreen(pattern, w, h);
}

// Only the asked rectangle, clipped to frame and window, may change; the rest keeps the old frame.
TEST_F(X11WindowTest, PresentCopiesOnlyTheGivenRectangle) {
  const int w = 120, h = 80;
  const uint32_t old = 0x102030;
  std::vector<uint32_t> background(w * h, old), frame(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame[size_t(y * w + x)] = pattern(x, y);

  // One rectangle inside, one over the top-left corner (20 by 15 pixels remain), one over the
  // bottom-right corner (20 by 20 remain) and an empty one that must change nothing.
  struct Case { int x, y, w, h; } cases[] = {{30, 20, 40, 25}, {-10, -5, 30, 20}, {100, 60, 50, 50}, {0, 0, 0, 0}};
  open(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rect " << c.x << "," << c.y << " " << c.w << "x" << c.h);
    // Puts the old colour back everywhere, so the pattern left by the previous case cannot pass
    // for this one's.
    window_->present({background.data(), w, h}, 0, 0, w, h);
    window_->present({frame.data(), w, h}, c.x, c.y, c.w, c.h);
    expectScreen(
        [&](int x, int y) {
          // Needs no clipping of its own, because expectScreen asks just for points within the
          // window.
          const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
          return inside ? pattern(x, y) : old;
        },
        w, h);
  }
}

// A host on a compositing desktop may hand over an ARGB parent; the editor must come out opaque.
TEST_F(X11WindowTest, PresentIsOpaqueOnADepth32Parent) {
  XVisualInfo info;
  if (!XMatchVisualInfo(display_, DefaultScreen(display_), 32, TrueColor, &info))
    GTEST_SKIP() << "the server has no depth-32 visual";
  const Window argbParent = makeTopLevel(0, 0, 64, 48, info.visual, 32);
  std::vector<uint32_t> pixels(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) pixels[size_t(y * 64 + x)] = pattern(x, y);
  open(64, 48, argbParent);
  window_->present({pixels.data(), 64, 48}, 0, 0, 64, 48);
  expectScreen(pattern, 64, 48);

  // The bits that no colour mask claims, which is the alpha channel. The constant limits the
  // result to 32 bits where unsigned long has 64.
  const unsigned long alphaMask = 0xffffffffUL & ~(info.red_mask | info.green_mask | info.blue_mask);
  XImage* image = XGetImage(display_, child_, 5, 5, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  // The frame's pixels have 0 in their top byte, so set alpha bits here mean that present() filled
  // them in.
  EXPECT_EQ(XGetPixel(image, 0, 0) & alphaMask, alphaMask);
  XDestroyImage(image);
}

TEST_F(X11WindowTest, ExposeArrivesWhenMappedAndWhenUncovered) {
  open(120, 80);
  EXPECT_TRUE(pumpUntil([&] { return client_.exposes > 0; })) << "no expose after mapping";

  // Created after the parent, so it is stacked above it and hides the child's top-left 60 by 40
  // pixels.
  const Window cover = makeTopLevel(0, 0, 60, 40, DefaultVisual(display_, DefaultScreen(display_)),
                                    DefaultDepth(display_, DefaultScreen(display_)));
  // The condition is never true, so this pumps for the full 100 milliseconds. An expose still
  // queued from before would otherwise be counted after the reset below.
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));  // let what covering caused pass
  client_.exposes = 0;
  XUnmapWindow(display_, cover);
  XSync(display_, False);
  EXPECT_TRUE(pumpUntil([&] { return client_.exposes > 0; })) << "no expose after uncovering";
}

// Each click is followed by a left click elsewhere, so a click that must give nothing (the wheel)
// has a point after which it would have arrived.
TEST_F(X11WindowTest, ClicksArriveAsDownThenUpWithTheirButton) {
  // An expected button of 0 marks the wheel, which X reports as buttons 4 and 5 and which must
  // give no event.
  struct Case { int xButton, expected; } cases[] = {
      {1, window::kLeftButton}, {3, window::kRightButton}, {4, 0}, {5, 0}};
  open(120, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "X button " << c.xButton);
    client_.events.clear();
    xdotool("mousemove --window %w 10 12 click " + std::to_string(c.xButton) + " mousemove --window %w 40 30 click 1");
    std::vector<MouseEvent> want;
    // The release names the button that was let go, although it is no longer held.
    if (c.expected) want = {{MouseEvent::Down, 10, 12, c.expected, 0}, {MouseEvent::Up, 10, 12, c.expected, 0}};
    want.push_back({MouseEvent::Down, 40, 30, window::kLeftButton, 0});
    want.push_back({MouseEvent::Up, 40, 30, window::kLeftButton, 0});
    // The result is not checked here: if events are missing, the comparison below fails and prints
    // both lists.
    pumpUntil([&] { return client_.presses().size() >= want.size(); });
    EXPECT_EQ(client_.presses(), want);
  }
}

TEST_F(X11WindowTest, ClicksCarryTheHeldModifiers) {
  struct Case { const char* key; int expected; } cases[] = {
      {"shift", window::kShift}, {"ctrl", window::kControl}, {"alt", window::kAlt}};
  open(120, 80);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    client_.events.clear();
    // The key is held over both press and release, so both events must carry the modifier.
    xdotool(std::string("mousemove --window %w 20 25 keydown ") + c.key + " click 1 keyup " + c.key);
    pumpUntil([&] { return client_.upCount() >= 1; });
    const std::vector<MouseEvent> want = {{MouseEvent::Down, 20, 25, window::kLeftButton, c.expected},
                                          {MouseEvent::Up, 20, 25, window::kLeftButton, c.expected}};
    EXPECT_EQ(client_.presses(), want);
  }
}

TEST_F(X11WindowTest, MotionWithAHeldButtonArrivesAsMoveBetweenDownAndUp) {
  open(120, 80);
  // The first mousemove happens with no button held, the second one during the drag.
  xdotool("mousemove --window %w 10 10 mousedown 1 mousemove --window %w 30 20 mouseup 1");
  ASSERT_TRUE(pumpUntil([&] { return client_.upCount() >= 1; }));

  const std::vector<MouseEvent>& events = client_.events;
  std::vector<MouseEvent> afterDown;
  bool down = false;
  // Starts collecting at the Down, as moving the pointer to (10, 10) may already have given a move
  // that does not belong to the drag.
  for (const MouseEvent& e : events) {
    if (e.type == MouseEvent::Down) down = true;
    else if (down) afterDown.push_back(e);
  }
  const std::vector<MouseEvent> want = {{MouseEvent::Move, 30, 20, window::kLeftButton, 0},
                                        {MouseEvent::Up, 30, 20, window::kLeftButton, 0}};
  EXPECT_EQ(afterDown, want);
}

// A host may destroy its window before closing the editor; the editor must not take it down.
TEST_F(X11WindowTest, OutlivingTheParentIsHarmless) {
  open(120, 80);
  // Destroying a window destroys its children on the server too, so from here on the editor's
  // window id is dead while window_ still exists.
  XDestroyWindow(display_, parent_);
  XSync(display_, False);
  std::vector<uint32_t> pixels(120 * 80, 0xffffff);
  // Presents once before and once after the events are pumped, so both a client that has not yet
  // read of the destruction and one that has are tried. Xlib's default error handler ends the
  // process, so an error reaching it would stop the whole test program.
  window_->present({pixels.data(), 120, 80}, 0, 0, 120, 80);
  window_->pumpEvents();
  window_->present({pixels.data(), 120, 80}, 0, 0, 120, 80);
  window_.reset();
  EXPECT_NE(XDefaultRootWindow(display_), 0u);
}

int hostErrors = 0;
// Counts and returns 0; Xlib ignores the value. Unlike the default handler it lets the process go
// on, so the test can report a stray error.
int countHostError(Display*, XErrorEvent*) { return ++hostErrors, 0; }

// A bad id gives null, the editor's errors stay away from the host's handler, and that handler
// is back in place afterwards.
TEST_F(X11WindowTest, ABadParentGivesNullAndLeavesTheHostsErrorHandler) {
  const Window destroyed = makeTopLevel(0, 0, 10, 10, DefaultVisual(display_, DefaultScreen(display_)),
                                        DefaultDepth(display_, DefaultScreen(display_)));
  XDestroyWindow(display_, destroyed);
  // A valid id of the wrong kind: the server knows it, but it is not a window.
  const Pixmap pixmap = XCreatePixmap(display_, parent_, 8, 8, unsigned(DefaultDepth(display_, 0)));
  // Has the server finish the setup before the counting handler goes in, so that anything counted
  // comes from the calls under test.
  XSync(display_, False);

  const XErrorHandler original = XSetErrorHandler(&countHostError);
  hostErrors = 0;
  for (const Window bad : {Window(1), destroyed, Window(pixmap)}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(window::createNativeWindow(asParent(bad), 120, 80, &client_), nullptr);
  }
  EXPECT_EQ(hostErrors, 0);
  // Setting a handler returns the one it replaces. This line therefore restores the former handler
  // and shows that the counting one was still installed.
  EXPECT_EQ(XSetErrorHandler(original), &countHostError);
  XFreePixmap(display_, pixmap);
}

// Uses no fixture, so it runs without an X display as well.
TEST(X11WindowWithoutDisplay, NullParentGivesNull) {
  RecordingClient client;
  EXPECT_EQ(window::createNativeWindow(nullptr, 120, 80, &client), nullptr);
}

}  // namespace
