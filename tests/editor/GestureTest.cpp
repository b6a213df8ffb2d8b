// The editor's gestures as the host hears them, through the effect with its editor and the
// headless frame: what each gesture on a knob and on a slider sends in each knob mode, the
// begin/end edits around it, wheel bursts on the frame's clock, the knob mode from host and
// settings file, and the Enhancer's switch while the engine runs mono.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Parameters.h"
#include "editor/EditorLayout.h"
#include "editor/TrebleEditor.h"
#include "shell/TrebleEnhancerEdit.h"
#include "toolkit/CKnob.h"
#include "toolkit/CVerticalSlider.h"

namespace {

struct Request {
  VstInt32 opcode;
  VstInt32 index;
  float value;  // the automated value; 0 for begin and end
  bool operator==(const Request& o) const { return opcode == o.opcode && index == o.index && value == o.value; }
};

std::ostream& operator<<(std::ostream& out, const Request& r) {
  const char* name = r.opcode == audioMasterBeginEdit ? "begin" : r.opcode == audioMasterEndEdit ? "end" : "set";
  return out << name << "(" << r.index << (r.opcode == audioMasterAutomate ? ", " + std::to_string(r.value) : "")
             << ")";
}

Request begin(VstInt32 i) { return {audioMasterBeginEdit, i, 0}; }
Request end(VstInt32 i) { return {audioMasterEndEdit, i, 0}; }
Request set(VstInt32 i, float v) { return {audioMasterAutomate, i, v}; }

struct Host {
  static VstIntPtr knobMode;
  static bool secondInput;
  static std::vector<Request> heard;
  static VstIntPtr VSTCALLBACK callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt) {
    switch (opcode) {
      case audioMasterVersion: return 2400;
      case audioMasterPinConnected: return secondInput ? 0 : 1;
      case audioMasterAutomate: heard.push_back(set(index, opt)); return 0;
      case audioMasterBeginEdit: heard.push_back(begin(index)); return 1;
      case audioMasterEndEdit: heard.push_back(end(index)); return 1;
      case audioMasterGetKnobMode: return knobMode;
      default: return 0;
    }
  }
};
VstIntPtr Host::knobMode = 0;
bool Host::secondInput = true;
std::vector<Request> Host::heard;

// A settings folder of the test's own, so that the user's file never counts.
class ConfigFolder {
 public:
  ConfigFolder() {
    char name[] = "/tmp/tav-gesture-XXXXXX";
    folder = mkdtemp(name);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigFolder() {
    std::remove(file().c_str());
    rmdir((folder + "/tav-lustrance").c_str());
    rmdir(folder.c_str());
  }
  void write(const std::string& text) {
    mkdir((folder + "/tav-lustrance").c_str(), 0700);
    std::ofstream(file()) << text;
  }
  std::string file() const { return folder + "/tav-lustrance/editor.conf"; }

 private:
  std::string folder;
};

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Gestures : public ::testing::Test {
 public:
  void SetUp() override {
    Host::knobMode = 0;
    Host::secondInput = true;
  }
  void TearDown() override {
    if (fx) fx->dispatcher(effClose, 0, 0, nullptr, 0), delete fx;
  }
  void openEditor(int hostSetsMode = -1) {
    fx = new TrebleEnhancerEdit(Host::callback);
    if (hostSetsMode >= 0) fx->dispatcher(effSetEditKnobMode, 0, hostSetsMode, nullptr, 0);
    fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);
    editor = fx->getTrebleEditor();
    frame = editor->getFrame();
    frame->setClock([this] { return now; });
    frame->renderAll();
    Host::heard.clear();
  }
  CKnobMode knobMode() const { return static_cast<CKnob*>(editor->controlFor(kOutput))->getMode(); }

