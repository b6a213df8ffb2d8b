// Editor window layout, the parameter route into the controls, and the close hand-over.
#include "TrebleEditor.h"

#include <thread>

#include "Parameters.h"
#include "TrebleEnhancer.h"
#include "ResourceBitmaps.h"
#include "ValueConverters.h"

namespace {

CBitmap* loadOnce(CBitmap*& member, int id) {
  if (!member) member = new CBitmap(id);
  return member;
}

void release(CBitmap*& member) {
  if (member) member->forget();
  member = nullptr;
}

// A switch's button: lit exactly when the engine takes its value as on (the parameter's tag
// names the rule), so a value such as 0.99 shows, and clicks, as off.
class SwitchButton : public COnOffButton {
 public:
  using COnOffButton::COnOffButton;
  bool isOn() const override { return switchState((int32_t)getTag(), getValue()) != 0; }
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

TrebleEditor::TrebleEditor(TrebleEnhancer* owner) : AEffGUIEditor(owner), trebleEffect(owner) {
  installResourceBitmaps();
  backgroundBitmap = new CBitmap(128);
  rect.top = 0;
  rect.left = 0;
  rect.bottom = (int16_t)backgroundBitmap->getHeight();
  rect.right = (int16_t)backgroundBitmap->getWidth();
}

TrebleEditor::~TrebleEditor() {
  if (frame) close();
  release(backgroundBitmap);
}

bool TrebleEditor::open(void* ptr) {
  if (frame) close();  // a second open without a close rebuilds the window
  AEffGUIEditor::open(ptr);
  loadOnce(sliderHandleBitmap, 130);
  loadOnce(overEnhancedLampBitmap, 137);
  loadOnce(peakOverLampBitmap, 138);
  loadOnce(processBitmap, 131);
  loadOnce(processHissBitmap, 132);
  loadOnce(processTranBitmap, 133);
  loadOnce(processEnhBitmap, 134);
  loadOnce(processHarmBitmap, 135);
  loadOnce(saturationBitmap, 136);
  loadOnce(knobHandleBitmap, 129);
  loadOnce(aboutBitmap, 199);
  loadOnce(stereoMonoBitmap, 139);

  frame = new CFrame(CRect(0, 0, backgroundBitmap->getWidth(), backgroundBitmap->getHeight()), ptr, this);
  frame->setBackground(backgroundBitmap);
  buildViews();

  viewsAlive.store(true, std::memory_order_seq_cst);
  trebleEffect->editorOpen = 1;
  return true;
}

void TrebleEditor::close() {
  trebleEffect->editorOpen = 0;
  viewsAlive.store(false, std::memory_order_seq_cst);
  // Writers that saw the views alive finish their few stores; new ones skip.
  while (activeWriters.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  delete frame;
  frame = nullptr;
  release(sliderHandleBitmap);
  release(overEnhancedLampBitmap);
  release(peakOverLampBitmap);
  release(processBitmap);
  release(processHissBitmap);
  release(processTranBitmap);
  release(processEnhBitmap);
  release(processHarmBitmap);
  release(saturationBitmap);
  release(stereoMonoBitmap);
  release(knobHandleBitmap);
  release(aboutBitmap);
  AEffGUIEditor::close();
}

void TrebleEditor::buildViews() {
  TrebleEnhancer* fx = trebleEffect;
  auto text = [&](CParamDisplay*& member, CRect r, float value, CParamDisplay::StringConvert convert) {
    member = new CParamDisplay(r, backgroundBitmap, 1);
    member->setBackOffset(CPoint(r.left, r.top));
    member->setHoriAlign(1);
    member->setFont(5);
    member->setFontColor(kBlackCColor);
    member->setValue(value);
    member->setStringConvert(convert);
    frame->addView(member);
  };
  auto label = [&](CParamDisplay*& member, CRect r, int number) { text(member, r, (float)number, labelStringConvert); };
  auto slider = [&](CVerticalSlider*& member, CRect r, VstInt32 tag) {
    member = new CVerticalSlider(r, this, tag, 40, 196, sliderHandleBitmap, backgroundBitmap, CPoint(r.left, r.top),
                                 kBottom);
    member->setOffsetHandle(CPoint(0, 0));
    member->setValue(fx->getParameter(tag));
    member->setDefaultValue(0);
    frame->addView(member);
  };
  auto knob = [&](CKnob*& member, CRect r, VstInt32 tag) {
    member = new CKnob(r, this, tag, backgroundBitmap, knobHandleBitmap, CPoint(r.left, r.top));
    member->setValue(fx->getParameter(tag));
    member->setDefaultValue(0.5f);
    frame->addView(member);
  };
  auto button = [&](COnOffButton*& member, CRect r, VstInt32 tag, CBitmap* bitmap) {
    member = new SwitchButton(r, this, tag, bitmap);
    member->setValue(fx->getParameter(tag));
    frame->addView(member);
  };
  auto lamp = [&](CLamp*& member, CRect r, CBitmap* bitmap) {
    member = new CLamp(r, bitmap);
    member->setValue(0);
    frame->addView(member);
  };

  // Creation order is drawing order, and decides which of two overlapping views gets a click.
  label(threshLabel, CRect(16, 28, 66, 42), 0);
  slider(threshSlider, CRect(30, 40, 55, 211), kThresh);
  text(threshDisplay, CRect(16, 210, 66, 224), fx->getEngineValue(kThresh), dbStringConvert);
  label(transientsLabel, CRect(208, 28, 258, 42), 7);
  slider(transientsSlider, CRect(222, 40, 247, 211), kTransients);
  text(transientsDisplay, CRect(208, 210, 258, 224), fx->getEngineValue(kTransients), dbStringConvert);
  label(freqLabel, CRect(362, 28, 412, 42), 10);
  slider(freqSlider, CRect(376, 40, 401, 211), kFreq);
  text(freqDisplay, CRect(362, 210, 412, 224), fx->getEngineValue(kFreq), hzStringConvert);
  label(harmonicsLabel, CRect(458, 28, 508, 42), 14);
  slider(harmonicsSlider, CRect(472, 40, 497, 211), kHarmonics);
  text(harmonicsDisplay, CRect(458, 210, 508, 224), fx->getEngineValue(kHarmonics), dbStringConvert);
  label(overEnhancedLabel, CRect(275, 104, 345, 120), 16);
  lamp(overEnhancedLamp, CRect(302, 118, 318, 134), overEnhancedLampBitmap);
  label(peakOverLabel, CRect(526, 104, 596, 120), 17);
  lamp(peakOverLamp, CRect(553, 118, 569, 134), peakOverLampBitmap);
  label(noiseAttenLabel, CRect(66, 28, 116, 42), 1);
  knob(noiseAttenKnob, CRect(75, 45, 107, 77), kNoiseAtten);
  text(noiseAttenDisplay, CRect(66, 76, 116, 90), fx->getEngineValue(kNoiseAtten), dbStringConvert);
  label(speedLabel, CRect(66, 94, 116, 108), 2);
  knob(speedKnob, CRect(75, 111, 107, 143), kSpeed);
  text(speedDisplay, CRect(66, 142, 116, 156), fx->getParameter(kSpeed), percentStringConvert);
  label(minFreqLabel, CRect(66, 159, 116, 173), 3);
  knob(minFreqKnob, CRect(75, 176, 107, 208), kMinFreq);
  text(minFreqDisplay, CRect(66, 207, 116, 221), fx->getEngineValue(kMinFreq), hzStringConvert);
  label(boostLabel, CRect(162, 28, 212, 42), 4);
  knob(boostKnob, CRect(171, 45, 203, 77), kBoost);
  text(boostDisplay, CRect(162, 76, 212, 90), fx->getEngineValue(kBoost), floatStringConvert);
  label(slopeLabel, CRect(162, 94, 212, 108), 5);
  knob(slopeKnob, CRect(171, 111, 203, 143), kSlope);
  text(slopeDisplay, CRect(162, 142, 212, 156), fx->getParameter(kSlope) * 12.0f, slopeStringConvert);
  label(tranDampLabel, CRect(162, 159, 212, 173), 6);
  knob(tranDampKnob, CRect(171, 176, 203, 208), kTranDamp);
  text(tranDampDisplay, CRect(162, 207, 212, 221), fx->getParameter(kTranDamp), percentStringConvert);
  label(enhSlopeLabel, CRect(286, 28, 336, 42), 8);
  knob(enhSlopeKnob, CRect(295, 45, 327, 77), kEnhSlope);
  text(enhSlopeDisplay, CRect(286, 76, 336, 90), fx->getParameter(kEnhSlope) * 6.0f, slopeStringConvert);
  label(enhanceSLabel, CRect(286, 159, 336, 173), 9);
  knob(enhanceSKnob, CRect(295, 176, 327, 208), kEnhanceS);
  text(enhanceSDisplay, CRect(286, 207, 336, 221), fx->getParameter(kEnhanceS), percentStringConvert);
  label(qLabel, CRect(411, 28, 461, 42), 11);
  knob(qKnob, CRect(420, 45, 452, 77), kQ);
  text(qDisplay, CRect(411, 76, 461, 90), fx->getEngineValue(kQ), floatStringConvert);
  label(driveLabel, CRect(411, 94, 461, 108), 12);
  knob(driveKnob, CRect(420, 111, 452, 143), kDrive);
  text(driveDisplay, CRect(411, 142, 461, 156), fx->getEngineValue(kDrive), percentStringConvert);
  label(firstOutLabel, CRect(411, 159, 461, 173), 13);
  knob(firstOutKnob, CRect(420, 176, 452, 208), kFirstOut);
  text(firstOutDisplay, CRect(411, 207, 461, 221), fx->getEngineValue(kFirstOut), percentStringConvert);
  label(outputLabel, CRect(536, 159, 586, 173), 15);
  knob(outputKnob, CRect(545, 176, 577, 208), kOutput);
  text(outputDisplay, CRect(536, 207, 586, 221), fx->getEngineValue(kOutput), dbStringConvert);
  button(saturationButton, CRect(541, 53, 589, 75), kSaturation, saturationBitmap);
  button(stereoMonoButton, CRect(550, 86, 572, 102), kStereoMono, stereoMonoBitmap);
  button(processButton, CRect(541, 230, 589, 252), kProcess, processBitmap);
  button(processHarmButton, CRect(416, 230, 464, 252), kProcessHarm, processHarmBitmap);
  button(processEnhButton, CRect(291, 230, 339, 252), kProcessEnh, processEnhBitmap);
  button(processTranButton, CRect(166, 230, 214, 252), kProcessTran, processTranBitmap);
  button(processHissButton, CRect(70, 230, 118, 252), kProcessHiss, processHissBitmap);
  aboutView = new CAboutView(CRect(242, 257, 378, 268), this, 24, aboutBitmap, CRect(155, 81, 467, 191),
                             CPoint(0, 0), CPoint(0, 16));
  frame->addView(aboutView);
}

CControl* TrebleEditor::controlFor(VstInt32 index) const {
  switch (index) {
    case kThresh: return threshSlider;
    case kMinFreq: return minFreqKnob;
    case kSpeed: return speedKnob;
    case kNoiseAtten: return noiseAttenKnob;
    case kSlope: return slopeKnob;
    case kTranDamp: return tranDampKnob;
    case kBoost: return boostKnob;
    case kTransients: return transientsSlider;
    case kEnhSlope: return enhSlopeKnob;
    case kEnhanceS: return enhanceSKnob;
    case kFreq: return freqSlider;
    case kQ: return qKnob;
    case kDrive: return driveKnob;
    case kFirstOut: return firstOutKnob;
    case kHarmonics: return harmonicsSlider;
    case kSaturation: return saturationButton;
    case kOutput: return outputKnob;
    case kProcess: return processButton;
    case kProcessHarm: return processHarmButton;
    case kProcessEnh: return processEnhButton;
    case kProcessTran: return processTranButton;
    case kProcessHiss: return processHissButton;
    case kStereoMono: return stereoMonoButton;
    default: return nullptr;
  }
}

CParamDisplay* TrebleEditor::readoutFor(VstInt32 index) const {
  switch (index) {
    case kThresh: return threshDisplay;
    case kMinFreq: return minFreqDisplay;
    case kSpeed: return speedDisplay;
    case kNoiseAtten: return noiseAttenDisplay;
    case kSlope: return slopeDisplay;
    case kTranDamp: return tranDampDisplay;
    case kBoost: return boostDisplay;
    case kTransients: return transientsDisplay;
    case kEnhSlope: return enhSlopeDisplay;
    case kEnhanceS: return enhanceSDisplay;
    case kFreq: return freqDisplay;
    case kQ: return qDisplay;
    case kDrive: return driveDisplay;
    case kFirstOut: return firstOutDisplay;
    case kHarmonics: return harmonicsDisplay;
    case kOutput: return outputDisplay;
    default: return nullptr;
  }
}

float TrebleEditor::readoutValue(VstInt32 index) const {
  TrebleEnhancer* fx = trebleEffect;
  switch (index) {
    case kSpeed:
    case kTranDamp:
    case kEnhanceS:
    case kDrive:
    case kFirstOut: return fx->getParameter(index);
    case kSlope: return fx->getParameter(kSlope) * 12.0f;
    case kEnhSlope: return fx->getParameter(kEnhSlope) * 6.0f;
    default: return fx->getEngineValue(index);
  }
}

void TrebleEditor::setParameter(VstInt32 index, float value) {
  {
    WriterScope scope(*this);
    if (!scope.viewsAlive()) return;
    if (isParameterIndex(index)) {
      // The control follows what the effect stored, which may differ from value.
      if (CControl* control = controlFor(index)) control->setValue(trebleEffect->getParameter(index));
      if (CParamDisplay* readout = readoutFor(index)) readout->setValue(readoutValue(index));
    }
  }
  postUpdate();
}

void TrebleEditor::valueChanged(CDrawContext* context, CControl* control) {
  const long tag = control->getTag();
  if (tag < 0 || tag >= kNumParams) return;
  trebleEffect->setParameterAutomated((VstInt32)tag, control->getValue());
  control->update(context);
}

void TrebleEditor::push(unsigned mask, const float* values) {
  if (!trebleEffect->editorOpen) return;  // the common case costs one load
  WriterScope scope(*this);
  if (!scope.viewsAlive() || !trebleEffect->editorOpen) return;
  CControl* targets[5] = {overEnhancedLamp, peakOverLamp, processButton, processEnhButton, stereoMonoButton};
  for (int i = 0; i < 5; ++i)
    if ((mask & (1u << i)) && targets[i]) targets[i]->setValue(values[i]);
}
