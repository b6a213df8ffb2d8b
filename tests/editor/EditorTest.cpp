// The editor window on the effect object: every control and readout after open and after
// changes, the engine's lamps and buttons, and the user's changes reaching the host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parameters.h"
#include "toolkit/CVerticalSlider.h"
#include "editor/TrebleEditor.h"
#include "shell/TrebleEnhancerEdit.h"

namespace {

// The callback is a plain function pointer without a context argument, so its answers and its
// record are static and shared by all tests in the process. OpenEditor sets or clears them for
// each test, except block, which stays at 512.
struct Host {
  static VstIntPtr latency, block;
  static bool secondInput;
  static std::vector<std::pair<VstInt32, float>> automated;
  static VstIntPtr VSTCALLBACK callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                                        float opt) {
    switch (opcode) {
      case audioMasterVersion: return 2400;
      case audioMasterGetOutputLatency: return latency;
      // The host calls back into the effect before it answers, so the effect must cope with
      // effSetBlockSize arriving in the middle of its own request.
      case audioMasterGetBlockSize:
        e->dispatcher(e, effSetBlockSize, 0, block, nullptr, 0);
        return block;
      // The VST 2 answer is inverted: 0 means the pin is connected, 1 that it is not.
      case audioMasterPinConnected: return secondInput ? 0 : 1;
      // The change is only recorded and never sent back as setParameter. When a test then finds
      // the new value in the effect, the effect stored it by itself.
      case audioMasterAutomate: automated.push_back({index, opt}); return 0;
      default: return 0;
    }
  }
};
VstIntPtr Host::latency = 0, Host::block = 512;
bool Host::secondInput = true;
std::vector<std::pair<VstInt32, float>> Host::automated;

struct OpenEditor {
  // The host's answers must be set before the effect is constructed, since it gets the callback
  // there and may ask at once. The closing renderAll gives the pixel comparisons a complete first
  // picture.
  explicit OpenEditor(VstIntPtr latency = 0, bool secondInput = true) {
    Host::latency = latency;
    Host::secondInput = secondInput;
    Host::automated.clear();
    fx = new TrebleEnhancerEdit(Host::callback);
    editor = fx->getTrebleEditor();
    fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);
    frame = editor->getFrame();
    frame->renderAll();
  }
  // effClose needs a living object, so it comes before the delete. No effEditClose is sent first,
  // so closing with the window still open is exercised too.
  ~OpenEditor() { fx->dispatcher(effClose, 0, 0, nullptr, 0), delete fx; }

  // Reads the text the view holds, which can be newer than what is painted: painting waits for
  // idle().
  std::string readout(VstInt32 index) {
    char text[256] = "";
    editor->readoutFor(index)->getText(text);
    return text;
  }
  // Sends one constant level per channel through a single processReplacing call. Both outputs
  // share one vector, the right channel starting at element frames. The lamp tests count these
  // calls as blocks, whatever their length.
  void block(float left, float right, int frames = 64) {
    std::vector<float> l(frames, left), r(frames, right), o(2 * frames);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {o.data(), o.data() + frames};
    fx->processReplacing(in, out, frames);
  }
  void idle() { fx->dispatcher(effEditIdle, 0, 0, nullptr, 0); }
  // Pixels of a rectangle of the frame.
  std::vector<uint32_t> pixels(const CRect& r) {
    // Right and bottom are exclusive. The result is a flat list of rows, so it equals a
    // bitmapPixels result only if width and height agree as well as the colours.
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(frame->getPixels()[y * frame->width() + x]);
    return out;
  }
  // Pixels of a rectangle of a bitmap.
  static std::vector<uint32_t> bitmapPixels(CBitmap* b, int top, int h) {
    std::vector<uint32_t> out;
    // top selects one of the pictures stacked in the bitmap: with a height of 16, top 0 is the
    // first and top 16 the second.
    for (int y = top; y < top + h; ++y)
      for (int x = 0; x < b->getWidth(); ++x) out.push_back(b->getPixels()[y * b->getWidth() + x]);
    return out;
  }

  TrebleEnhancerEdit* fx;
  TrebleEditor* editor;
  // Belongs to the first window only. Tests that close and reopen must ask the editor for the new
  // frame, as getFrame() is null after a close.
  CFrame* frame;
};

}  // namespace