  void mouse(window::MouseEvent::Type type, CPoint at, int modifiers = 0) {
    frame->injectMouse({type, at.x, at.y, window::kLeftButton, modifiers});
  }
  void press(CPoint at, int modifiers = 0) { mouse(window::MouseEvent::Down, at, modifiers); }
  void moveTo(CPoint at, int modifiers = 0) { mouse(window::MouseEvent::Move, at, modifiers); }
  void release(CPoint at, int modifiers = 0) { mouse(window::MouseEvent::Up, at, modifiers); }
  void click(CPoint at, int modifiers = 0) {
    press(at, modifiers);
    release(at, modifiers);
  }
  void wheel(CPoint at, float steps, int modifiers = 0) { frame->injectWheel({at.x, at.y, steps, modifiers}); }
  void idle() { fx->dispatcher(effEditIdle, 0, 0, nullptr, 0); }
  // Time passes between gestures, more than a double-click's and a wheel burst's.
  void later() {
    now += milliseconds(1000);
    idle();
  }

  ConfigFolder config;
  TrebleEnhancerEdit* fx = nullptr;
  TrebleEditor* editor = nullptr;
  CFrame* frame = nullptr;
  Clock::time_point now = Clock::time_point() + milliseconds(100000);
};

CPoint operator+(CPoint a, CPoint b) { return CPoint(a.x + b.x, a.y + b.y); }

CPoint centreOf(const char* member) {
  const CRect r = findPlacement(member)->rect;
  return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// The Output knob, pressed right of its centre; the Thresh slider, on its handle at 0.3.
CPoint knobAt() { return centreOf("outputKnob") + CPoint(10, 0); }
const CPoint kUp10(0, -10);

CPoint sliderHandleAt(CControl* slider, float value) {
  const CRect h = static_cast<CVerticalSlider*>(slider)->handleRect(value);
  return CPoint((h.left + h.right) / 2, (h.top + h.bottom) / 2);
}

// The angle of a point round the Output knob's centre, as the relative mode turns it.
double turnedBetween(CPoint from, CPoint to) {
  const CRect r = findPlacement("outputKnob")->rect;
  const double cx = r.left + (r.width() - 1) / 2.0, cy = r.top + (r.height() - 1) / 2.0;
  auto angle = [&](CPoint p) { return std::atan2(cy - p.y, p.x - cx) * 180.0 / 3.14159265358979323846; };
  return angle(from) - angle(to);
}

}  // namespace

