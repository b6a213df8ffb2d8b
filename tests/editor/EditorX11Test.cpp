// The plug-in's editor in a real X11 window, the way a Linux host embeds it: a parent window
// of ours, effEditOpen with its id, idle through effEditIdle, clicks from xdotool, and the
// screen read back against the editor's own headless picture.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Parameters.h"
#include "tests/support/EditorRequests.h"
#include "tests/support/PluginFixture.h"
#include "vst/TavExtensions.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace testing_support;

namespace {

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    if (!display) GTEST_SKIP() << "no X display";
    plugin = makePlugin();
    ASSERT_TRUE(plugin);
    if (hostScale()) {
      ASSERT_EQ(askScale(*plugin, hostScale()), 1);
    }
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->dispatch(effEditGetRect, 0, 0, &rect), 1);
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, (unsigned)width, (unsigned)height, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent), 1);
    XSync(display, False);
    child = onlyChild();
    ASSERT_NE(child, 0u);
    ASSERT_TRUE(idleUntil([&] { return viewable() && painted(); })) << "the editor window did not show";
  }
  // The scale the host asks for before it asks the size; 0 for none.
  virtual float hostScale() const { return 0.0f; }
  void TearDown() override {
    if (plugin) plugin->dispatch(effEditClose);
    plugin.reset();
    if (display) XCloseDisplay(display);
  }

  Window onlyChild() {
    Window root, up, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &up, &children, &count);
    const Window c = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return c;
  }
  // Idles the editor the way a host does until `done`; the bound is only there so that a
  // broken window fails instead of hanging, so it is far above what a loaded machine needs.
  bool idleUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
      plugin->dispatch(effEditIdle);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  bool viewable() {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, child, &attributes) && attributes.map_state == IsViewable;
  }
  bool depth24() { return DefaultDepth(display, DefaultScreen(display)) == 24; }
  // On a 24-bit screen the window shows exactly the headless picture once it has been drawn;
  // on other depths there is nothing exact to wait for.
  bool painted() { return !depth24() || screen() == headless(); }
  void xdotool(const std::string& args) {
    const std::string command = "xdotool mousemove --window " + std::to_string(child) + " " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::vector<uint32_t> headless() {
    std::vector<uint32_t> pixels((size_t)width * height);
    TavEditorPixels request{pixels.data(), width, height};
    EXPECT_EQ(plugin->dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &request), 1);
    return pixels;
  }
  std::vector<uint32_t> screen() {
    XImage* image = XGetImage(display, child, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    std::vector<uint32_t> pixels((size_t)width * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[(size_t)y * width + x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
  }

  Display* display = nullptr;
  Window parent = 0, child = 0;
  int width = 0, height = 0;
  std::unique_ptr<vsthost::Plugin> plugin;
};

}  // namespace

TEST_F(EditorWindow, ScreenEqualsTheHeadlessPicture) {
  ASSERT_EQ(width, 622);
  ASSERT_EQ(height, 272);
  if (!depth24()) GTEST_SKIP() << "compares 24-bit screens only";
  EXPECT_EQ(screen(), headless());
}

TEST_F(EditorWindow, ClicksChangeParameters) {
  plugin->clearCalls();
  xdotool("94 241 click 1");  // the Hiss Remover's PROCESS button
  ASSERT_TRUE(idleUntil([&] { return !plugin->callsWith(audioMasterAutomate).empty(); }));
  XSync(display, False);
  for (int i = 0; i < 10; ++i) plugin->dispatch(effEditIdle);  // anything else the click caused
  auto automated = plugin->callsWith(audioMasterAutomate);
  ASSERT_EQ(automated.size(), 1u);
  EXPECT_EQ(automated[0].index, kProcessHiss);
  EXPECT_EQ(automated[0].opt, 0.0f);
  EXPECT_EQ(plugin->parameter(kProcessHiss), 0.0f);

  // Alt + click on the Output knob loads its default.
  plugin->setParameter(kOutput, 0.9f);
  plugin->clearCalls();
  xdotool("561 192 keydown alt click 1 keyup alt");
  EXPECT_TRUE(idleUntil([&] { return plugin->parameter(kOutput) == 0.5f; }));
  EXPECT_TRUE(idleUntil([&] { return painted(); })) << "the screen does not show the new value";
}

class ScaledEditorWindow : public EditorWindow {
 protected:
  float hostScale() const override { return 2.0f; }
};

TEST_F(ScaledEditorWindow, ScreenAndClicksAtTwiceTheSize) {
  ASSERT_EQ(width, 1244);
  ASSERT_EQ(height, 544);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(display, child, &attributes));
  EXPECT_EQ(attributes.width, 1244);
  EXPECT_EQ(attributes.height, 544);
  // SetUp has waited until the screen shows the headless picture, at this size too.
  plugin->clearCalls();
  xdotool("188 482 click 1");  // the Hiss Remover's PROCESS button at (94, 241) in the editor
  ASSERT_TRUE(idleUntil([&] { return !plugin->callsWith(audioMasterAutomate).empty(); }));
  EXPECT_EQ(plugin->callsWith(audioMasterAutomate)[0].index, kProcessHiss);
  EXPECT_EQ(plugin->parameter(kProcessHiss), 0.0f);
  EXPECT_TRUE(idleUntil([&] { return painted(); })) << "the screen does not show the new value";
}