TEST(Editor, OpenBuildsSixtyViewsWithTheCurrentValues) {
  for (int program : {0, 6}) {
    OpenEditor e;
    e.fx->setProgram(program);
    // The window was already open when the program changed. Reopening makes the views take their
    // values while being built, rather than from updates sent to existing views.
    e.fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
    e.fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);
    ASSERT_NE(e.editor->getFrame(), nullptr);
    EXPECT_EQ(e.editor->getFrame()->getNbViews(), 60);
    EXPECT_EQ(e.fx->editorOpen, 1);
    for (VstInt32 i = 0; i < kNumParams; ++i) {
      ASSERT_NE(e.editor->controlFor(i), nullptr) << i;
      EXPECT_EQ(e.editor->controlFor(i)->getValue(), e.fx->getParameter(i)) << i;
      // The tag is the parameter index by which a view's change is reported, so a wrong tag would
      // move another parameter.
      EXPECT_EQ(e.editor->controlFor(i)->getTag(), i);
    }
  }
}

TEST(Editor, ReadoutTextsForTheFirstProgram) {
  OpenEditor e;
  const struct {
    VstInt32 index;
    const char* text;
  } rows[] = {
      {kThresh, "-48.1dB"},   {kMinFreq, "2739Hz"},      {kSpeed, "50%"},       {kNoiseAtten, "-9.5dB"},
      {kSlope, "6.00dB/oct"}, {kTranDamp, "16%"},        {kBoost, "1.414213"},  {kEnhSlope, "3.00dB/oct"},
      {kEnhanceS, "50%"},     {kQ, "0.677927"},          {kDrive, "90%"},       {kFirstOut, "100%"},
      {kOutput, "0.2dB"},     {kFreq, "5657Hz"},
  };
  for (const auto& r : rows) EXPECT_EQ(e.readout(r.index), r.text) << r.index;
  char label[256] = "";
  // Label 16 carries the text that labelStringConvert gives for 16.
  e.editor->labelFor(16)->getText(label);
  EXPECT_STREQ(label, "over enhanced");
}

TEST(Editor, DriveReadoutShowsTheCurveAtOpenAndTheValueAfterwards) {
  OpenEditor e;
  e.fx->setParameter(kDrive, 0.5f);
  e.fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
  e.fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);
  EXPECT_EQ(e.readout(kDrive), "84%");
  // The same 0.5 is set again, so only the path differs: a readout built at open shows 84%, one
  // updated by setParameter shows 50%.
  e.fx->setParameter(kDrive, 0.5f);
  EXPECT_EQ(e.readout(kDrive), "50%");
}

TEST(Editor, StereoMonoButtonShowsTheRingBeforeTheFirstBlock) {
  OpenEditor e;
  // -1 stands for "not known yet". The first processed block settles it as 0 for stereo or 1 for
  // mono.
  EXPECT_EQ(e.editor->controlFor(kStereoMono)->getValue(), -1.0f);
  const CRect r = findPlacement("stereoMonoButton")->rect;
  EXPECT_EQ(e.pixels(r), OpenEditor::bitmapPixels(e.editor->bitmapFor(kStereoMonoBitmap), 16, 16));
  e.block(0.1f, 0.2f);
  EXPECT_EQ(e.editor->controlFor(kStereoMono)->getValue(), 0.0f);
  // The block changed the view's value but not the picture, so the pixels can be compared only
  // after an idle pass.
  e.idle();
  EXPECT_EQ(e.pixels(r), OpenEditor::bitmapPixels(e.editor->bitmapFor(kStereoMonoBitmap), 0, 16));
}