// Each row: a gesture on the Output knob (from 0.3) in a knob mode; the requests the host hears.
TEST_F(Gestures, KnobGesturesInEachMode) {
  const float start = 0.3f, init = kParameterTable[kOutput].initDefault;
  const float relative10 = float(start + turnedBetween(knobAt(), knobAt() + kUp10) / 270.0);
  struct Row {
    const char* what;
    CKnobMode mode;
    std::function<void(Gestures&)> gesture;
    std::vector<Request> heard;
  };
  auto dragUp = [](int modifiers) {
    return [modifiers](Gestures& g) {
      g.press(knobAt(), modifiers);
      g.moveTo(knobAt() + kUp10, modifiers);
      g.release(knobAt() + kUp10, modifiers);
    };
  };
  auto wheelBy = [](float steps, int modifiers) {
    return [=](Gestures& g) {
      g.wheel(knobAt(), steps, modifiers);
      g.later();
    };
  };
  openEditor();
  auto* knob = static_cast<CKnob*>(editor->controlFor(kOutput));
  // The circular mode's values: where the pointer points.
  const float pointed = knob->valueFromPoint(knobAt(), start), pointedUp = knob->valueFromPoint(knobAt() + kUp10, start);
  const Row rows[] = {
      {"press, circular", kCircularMode, [](Gestures& g) { g.click(knobAt()); }, {begin(16), set(16, pointed), end(16)}},
      {"press, relative", kRelativeCircularMode, [](Gestures& g) { g.click(knobAt()); }, {begin(16), end(16)}},
      {"press, linear", kLinearMode, [](Gestures& g) { g.click(knobAt()); }, {begin(16), end(16)}},
      {"10 px up, circular", kCircularMode, dragUp(0), {begin(16), set(16, pointedUp), end(16)}},
      {"10 px up, relative", kRelativeCircularMode, dragUp(0), {begin(16), set(16, relative10), end(16)}},
      {"10 px up, linear", kLinearMode, dragUp(0), {begin(16), set(16, float(start + 0.05)), end(16)}},
      {"10 px up, linear, Shift", kLinearMode, dragUp(window::kShift), {begin(16), set(16, float(start + 10.0 / 200 * 0.1)), end(16)}},
      {"wheel up", kLinearMode, wheelBy(1, 0), {begin(16), set(16, start + 0.01f), end(16)}},
      {"wheel down", kCircularMode, wheelBy(-1, 0), {begin(16), set(16, start - 0.01f), end(16)}},
      {"wheel up, Shift", kRelativeCircularMode, wheelBy(1, window::kShift), {begin(16), set(16, start + 0.001f), end(16)}},
      {"wheel down, Shift", kLinearMode, wheelBy(-1, window::kShift), {begin(16), set(16, start - 0.001f), end(16)}},
      {"double-click, linear", kLinearMode, [](Gestures& g) { g.click(knobAt()), g.click(knobAt()); },
       {begin(16), end(16), begin(16), set(16, init), end(16)}},
      {"Ctrl + click", kRelativeCircularMode, [](Gestures& g) { g.click(knobAt(), window::kControl); },
       {begin(16), set(16, init), end(16)}},
      {"Alt + click", kLinearMode, [](Gestures& g) { g.click(knobAt(), window::kAlt); }, {begin(16), set(16, 0.5f), end(16)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    later();
    editor->setKnobMode(row.mode);
    fx->setParameter(kOutput, start);
    Host::heard.clear();
    row.gesture(*this);
    const std::vector<Request>& expected = row.heard;
    EXPECT_EQ(Host::heard, expected);
    EXPECT_EQ(fx->getParameter(kOutput), expected.size() > 2 ? expected[expected.size() - 2].value : start);
  }
}

TEST_F(Gestures, SliderGestures) {
  const float start = 0.3f, init = kParameterTable[kThresh].initDefault;
  openEditor();
  CControl* slider = editor->controlFor(kThresh);
  const CPoint handle = sliderHandleAt(slider, start);
  const double travel = kSliderMaxPos - kSliderMinPos;
  struct Row {
    const char* what;
    std::function<void(Gestures&)> gesture;
    std::vector<Request> heard;
  };
  const Row rows[] = {
      {"press on the handle", [&](Gestures& g) { g.click(handle); }, {begin(0), end(0)}},
      {"10 px up",
       [&](Gestures& g) { g.press(handle), g.moveTo(handle + kUp10), g.release(handle + kUp10); },
       {begin(0), set(0, float(start + 10 / travel)), end(0)}},
      {"10 px up, Shift",
       [&](Gestures& g) {
         g.press(handle, window::kShift), g.moveTo(handle + kUp10, window::kShift);
         g.release(handle + kUp10, window::kShift);
       },
       {begin(0), set(0, float(start + 10 / travel * 0.1)), end(0)}},
      {"wheel up", [&](Gestures& g) { g.wheel(handle, 1), g.later(); }, {begin(0), set(0, start + 0.01f), end(0)}},
      {"wheel down", [&](Gestures& g) { g.wheel(handle, -1), g.later(); }, {begin(0), set(0, start - 0.01f), end(0)}},
      {"wheel up, Shift", [&](Gestures& g) { g.wheel(handle, 1, window::kShift), g.later(); },
       {begin(0), set(0, start + 0.001f), end(0)}},
      {"wheel down, Shift", [&](Gestures& g) { g.wheel(handle, -1, window::kShift), g.later(); },
       {begin(0), set(0, start - 0.001f), end(0)}},
      {"double-click", [&](Gestures& g) { g.click(handle), g.click(handle); },
       {begin(0), end(0), begin(0), set(0, init), end(0)}},
      {"Ctrl + click", [&](Gestures& g) { g.click(handle, window::kControl); }, {begin(0), set(0, init), end(0)}},
      {"Alt + click", [&](Gestures& g) { g.click(handle, window::kAlt); }, {begin(0), set(0, 0.0f), end(0)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    later();
    fx->setParameter(kThresh, start);
    Host::heard.clear();
    row.gesture(*this);
    EXPECT_EQ(Host::heard, row.heard);
  }
  // A press beside the handle jumps it there, inside the drag's edit.
  later();
  fx->setParameter(kThresh, start);
  Host::heard.clear();
  click(sliderHandleAt(slider, 0.8f));
  ASSERT_EQ(Host::heard.size(), 3u);
  EXPECT_EQ(Host::heard[0], begin(0));
  EXPECT_NEAR(Host::heard[1].value, 0.8f, 0.01f);
  EXPECT_EQ(Host::heard[2], end(0));
}

TEST_F(Gestures, WheelStepsCloserThanTheGapAreOneGesture) {
  openEditor();
  fx->setParameter(kOutput, 0.5f);
  Host::heard.clear();
  const CPoint at = centreOf("outputKnob");
  wheel(at, 1);
  now += milliseconds(200);
  idle();
  wheel(at, 1);
  now += milliseconds(299);
  idle();
  wheel(at, -0.5f);  // a finer wheel's half notch
  const float v1 = 0.5f + 0.01f, v2 = v1 + 0.01f, v3 = v2 + -0.5f * 0.01f, v4 = v3 + 0.01f;
  EXPECT_EQ(Host::heard, (std::vector<Request>{begin(16), set(16, v1), set(16, v2), set(16, v3)}));
  now += milliseconds(300);
  idle();
  EXPECT_EQ(Host::heard.back(), end(16));
  // A step after the gap begins a new gesture; one on another control ends the burst first.
  Host::heard.clear();
  wheel(at, 1);
  wheel(centreOf("qKnob"), 1);
  later();
  const float q = fx->getParameter(kQ);
  EXPECT_EQ(Host::heard, (std::vector<Request>{begin(16), set(16, v4), end(16), begin(11), set(11, q),
                                               end(11)}));
  // At the end of the range nothing is sent, and a value above it (as a preset may set) is
  // not pulled down by a step up.
  Host::heard.clear();
  fx->setParameter(kOutput, 1.0f);
  wheel(at, 1);
  fx->setParameter(kDrive, 1.16f);
  wheel(centreOf("driveKnob"), 1);
  later();
  EXPECT_TRUE(Host::heard.empty());
  EXPECT_EQ(fx->getParameter(kDrive), 1.16f);
  // A button takes no wheel.
  wheel(centreOf("processHissButton"), 1);
  later();
  EXPECT_TRUE(Host::heard.empty());
}

TEST_F(Gestures, ButtonClickIsBeginSetEnd) {
  openEditor();
  click(centreOf("processHissButton"));
  EXPECT_EQ(Host::heard, (std::vector<Request>{begin(kProcessHiss), set(kProcessHiss, 0.0f), end(kProcessHiss)}));
}

TEST_F(Gestures, ClosingTheEditorEndsWhatIsGoing) {
  // A drag cut off by effEditClose, by effClose with the window open, and a wheel burst.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    openEditor();
    const CPoint at = centreOf("outputKnob") + CPoint(10, 0);
    if (way == 2) {
      wheel(at, 1);
    } else {
      press(at);
      moveTo(at + kUp10);
    }
    ASSERT_FALSE(Host::heard.empty());
    EXPECT_EQ(Host::heard.front(), begin(16));
    if (way == 1) {
      fx->dispatcher(effClose, 0, 0, nullptr, 0);
      delete fx;
      fx = nullptr;
    } else {
      fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
    }
    EXPECT_EQ(Host::heard.back(), end(16));
    EXPECT_EQ(std::count(Host::heard.begin(), Host::heard.end(), end(16)), 1);
    if (fx) {
      fx->dispatcher(effEditIdle, 0, 0, nullptr, 0);
      fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);  // a fresh window ends nothing twice
      fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
      EXPECT_EQ(std::count(Host::heard.begin(), Host::heard.end(), end(16)), 1);
      fx->dispatcher(effClose, 0, 0, nullptr, 0);
      delete fx;
      fx = nullptr;
    }
  }
}

// The knob mode: effSetEditKnobMode, then the host's answer when it asks for a relative mode,
// then the user's file, then circular.
TEST_F(Gestures, KnobModeFromHostAndSettings) {
  struct Row {
    const char* file;  // null: no file
    VstIntPtr hostAnswer;
    int hostSets;  // effSetEditKnobMode before open, -1 none
    CKnobMode mode;
  } rows[] = {
      {nullptr, 0, -1, kCircularMode},
      {nullptr, 2, -1, kLinearMode},
      {nullptr, 1, -1, kRelativeCircularMode},
      {"knob-mode = linear\n", 0, -1, kLinearMode},
      {"# mine\n  knob-mode=relative   # as I like it\n", 0, -1, kRelativeCircularMode},
      {"knob-mode = linear\n", 1, -1, kRelativeCircularMode},
      {"knob-mode = relative\n", 0, 2, kLinearMode},
      {"knob-mode = linear\n", 2, 0, kCircularMode},
      {"knob-mode = sideways\n", 0, -1, kCircularMode},
      {"\x01\xff\xfe garbage = = =\n\n", 0, -1, kCircularMode},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file ? row.file : "no file");
    if (row.file) config.write(row.file);
    Host::knobMode = row.hostAnswer;
    openEditor(row.hostSets);
    EXPECT_EQ(knobMode(), row.mode);
    fx->dispatcher(effClose, 0, 0, nullptr, 0);
    delete fx;
    fx = nullptr;
    std::remove(config.file().c_str());
  }
  // effSetEditKnobMode while open sets the knobs at once; a mode outside 0..2 is refused.
  openEditor();
  EXPECT_EQ(fx->dispatcher(effSetEditKnobMode, 0, 2, nullptr, 0), 1);
  EXPECT_EQ(knobMode(), kLinearMode);
  EXPECT_EQ(fx->dispatcher(effSetEditKnobMode, 0, 7, nullptr, 0), 0);
  EXPECT_EQ(knobMode(), kLinearMode);
}

// On the mono path the Enhancer's switch plays off whatever its stored value: a click sends
// the host nothing (what the host stores stays what the effect keeps), and the button shows
// it is locked.
TEST_F(Gestures, EnhancerSwitchLockedByMonoSendsNothingAndIsDimmed) {
  Host::secondInput = false;
  openEditor();
  const CRect r = findPlacement("processEnhButton")->rect;
  auto pixels = [&] {
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(frame->getPixels()[y * frame->width() + x]);
    return out;
  };
  const std::vector<uint32_t> before = pixels();
  std::vector<float> l(64, 0.1f), o(128);
  float* in[2] = {l.data(), l.data()};
  float* out[2] = {o.data(), o.data() + 64};
  fx->processReplacing(in, out, 64);
  idle();
  const std::vector<uint32_t> locked = pixels();
  ASSERT_NE(locked, before);
  // Dimmed: every pixel of the unlit picture darker or as dark, and not the same picture.
  CBitmap* picture = editor->bitmapFor(kProcessEnhBitmap);
  EXPECT_NE(locked, std::vector<uint32_t>(picture->getPixels(), picture->getPixels() + locked.size()));
  for (size_t i = 0; i < locked.size(); ++i) {
    const uint32_t plain = picture->getPixels()[i];
    for (int shift : {0, 8, 16}) EXPECT_LE((locked[i] >> shift) & 255, (plain >> shift) & 255) << i;
  }
  click(centreOf("processEnhButton"));
  later();
  EXPECT_TRUE(Host::heard.empty());
  EXPECT_EQ(fx->getParameter(kProcessEnh), 1.0f);
  EXPECT_EQ(editor->controlFor(kProcessEnh)->getValue(), 0.0f);
  EXPECT_EQ(pixels(), locked);
}
