// The built UI library through its LV2 entry, as a host embeds it: refused without what it
// needs, sized through ui:resize, port values in, the user's drags out through write_function
// inside ui:touch gestures. Runs under a private X server (run-with-xvfb.sh).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ParameterMapping.h"
#include "lv2/PortMap.h"
#include "lv2/Uris.h"

// Last: its macros (None, Bool) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const LV2UI_Descriptor* uiDescriptor() {
  static void* library = dlopen(TAV_LV2_UI_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    ADD_FAILURE() << dlerror();
    return nullptr;
  }
  auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
  return entry ? entry(0) : nullptr;
}

// What the host side saw.
struct HostRecord {
  std::vector<std::string> events;  // "write PORT", "touch PORT 1|0", "resize W H"
  std::vector<float> written;
};

void writeFunction(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  auto* record = static_cast<HostRecord*>(controller);
  if (protocol != 0 || size != sizeof(float)) return;
  record->events.push_back("write " + std::to_string(port));
  record->written.push_back(*static_cast<const float*>(buffer));
}

void touchFunction(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
  static_cast<HostRecord*>(handle)->events.push_back("touch " + std::to_string(port) + (grabbed ? " 1" : " 0"));
}

int resizeFunction(LV2UI_Feature_Handle handle, int width, int height) {
  static_cast<HostRecord*>(handle)->events.push_back("resize " + std::to_string(width) + " " + std::to_string(height));
  return 0;
}

struct X11Parent {
  Display* display = nullptr;
  Window window = 0;
  X11Parent() {
    // A loaded machine can keep the private server from taking a connection at once.
    for (int attempt = 0; attempt < 50 && !display; ++attempt) {
      display = XOpenDisplay(nullptr);
      if (!display) usleep(100000);
    }
    if (!display) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 700, 300, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
  }
  ~X11Parent() {
    if (display) XCloseDisplay(display);
  }
};

// What a host embedding the UI gives it: its window, ui:resize and ui:touch, into a record.
struct HostFeatures {
  HostFeatures(Window window, HostRecord& record)
      : parent{LV2_UI__parent, (void*)(uintptr_t)window},
        resize{&record, resizeFunction},
        touch{&record, touchFunction} {}
  // These, then the extra ones, null-terminated.
  std::vector<const LV2_Feature*> with(std::vector<const LV2_Feature*> extra = {}) const {
    std::vector<const LV2_Feature*> list = {&parent, &resizeFeature, &touchFeature};
    list.insert(list.end(), extra.begin(), extra.end());
    list.push_back(nullptr);
    return list;
  }
  LV2_Feature parent;
  LV2UI_Resize resize;
  LV2UI_Touch touch;
  LV2_Feature resizeFeature{LV2_UI__resize, &resize}, touchFeature{LV2_UI__touch, &touch};
};

}  // namespace

TEST(Lv2Ui, RefusedWithoutParentWriteFunctionOrKnownPlugin) {
  const LV2UI_Descriptor* d = uiDescriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->URI, TAV_LV2_UI_URI);
  X11Parent parent;
  ASSERT_NE(parent.display, nullptr) << "no X server";
  HostRecord record;
  LV2_Feature parentFeature = {LV2_UI__parent, (void*)(uintptr_t)parent.window};
  const LV2_Feature* withParent[] = {&parentFeature, nullptr};
  const LV2_Feature* none[] = {nullptr};
  LV2UI_Widget widget = nullptr;
  EXPECT_EQ(d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget, none), nullptr);
  EXPECT_EQ(d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget, nullptr), nullptr);
  EXPECT_EQ(d->instantiate(d, TAV_LV2_STEREO_URI, "", nullptr, &record, &widget, withParent), nullptr);
  EXPECT_EQ(d->instantiate(d, "urn:not:ours", "", writeFunction, &record, &widget, withParent), nullptr);
  EXPECT_TRUE(record.events.empty());
}