TEST(Editor, PeakLampFollowsTheIndicatorDelay) {
  OpenEditor e(4096);  // 4096 / 512 * 100 / 130: six blocks
  // Only the output stage: the block's own samples clip, and only those.
  for (VstInt32 i : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) e.fx->setParameter(i, 0.0f);
  e.fx->setParameter(kSaturation, 0.0f);
  // With the output at full, a constant 0.9 clips while 0.01 stays far below, so the clipping can
  // come only from the loud block.
  e.fx->setParameter(kOutput, 1.0f);
  e.block(0.9f, 0.9f);
  // The loud block counts as block 0. Its peak must light the lamp six calls later and for that
  // one call only, so blocks 1 to 5 and block 7 expect 0.
  for (int b = 1; b <= 7; ++b) {
    e.block(0.01f, 0.01f);
    EXPECT_EQ(e.editor->lampFor(IndicatorSink::kPeakOverLamp)->getValue(), b == 6 ? 1.0f : 0.0f) << "block " << b;
  }
  e.fx->setParameter(kOutput, 1.0f);
  // The last of these seven calls comes six after the first, so the lamp now shows the first loud
  // block, with six more peaks still waiting in the delay.
  for (int b = 0; b < 7; ++b) e.block(0.9f, 0.9f);
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kPeakOverLamp)->getValue(), 1.0f);
  e.fx->suspend();
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kPeakOverLamp)->getValue(), 0.0f);
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kOverEnhancedLamp)->getValue(), 0.0f);
  // Had suspend only switched the lamps off, a waiting peak would light this one again during the
  // silent block.
  e.block(0.0f, 0.0f);
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kPeakOverLamp)->getValue(), 0.0f) << "histories were cleared";

  // The lit picture shows at the next idle pass.
  const CRect lamp = findPlacement("peakOverLamp")->rect;
  // Sets the view directly, without the engine, so that only the painting of the lit picture is
  // tested.
  e.editor->lampFor(IndicatorSink::kPeakOverLamp)->setValue(1.0f);
  e.idle();
  EXPECT_EQ(e.pixels(lamp), OpenEditor::bitmapPixels(e.editor->bitmapFor(kPeakOverLampBitmap), 16, 16));
}

TEST(Editor, OverEnhancedLampOnOppositeChannels) {
  OpenEditor e;
  e.fx->setParameter(kProcessHiss, 0.0f);
  e.fx->setParameter(kEnhanceS, 0.5f);
  // 0.3 against -0.3 is pure side signal: the sum of the channels is zero. The equal channels
  // further down have no side signal at all, which must put the lamp out again.
  for (int b = 0; b < 3; ++b) e.block(0.3f, -0.3f);
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kOverEnhancedLamp)->getValue(), 1.0f);
  for (int b = 0; b < 3; ++b) e.block(0.3f, 0.3f);
  EXPECT_EQ(e.editor->lampFor(IndicatorSink::kOverEnhancedLamp)->getValue(), 0.0f);
}

TEST(Editor, MonoShowsTheEnhancerOffAndRefusesIt) {
  OpenEditor e(0, false);
  // The unconnected second input shows on the buttons only once a block has been processed.
  e.block(0.1f, 0.1f);
  EXPECT_EQ(e.editor->controlFor(kStereoMono)->getValue(), 1.0f);
  EXPECT_EQ(e.editor->controlFor(kProcessEnh)->getValue(), 0.0f);
  EXPECT_EQ(e.editor->controlFor(kProcess)->getValue(), 1.0f);
  // A click on the Enhancer button is not taken: the host hears of no change, the stored value
  // stays, and the button stays off.
  e.frame->injectMouse({window::MouseEvent::Down, 300, 240, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 300, 240, window::kLeftButton, 0});
  EXPECT_TRUE(Host::automated.empty());
  // The view and the parameter differ on purpose here: the button shows 0 for mono while the
  // stored value stays 1, so the user's setting is not lost.
  EXPECT_EQ(e.fx->getParameter(kProcessEnh), 1.0f);
  EXPECT_EQ(e.editor->controlFor(kProcessEnh)->getValue(), 0.0f);
  // A further block must not copy the stored 1 back into the button.
  e.block(0.1f, 0.1f);
  EXPECT_EQ(e.editor->controlFor(kProcessEnh)->getValue(), 0.0f);
}

