// Editor window: the views from the layout table, the parameter route into the controls, and
// the close hand-over.
#include "editor/TrebleEditor.h"

#include <cmath>
#include <thread>

#include "toolkit/CKnob.h"
#include "toolkit/COnOffButton.h"
#include "toolkit/CVerticalSlider.h"
#include "editor/ResourceBitmaps.h"

namespace {

int bitmapSlot(int id) {
  for (int i = 0; i < kNumBitmaps; ++i)
    if (kEditorBitmaps[i].id == id) return i;
  return -1;
}

CParamDisplay::StringConvert converterFor(Readout readout) {
  switch (readout) {
    case Readout::Decibel: return dbStringConvert;
    case Readout::Hertz: return hzStringConvert;
    case Readout::Number: return floatStringConvert;
    case Readout::Percent: return percentStringConvert;
    case Readout::Slope: return slopeStringConvert;
    case Readout::None: break;
  }
  return nullptr;
}

// A switch's button: lit exactly when the engine takes its value as on (the parameter's tag
// names the rule), so a value such as 0.99 shows, and clicks, as off. While the effect
// refuses the switch's changes, the button is dimmed and a click does nothing: the host is
// told no change that the effect would not make.
class SwitchButton : public COnOffButton {
 public:
  SwitchButton(const CRect& rect, CControlListener* owner, long tag_, CBitmap* picture, EditorHost& effect)
      : COnOffButton(rect, owner, tag_, picture), host(effect) {}
  bool isOn() const override { return switchState((int32_t)getTag(), getValue()) != 0; }

  void draw(CDrawContext* context) override {
    drawnLocked = locked();
    COnOffButton::draw(context);
    if (!drawnLocked) return;
    const CColor fill = context->getFillColor();
    context->setFillColor(kDimColour);
    context->fillRect(size, kDimAlpha);
    context->setFillColor(fill);
  }
  bool isDirty() const override { return COnOffButton::isDirty() || locked() != drawnLocked; }
  void mouse(CDrawContext* context, CPoint& where, long buttons) override {
    if (!locked()) COnOffButton::mouse(context, where, buttons);
  }

 private:
  bool locked() const { return host.isLocked((int32_t)getTag()); }
  // Black over the picture at this opacity: the unlit picture at a little over half its light.
  static constexpr CColor kDimColour = {0, 0, 0};
  static constexpr int kDimAlpha = 110;
  EditorHost& host;
  bool drawnLocked = false;
};

}  // namespace

// Entered by every thread but the window's before it touches a view. While the window is
// closing (or closed) the scope is empty and the caller skips its writes.
class TrebleEditor::WriterScope {
 public:
  explicit WriterScope(TrebleEditor& e) : editor(e) {
    editor.activeWriters.fetch_add(1, std::memory_order_seq_cst);
    alive = editor.viewsAlive.load(std::memory_order_seq_cst);
  }
  ~WriterScope() { editor.activeWriters.fetch_sub(1, std::memory_order_release); }
  bool viewsAlive() const { return alive; }

 private:
  TrebleEditor& editor;
  bool alive;
};

TrebleEditor::TrebleEditor(EditorHost& effect) : host(effect) {
  installResourceBitmaps();
  bitmaps[bitmapSlot(kBackgroundBitmap)] = new CBitmap(kBackgroundBitmap);
}

TrebleEditor::~TrebleEditor() {
  if (frame) close();
  for (CBitmap*& b : bitmaps)
    if (b) b->forget(), b = nullptr;
}

int TrebleEditor::width() const {
  return frame ? frame->pixelWidth() : bitmapFor(kBackgroundBitmap)->getWidth() * scale();
}
int TrebleEditor::height() const {
  return frame ? frame->pixelHeight() : bitmapFor(kBackgroundBitmap)->getHeight() * scale();
}

int TrebleEditor::scale() const {
  if (hostScale) return hostScale;
  if (!displayScale) displayScale = CFrame::displayScale(nullptr);
  return displayScale;
}

bool TrebleEditor::setHostScale(float factor) {
  if (!(factor > 0.0f) || !std::isfinite(factor)) return false;
  hostScale = factor < 1.5f ? 1 : 2;
  return true;
}