// The requests of a gesture, begin to end, as the host heard them.
std::vector<std::string> gesture(const std::vector<vsthost::HostCall>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) {
    if (c.opcode == audioMasterBeginEdit) out.push_back("begin " + std::to_string(c.index));
    if (c.opcode == audioMasterEndEdit) out.push_back("end " + std::to_string(c.index));
    if (c.opcode == audioMasterAutomate) out.push_back("set " + std::to_string(c.index) + " " + std::to_string(c.opt));
  }
  return out;
}

TEST_F(EditorWindow, WheelAndDoubleClick) {
  auto ended = [&] {
    const auto calls = plugin->calls();
    return !calls.empty() && calls.back().opcode == audioMasterEndEdit;
  };
  // The wheel over the Output knob, up a notch and down one with Shift: two gestures, each
  // ended once the burst is over.
  plugin->setParameter(kOutput, 0.5f);
  plugin->clearCalls();
  xdotool("561 192 click 4");
  ASSERT_TRUE(idleUntil(ended));
  EXPECT_EQ(gesture(plugin->calls()),
            (std::vector<std::string>{"begin 16", "set 16 " + std::to_string(0.5f + 0.01f), "end 16"}));
  plugin->clearCalls();
  xdotool("561 192 keydown shift click 5 keyup shift");
  ASSERT_TRUE(idleUntil(ended));
  EXPECT_EQ(gesture(plugin->calls()),
            (std::vector<std::string>{"begin 16", "set 16 " + std::to_string(0.5f + 0.01f - 0.001f), "end 16"}));

  // A double-click on the Transients slider's handle: its own default, 0.75.
  plugin->setParameter(kTransients, 0.3f);
  for (int i = 0; i < 5; ++i) plugin->dispatch(effEditIdle);
  plugin->clearCalls();
  xdotool("234 156 click --repeat 2 --delay 60 1");
  ASSERT_TRUE(idleUntil([&] { return plugin->parameter(kTransients) == 0.75f && ended(); }));
  EXPECT_EQ(gesture(plugin->calls()),
            (std::vector<std::string>{"begin 7", "end 7", "begin 7", "set 7 " + std::to_string(0.75f), "end 7"}));
}

TEST_F(EditorWindow, ClosingRemovesTheWindowAndReopeningWorks) {
  plugin->dispatch(effEditClose);
  XSync(display, False);
  EXPECT_EQ(onlyChild(), 0u);
  ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, (void*)(uintptr_t)parent), 1);
  XSync(display, False);
  EXPECT_NE(onlyChild(), 0u);
  plugin->close();  // effClose with the window open
  plugin.reset();
  XSync(display, False);
  EXPECT_EQ(onlyChild(), 0u);
}