TEST(Editor, UserChangesReachTheHostAndTheReadoutFollowsAtIdle) {
  OpenEditor e;
  // A button click.
  e.frame->injectMouse({window::MouseEvent::Down, 90, 240, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 90, 240, window::kLeftButton, 0});
  // Press and release together make one change, so the host must hear of it exactly once.
  ASSERT_EQ(Host::automated.size(), 1u);
  EXPECT_EQ(Host::automated[0], std::make_pair((VstInt32)kProcessHiss, 0.0f));
  EXPECT_EQ(e.fx->getParameter(kProcessHiss), 0.0f);

  // Alt + click on the Slope knob loads its default, 0.5: 6.00dB/oct after the next idle.
  e.fx->setParameter(kSlope, 0.9f);
  // Clears the dirty mark left by setting 0.9, so that the mark checked below can come only from
  // the click.
  e.idle();
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, 187, 127, window::kLeftButton, window::kAlt});
  e.frame->injectMouse({window::MouseEvent::Up, 187, 127, window::kLeftButton, window::kAlt});
  ASSERT_FALSE(Host::automated.empty());
  // Only the last report counts, as a gesture may send several.
  EXPECT_EQ(Host::automated.back(), std::make_pair((VstInt32)kSlope, 0.5f));
  EXPECT_EQ(e.readout(kSlope), "6.00dB/oct");
  // The readout's text has already changed, but its picture waits for the idle pass, which then
  // clears the mark.
  EXPECT_TRUE(e.editor->readoutFor(kSlope)->isDirty());
  e.idle();
  EXPECT_FALSE(e.editor->readoutFor(kSlope)->isDirty());

  // Alt + click on a slider loads 0.
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, 42, 120, window::kLeftButton, window::kAlt});
  e.frame->injectMouse({window::MouseEvent::Up, 42, 120, window::kLeftButton, window::kAlt});
  ASSERT_FALSE(Host::automated.empty());
  EXPECT_EQ(Host::automated.back(), std::make_pair((VstInt32)kThresh, 0.0f));

  // Dragging the Transients slider's handle up raises the value; Shift drags a tenth as far.
  e.fx->setParameter(kTransients, 0.5f);
  // Asks the slider where its handle sits at 0.5, so that the press lands on the middle of the
  // handle and starts a drag.
  const CRect handle = static_cast<CVerticalSlider*>(e.editor->controlFor(kTransients))->handleRect(0.5f);
  const int hx = (handle.left + handle.right) / 2, hy = (handle.top + handle.bottom) / 2;
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, hx, hy, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Move, hx, hy - 39, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, hx, hy - 39, window::kLeftButton, 0});
  ASSERT_FALSE(Host::automated.empty());
  EXPECT_EQ(Host::automated.back().first, kTransients);
  // 39 pixels up add about 0.25, so the whole range takes about 156 pixels of travel.
  EXPECT_NEAR(Host::automated.back().second, 0.75f, 0.01f);
  // Back to 0.5, so that hx and hy lie on the handle again for the second drag.
  e.fx->setParameter(kTransients, 0.5f);
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, hx, hy, window::kLeftButton, window::kShift});
  e.frame->injectMouse({window::MouseEvent::Move, hx, hy - 39, window::kLeftButton, window::kShift});
  e.frame->injectMouse({window::MouseEvent::Up, hx, hy - 39, window::kLeftButton, window::kShift});
  ASSERT_FALSE(Host::automated.empty());
  // A tenth of the earlier 0.25 is 0.025, hence 0.525. The tolerance is narrow enough to tell this
  // from both no movement and a full one.
  EXPECT_NEAR(Host::automated.back().second, 0.525f, 0.005f);

  // Dragging the Output knob's pointer to twelve o'clock gives 0.5.
  e.fx->setParameter(kOutput, 0.1f);
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, 561, 192, window::kLeftButton, 0});
  // Only y changes, and it grows downwards, so the pointer moves 22 pixels straight up.
  e.frame->injectMouse({window::MouseEvent::Move, 561, 170, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 561, 170, window::kLeftButton, 0});
  ASSERT_FALSE(Host::automated.empty());
  EXPECT_EQ(Host::automated.back().first, kOutput);
  EXPECT_NEAR(Host::automated.back().second, 0.5f, 0.02f);
}