TEST(Lv2Ui, EmbedsFollowsPortsAndSendsDragsAsGestures) {
  const LV2UI_Descriptor* d = uiDescriptor();
  ASSERT_NE(d, nullptr);
  X11Parent parent;
  ASSERT_NE(parent.display, nullptr) << "no X server";
  HostRecord record;
  const HostFeatures host(parent.window, record);
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle ui = d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget, host.with().data());
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(record.events, (std::vector<std::string>{"resize 622 272"}));
  auto idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
  auto show = static_cast<const LV2UI_Show_Interface*>(d->extension_data(LV2_UI__showInterface));
  ASSERT_NE(idle, nullptr);
  ASSERT_NE(show, nullptr);

  // Our window is a child of the host's.
  Window root, parentOfOurs, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(parent.display, (Window)(uintptr_t)widget, &root, &parentOfOurs, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parentOfOurs, parent.window);

  // Port events in, for a parameter and a lamp; none of them writes back.
  const float output = 1.5f, lamp = 1.0f;
  d->port_event(ui, kOutput, sizeof(float), 0, &output);
  d->port_event(ui, lv2port::kPeakOverPort, sizeof(float), 0, &lamp);
  d->port_event(ui, kOutput, 3, 0, &output);  // a malformed event is ignored
  for (int i = 0; i < 5; ++i) EXPECT_EQ(idle->idle(ui), 0);
  EXPECT_EQ(record.events.size(), 1u);

  // A drag on the Output knob: grabbed, written (as port values), released.
  const std::string w = std::to_string((unsigned long)(uintptr_t)widget);
  const std::string drag = "xdotool mousemove --window " + w + " 561 192 mousedown 1 mousemove --window " + w +
                           " 575 180 mousemove --window " + w + " 590 170 mouseup 1";
  ASSERT_EQ(std::system(drag.c_str()), 0);
  for (int i = 0; i < 40 && (record.events.empty() || record.events.back() != "touch 16 0"); ++i) {
    idle->idle(ui);
    XSync(parent.display, False);
    usleep(20000);
  }
  ASSERT_GE(record.events.size(), 4u);
  EXPECT_EQ(record.events[1], "touch 16 1");
  EXPECT_EQ(record.events.back(), "touch 16 0");
  for (size_t i = 2; i + 1 < record.events.size(); ++i) EXPECT_EQ(record.events[i], "write 16");
  for (float v : record.written) {
    EXPECT_GE(v, lv2port::declaredRange(kOutput).minimum);
    EXPECT_LE(v, lv2port::declaredRange(kOutput).maximum);
  }
  EXPECT_NE(record.written.back(), output);
  // LV2 hosts give no knob mode: the drag is linear, 22 pixels up from where the knob was.
  const float dragged = lv2port::toNormalised(kOutput, output) + 22.0f / 200.0f;
  EXPECT_NEAR(lv2port::toNormalised(kOutput, record.written.back()), dragged, 1e-5f);

  // The wheel, and a double-click back to the default, are gestures too.
  auto gestureOf = [&](const std::string& mouse) {
    record.events.clear();
    record.written.clear();
    ASSERT_EQ(std::system(("xdotool mousemove --window " + w + " " + mouse).c_str()), 0);
    // The wheel's gesture ends once no step has come for a while, at an idle call.
    for (int i = 0; i < 500 && (record.events.empty() || record.events.back() != "touch 16 0"); ++i) {
      idle->idle(ui);
      XSync(parent.display, False);
      usleep(20000);
    }
  };
  gestureOf("561 192 click 4");
  EXPECT_EQ(record.events, (std::vector<std::string>{"touch 16 1", "write 16", "touch 16 0"}));
  ASSERT_EQ(record.written.size(), 1u);
  EXPECT_NEAR(lv2port::toNormalised(kOutput, record.written[0]), dragged + 0.01f, 1e-5f);
  gestureOf("561 192 click --repeat 2 --delay 60 1");
  EXPECT_EQ(record.events,
            (std::vector<std::string>{"touch 16 1", "touch 16 0", "touch 16 1", "write 16", "touch 16 0"}));
  ASSERT_EQ(record.written.size(), 1u);
  EXPECT_EQ(record.written[0], lv2port::toPort(kOutput, 0.5f));

  EXPECT_EQ(show->hide(ui), 0);
  EXPECT_EQ(show->show(ui), 0);
  d->cleanup(ui);
}

namespace {

// The host's URID map: a URI's number is its place in the list, from 1.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
  auto* uris = static_cast<std::vector<std::string>*>(handle);
  for (size_t i = 0; i < uris->size(); ++i)
    if ((*uris)[i] == uri) return LV2_URID(i + 1);
  uris->push_back(uri);
  return LV2_URID(uris->size());
}

// The root window's resource database, as xrdb sets it; empty text removes it.
void setResources(Display* display, const std::string& text) {
  const Atom property = XInternAtom(display, "RESOURCE_MANAGER", False);
  if (text.empty())
    XDeleteProperty(display, DefaultRootWindow(display), property);
  else
    XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XSync(display, False);
}

}  // namespace