CBitmap* TrebleEditor::bitmapFor(int id) const {
  const int slot = bitmapSlot(id);
  return slot < 0 ? nullptr : bitmaps[slot];
}

bool TrebleEditor::open(void* parentWindow) {
  if (frame) close();  // a second open without a close rebuilds the window
  for (int i = 0; i < kNumBitmaps; ++i)
    if (!bitmaps[i]) bitmaps[i] = new CBitmap(kEditorBitmaps[i].id);

  CBitmap* background = bitmapFor(kBackgroundBitmap);
  if (!hostScale) displayScale = CFrame::displayScale(parentWindow);
  frame = new CFrame(CRect(0, 0, background->getWidth(), background->getHeight()), parentWindow, this, scale());
  frame->setBackground(background);
  buildViews();

  viewsAlive.store(true, std::memory_order_seq_cst);
  host.editorOpened(true);
  // A change that arrived while the views were being built was skipped: show every value now.
  syncAll();
  return true;
}

void TrebleEditor::setKnobMode(CKnobMode mode) {
  knobMode = mode;
  for (int32_t i = 0; i < kNumParams; ++i)
    if (kParameterTable[i].control == ControlKind::Knob && controls[i]) static_cast<CKnob*>(controls[i])->setMode(mode);
}

void TrebleEditor::close() {
  // A drag or wheel burst still going ends for the host before anything else goes.
  if (frame) frame->endEdits();
  host.editorOpened(false);
  viewsAlive.store(false, std::memory_order_seq_cst);
  // Writers that saw the views alive finish their few stores; new ones skip.
  while (activeWriters.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  delete frame;
  frame = nullptr;
  clearViews();
  for (int i = 0; i < kNumBitmaps; ++i)
    if (bitmaps[i] && kEditorBitmaps[i].id != kBackgroundBitmap) bitmaps[i]->forget(), bitmaps[i] = nullptr;
}

void TrebleEditor::clearViews() {
  for (auto& c : controls) c = nullptr;
  for (auto& r : readouts) r = nullptr;
  for (auto& l : labels) l = nullptr;
  for (auto& l : lamps) l = nullptr;
  aboutView = nullptr;
}

void TrebleEditor::buildViews() {
  for (const ViewPlacement& row : kEditorLayout) addView(row);
}

void TrebleEditor::addView(const ViewPlacement& row) {
  const CRect& r = row.rect;
  CBitmap* picture = bitmapFor(row.bitmap);
  const int32_t tag = row.tag;
  auto text = [&](CParamDisplay* view, float value, CParamDisplay::StringConvert convert) {
    view->setBackOffset(CPoint(r.left, r.top));
    view->setHoriAlign(1);
    view->setFont(kTextFont);
    view->setFontColor(kBlackCColor);
    view->setValue(value);
    view->setStringConvert(convert);
    frame->addView(view);
    return view;
  };
  switch (row.kind) {
    case ViewKind::Label:
      labels[tag] = text(new CParamDisplay(r, bitmapFor(kBackgroundBitmap), 1), (float)tag, labelStringConvert);
      break;
    case ViewKind::Readout: {
      const ParameterInfo& p = kParameterTable[tag];
      const float value = readoutValueOf(tag, p.readoutAtOpen, host.getEngineValue(tag), host.getParameter(tag));
      readouts[tag] = text(new CParamDisplay(r, bitmapFor(kBackgroundBitmap), 1), value, converterFor(p.readout));
      break;
    }
    case ViewKind::Control:
      switch (kParameterTable[tag].control) {
        case ControlKind::Slider: {
          auto* slider = new CVerticalSlider(r, this, tag, kSliderMinPos, kSliderMaxPos, picture,
                                             bitmapFor(kBackgroundBitmap), CPoint(r.left, r.top), kBottom);
          slider->setOffsetHandle(CPoint(0, 0));
          slider->setValue(host.getParameter(tag));
          slider->setDefaultValue(0);
          slider->setResetValue(kParameterTable[tag].initDefault);
          frame->addView(controls[tag] = slider);
          break;
        }
        case ControlKind::Knob: {
          auto* knob = new CKnob(r, this, tag, bitmapFor(kBackgroundBitmap), picture, CPoint(r.left, r.top));
          knob->setValue(host.getParameter(tag));
          knob->setDefaultValue(0.5f);
          knob->setResetValue(kParameterTable[tag].initDefault);
          knob->setMode(knobMode);
          frame->addView(controls[tag] = knob);
          break;
        }
        case ControlKind::Button: {
          auto* button = new SwitchButton(r, this, tag, picture, host);
          button->setValue(host.getParameter(tag));
          frame->addView(controls[tag] = button);
          break;
        }
      }
      break;
    case ViewKind::Lamp: {
      auto* lamp = new CLamp(r, picture);
      lamp->setValue(0);
      frame->addView(lamps[tag] = lamp);
      break;
    }
    case ViewKind::About:
      aboutView = new CAboutView(r, this, tag, picture, kAboutPanel, CPoint(0, 0), kAboutTextOrigin);
      frame->addView(aboutView);
      break;
  }
}

void TrebleEditor::syncAll() {
  WriterScope scope(*this);
  if (!scope.viewsAlive()) return;
  for (int32_t i = 0; i < kNumParams; ++i) {
    if (controls[i]) controls[i]->setValue(host.getParameter(i));
    if (readouts[i])
      readouts[i]->setValue(
          readoutValueOf(i, kParameterTable[i].readoutAtOpen, host.getEngineValue(i), host.getParameter(i)));
  }
  for (int lamp : {IndicatorSink::kOverEnhancedLamp, IndicatorSink::kPeakOverLamp})
    lamps[lamp]->setValue(host.getLampState(lamp));
}

CControl* TrebleEditor::controlFor(int32_t index) const { return isParameterIndex(index) ? controls[index] : nullptr; }

CParamDisplay* TrebleEditor::readoutFor(int32_t index) const {
  return isParameterIndex(index) ? readouts[index] : nullptr;
}

CParamDisplay* TrebleEditor::labelFor(int number) const {
  return number >= 0 && number < kNumLabels ? labels[number] : nullptr;
}

CLamp* TrebleEditor::lampFor(int lamp) const { return lamp == 0 || lamp == 1 ? lamps[lamp] : nullptr; }

void TrebleEditor::setParameter(int32_t index, float) {
  WriterScope scope(*this);
  if (!scope.viewsAlive() || !isParameterIndex(index)) return;
  // The control follows what the effect stored, which may differ from the value sent.
  const float stored = host.getParameter(index);
  if (CControl* control = controls[index]) control->setValue(stored);
  if (CParamDisplay* readout = readouts[index])
    readout->setValue(readoutValueOf(index, kParameterTable[index].readoutOnChange, host.getEngineValue(index), stored));
}

void TrebleEditor::valueChanged(CDrawContext* context, CControl* control) {
  const long tag = control->getTag();
  if (tag < 0 || tag >= kNumParams) return;
  host.automateParameter((int32_t)tag, control->getValue());
  control->update(context);
}

namespace {

// The parameter a dragged view stands for, or -1.
int32_t parameterOf(CView* view) {
  const CControl* control = dynamic_cast<CControl*>(view);
  const long tag = control ? control->getTag() : -1;
  return tag >= 0 && tag < kNumParams ? (int32_t)tag : -1;
}

}  // namespace

void TrebleEditor::gestureBegins(CView* view) {
  if (const int32_t index = parameterOf(view); index >= 0) host.beginGesture(index);
}

void TrebleEditor::gestureEnds(CView* view) {
  if (const int32_t index = parameterOf(view); index >= 0) host.endGesture(index);
}

void TrebleEditor::push(unsigned mask, const float* values) {
  if (!viewsAlive.load(std::memory_order_relaxed)) return;  // the common case costs one load
  WriterScope scope(*this);
  if (!scope.viewsAlive()) return;
  CControl* targets[5] = {lamps[kOverEnhancedLamp], lamps[kPeakOverLamp], controls[kProcess], controls[kProcessEnh],
                          controls[kStereoMono]};
  for (int i = 0; i < 5; ++i)
    if ((mask & (1u << i)) && targets[i]) targets[i]->setValue(values[i]);
}