TEST(Editor, AboutBoxOpensOverEverythingAndClosesAgain) {
  OpenEditor e;
  Host::automated.clear();
  e.frame->injectMouse({window::MouseEvent::Down, 300, 262, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 300, 262, window::kLeftButton, 0});
  EXPECT_EQ(e.editor->aboutBox()->getValue(), 1.0f);
  // The modal view takes the mouse events. The click at (90, 240) below would otherwise switch the
  // Hiss button off, as it does in the test of user changes.
  EXPECT_EQ(e.frame->getModalView(), e.editor->aboutBox());
  // Clicks outside the panel, also on a control, change nothing.
  e.frame->injectMouse({window::MouseEvent::Down, 90, 240, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 90, 240, window::kLeftButton, 0});
  EXPECT_TRUE(Host::automated.empty());
  EXPECT_EQ(e.fx->getParameter(kProcessHiss), 1.0f);
  // A change while open is not drawn over the panel.
  e.fx->setParameter(kEnhanceS, 1.0f);
  // An idle pass normally paints changed views. With the panel up, the new kEnhanceS value must
  // wait until the panel closes.
  e.idle();
  e.frame->injectMouse({window::MouseEvent::Down, 300, 150, window::kLeftButton, 0});
  e.frame->injectMouse({window::MouseEvent::Up, 300, 150, window::kLeftButton, 0});
  EXPECT_EQ(e.editor->aboutBox()->getValue(), 0.0f);
  EXPECT_EQ(e.frame->getModalView(), nullptr);
  EXPECT_TRUE(Host::automated.empty()) << "tag 24 is not a parameter";
  // Closing repainted every view with its current value: a fresh paint changes nothing.
  const CRect whole(0, 0, 622, 272);
  // Taken without an idle pass in between, so the close itself must have painted the change made
  // under the panel. A view it missed would differ after renderAll.
  const std::vector<uint32_t> afterClose = e.pixels(whole);
  e.frame->renderAll();
  EXPECT_EQ(afterClose, e.pixels(whole));
}

TEST(Editor, OpenCloseCyclesAndBadOrders) {
  OpenEditor e;
  ERect* rect = nullptr;
  // The effect hands back a pointer to its own rectangle, so the caller frees nothing.
  EXPECT_EQ(e.fx->dispatcher(effEditGetRect, 0, 0, &rect, 0), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 622);
  EXPECT_EQ(rect->bottom - rect->top, 272);
  for (int i = 0; i < 5; ++i) {
    // In the first pass the window is still open from the constructor, so this open comes on top
    // of another. In later passes it follows the two closes of the pass before.
    e.fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);  // twice without a close
    e.fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
    // A close with no window open must change nothing: the flag stays 0 and is not counted below
    // it.
    e.fx->dispatcher(effEditClose, 0, 0, nullptr, 0);
    EXPECT_EQ(e.fx->editorOpen, 0);
    EXPECT_EQ(e.editor->getFrame(), nullptr);
    EXPECT_EQ(e.editor->bitmapFor(kSliderHandleBitmap), nullptr);
    // The background bitmap outlives the window, while the slider handle's bitmap goes with the
    // views.
    EXPECT_NE(e.editor->bitmapFor(kBackgroundBitmap), nullptr);
    // The views are gone, so neither a processed block nor a parameter change may reach for a
    // lamp, control or readout.
    e.block(0.5f, 0.5f);  // the engine writes nothing now
    e.fx->setParameter(kThresh, 0.3f);
  }
  e.fx->dispatcher(effEditOpen, 0, 0, nullptr, 0);
  // The 0.3 was set with no view to show it, so the new slider must fetch it from the effect when
  // it is built.
  EXPECT_EQ(e.editor->controlFor(kThresh)->getValue(), 0.3f) << "changes while closed show at the next open";
}