TEST(Lv2Ui, ScaleComesFromTheHostsOptionElseFromTheDisplay) {
  const LV2UI_Descriptor* d = uiDescriptor();
  ASSERT_NE(d, nullptr);
  X11Parent parent;
  ASSERT_NE(parent.display, nullptr) << "no X server";
  std::vector<std::string> uris;
  LV2_URID_Map map = {&uris, mapUri};
  const LV2_URID scaleFactor = mapUri(&uris, LV2_UI__scaleFactor), floatType = mapUri(&uris, LV2_ATOM__Float),
                 doubleType = mapUri(&uris, LV2_ATOM__Double), rate = mapUri(&uris, LV2_UI__updateRate);
  const float two = 2.0f, one = 1.0f, oneAndAHalf = 1.5f, nan = std::nanf(""), sixty = 60.0f;
  const double twoAsDouble = 2.0;
  const char* kDpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\n";
  const struct {
    const char* what;
    LV2_URID type;      // 0: no scale factor among the options
    const void* value;  // the scale factor
    const char* resources;
    const char* gdkScale;  // null: unset
    const char* size;
  } cases[] = {
      {"the host's 2", floatType, &two, "", nullptr, "1244 544"},
      {"the host's 2 as a double", doubleType, &twoAsDouble, "", nullptr, "1244 544"},
      {"the host's 1.5", floatType, &oneAndAHalf, "", nullptr, "1244 544"},
      {"the host's 1 on a 192 dpi display", floatType, &one, kDpi192, nullptr, "622 272"},
      {"the host's NaN: the display", floatType, &nan, kDpi192, nullptr, "1244 544"},
      {"no factor, no display setting", 0, nullptr, "", nullptr, "622 272"},
      {"Xft.dpi 192", 0, nullptr, kDpi192, nullptr, "1244 544"},
      {"Xft.dpi 191", 0, nullptr, "Xft.dpi: 191\n", nullptr, "622 272"},
      {"GDK_SCALE=2", 0, nullptr, "", "2", "1244 544"},
      {"GDK_SCALE=1 on a 192 dpi display", 0, nullptr, kDpi192, "1", "622 272"},
      {"a GDK_SCALE that is no number", 0, nullptr, kDpi192, "x2", "1244 544"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setResources(parent.display, c.resources);
    if (c.gdkScale)
      setenv("GDK_SCALE", c.gdkScale, 1);
    else
      unsetenv("GDK_SCALE");
    HostRecord record;
    const HostFeatures host(parent.window, record);
    LV2_Feature mapFeature = {LV2_URID__map, &map};
    const uint32_t size = c.type == doubleType ? sizeof(double) : sizeof(float);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, rate, sizeof(float), floatType, &sixty},
        {LV2_OPTIONS_INSTANCE, 0, c.type ? scaleFactor : rate, size, c.type ? c.type : floatType,
         c.type ? c.value : &sixty},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget,
                                     host.with({&mapFeature, &optionsFeature}).data());
    ASSERT_NE(ui, nullptr);
    ASSERT_EQ(record.events, (std::vector<std::string>{std::string("resize ") + c.size}));
    // The window has the size the host was told.
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    ASSERT_TRUE(
        XGetGeometry(parent.display, (Window)(uintptr_t)widget, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(std::to_string(width) + " " + std::to_string(height), c.size);

    if (std::string(c.size) == "1244 544" && c.type == floatType && c.value == &two) {
      // The attenuation knob (75, 45, 107, 77) at twice its place: a drag there is its own.
      auto idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
      const std::string w = std::to_string((unsigned long)(uintptr_t)widget);
      const std::string drag = "xdotool mousemove --window " + w + " 182 122 mousedown 1 mousemove --window " + w +
                               " 200 100 mousemove --window " + w + " 230 80 mouseup 1";
      ASSERT_EQ(std::system(drag.c_str()), 0);
      const std::string port = std::to_string(kNoiseAtten);
      for (int i = 0; i < 500 && record.events.back() != "touch " + port + " 0"; ++i) {
        idle->idle(ui);
        XSync(parent.display, False);
        usleep(20000);
      }
      ASSERT_GE(record.events.size(), 4u);
      EXPECT_EQ(record.events[1], "touch " + port + " 1");
      EXPECT_EQ(record.events[2], "write " + port);
      EXPECT_EQ(record.events.back(), "touch " + port + " 0");
    }
    d->cleanup(ui);
  }
  setResources(parent.display, "");
  unsetenv("GDK_SCALE");
}

namespace {

// The pixels of a rectangle of the UI's window, after the UI has drawn what it was given.
std::vector<unsigned long> pixelsOf(Display* display, LV2UI_Widget widget, const LV2UI_Idle_Interface* idle,
                                    LV2UI_Handle ui, int left, int top, int right, int bottom) {
  for (int i = 0; i < 10; ++i) {
    idle->idle(ui);
    XSync(display, False);
    usleep(20000);
  }
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, (Window)(uintptr_t)widget, left, top, unsigned(right - left),
                            unsigned(bottom - top), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < bottom - top; ++y)
    for (int x = 0; x < right - left; ++x) pixels.push_back(XGetPixel(image, x, y));
  XDestroyImage(image);
  return pixels;
}

}  // namespace

// The Hz readouts show the frequencies the engine runs at the plug-in's rate, which the UI
// learns from the host's param:sampleRate option or from the plug-in's rate port: both
// frequencies at the top of their ranges read as the UI at 44.1 kHz reads the engine's own
// values at that rate (limited to rate / 2.75 at 22.05 kHz, as they are at 96 kHz).
TEST(Lv2Ui, FrequencyReadoutsFollowThePluginsRate) {
  const LV2UI_Descriptor* d = uiDescriptor();
  ASSERT_NE(d, nullptr);
  X11Parent parent;
  ASSERT_NE(parent.display, nullptr) << "no X server";
  auto idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
  std::vector<std::string> uris;
  LV2_URID_Map map = {&uris, mapUri};
  LV2_Feature mapFeature = {LV2_URID__map, &map};
  const LV2_URID sampleRate = mapUri(&uris, LV2_PARAMETERS__sampleRate), floatType = mapUri(&uris, LV2_ATOM__Float);
  // The two readouts (freqDisplay, minFreqDisplay), side by side.
  auto readouts = [&](float optionRate, float portRate, float freq, float minFreq) {
    HostRecord record;
    const HostFeatures host(parent.window, record);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, sampleRate, sizeof(float), floatType, &optionRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle ui = d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget,
                                     optionRate > 0 ? host.with({&mapFeature, &optionsFeature}).data() : host.with().data());
    std::vector<unsigned long> pixels;
    if (!ui) return pixels;
    if (portRate > 0) d->port_event(ui, lv2port::kSampleRatePort, sizeof(float), 0, &portRate);
    d->port_event(ui, kFreq, sizeof(float), 0, &freq);
    d->port_event(ui, kMinFreq, sizeof(float), 0, &minFreq);
    pixels = pixelsOf(parent.display, widget, idle, ui, 362, 210, 412, 224);
    const std::vector<unsigned long> second = pixelsOf(parent.display, widget, idle, ui, 66, 207, 116, 221);
    pixels.insert(pixels.end(), second.begin(), second.end());
    d->cleanup(ui);
    return pixels;
  };
  const float topFreq = lv2port::declaredRange(kFreq).maximum, topMinFreq = lv2port::declaredRange(kMinFreq).maximum;
  const std::vector<unsigned long> at44100 = readouts(0, 0, topFreq, topMinFreq);
  ASSERT_FALSE(at44100.empty());
  for (float rate : {22050.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    EngineQuantities q;
    mapParameter(q, kFreq, lv2port::toNormalised(kFreq, topFreq), rate);
    mapParameter(q, kMinFreq, lv2port::toNormalised(kMinFreq, topMinFreq), rate);
    EXPECT_EQ(q.harmonicFreq, rate < 44100.0f ? rate / 2.75f : topFreq);
    const std::vector<unsigned long> engine = readouts(0, 0, q.harmonicFreq, q.minFreq);
    EXPECT_EQ(readouts(rate, 0, topFreq, topMinFreq), engine) << "the host's option";
    EXPECT_EQ(readouts(0, rate, topFreq, topMinFreq), engine) << "the plug-in's port";
    EXPECT_EQ(engine == at44100, rate > 44100.0f);
  }
}

// A host that destroys its window before it hides and shows the UI (and before cleanup) keeps
// running: the errors that follow stay on the UI's own connection, and Xlib's default handler,
// which would end the process, never sees them. Hiding and showing a window that is gone
// report a failure.
TEST(Lv2Ui, ShowAndHideAfterTheHostDestroyedItsWindow) {
  const LV2UI_Descriptor* d = uiDescriptor();
  ASSERT_NE(d, nullptr);
  X11Parent parent;
  ASSERT_NE(parent.display, nullptr) << "no X server";
  auto idle = static_cast<const LV2UI_Idle_Interface*>(d->extension_data(LV2_UI__idleInterface));
  auto show = static_cast<const LV2UI_Show_Interface*>(d->extension_data(LV2_UI__showInterface));
  HostRecord record;
  const HostFeatures host(parent.window, record);
  LV2UI_Widget widget = nullptr;
  LV2UI_Handle ui = d->instantiate(d, TAV_LV2_STEREO_URI, "", writeFunction, &record, &widget, host.with().data());
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(show->hide(ui), 0);
  EXPECT_EQ(show->show(ui), 0);
  XDestroyWindow(parent.display, parent.window);
  XSync(parent.display, False);
  EXPECT_NE(show->hide(ui), 0);
  EXPECT_NE(show->show(ui), 0);
  const float output = -3.0f;
  d->port_event(ui, kOutput, sizeof(float), 0, &output);
  for (int i = 0; i < 5; ++i) idle->idle(ui);
  EXPECT_NE(show->show(ui), 0);
  d->cleanup(ui);
}
