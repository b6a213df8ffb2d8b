// The editor window: 60 views over the background, controls and parameters following each
// other both ways, and the engine's lamp and button values while the window is open.
#pragma once
#include <atomic>

#include "AEffGUIEditor.h"
#include "CAboutView.h"
#include "CKnob.h"
#include "CLamp.h"
#include "COnOffButton.h"
#include "CParamDisplay.h"
#include "CVerticalSlider.h"
#include "TrebleEngine.h"

class TrebleEnhancer;

class TrebleEditor : public AEffGUIEditor, public CControlListener, public IndicatorSink {
 public:
  explicit TrebleEditor(TrebleEnhancer* owner);
  ~TrebleEditor() override;

  // UI thread.
  bool open(void* ptr) override;
  void close() override;
  // Any thread: the effect calls it after every parameter change.
  void setParameter(VstInt32 index, float value) override;
  // UI thread, from the toolkit's mouse handling.
  void valueChanged(CDrawContext* context, CControl* control) override;
  // Audio thread: the engine's lamp and button values.
  void push(unsigned mask, const float* values) override;

  // The view a parameter's control is (null while closed), for tests and tools.
  CControl* controlFor(VstInt32 index) const;
  CParamDisplay* readoutFor(VstInt32 index) const;

  COnOffButton *processButton = nullptr, *processHarmButton = nullptr, *processEnhButton = nullptr,
               *processTranButton = nullptr, *processHissButton = nullptr, *saturationButton = nullptr,
               *stereoMonoButton = nullptr;
  CVerticalSlider *threshSlider = nullptr, *freqSlider = nullptr, *harmonicsSlider = nullptr,
                  *transientsSlider = nullptr;
  CKnob *noiseAttenKnob = nullptr, *speedKnob = nullptr, *minFreqKnob = nullptr, *qKnob = nullptr,
        *driveKnob = nullptr, *firstOutKnob = nullptr, *boostKnob = nullptr, *slopeKnob = nullptr,
        *tranDampKnob = nullptr, *enhSlopeKnob = nullptr, *enhanceSKnob = nullptr, *outputKnob = nullptr;
  CLamp *overEnhancedLamp = nullptr, *peakOverLamp = nullptr;
  CParamDisplay *threshLabel = nullptr, *threshDisplay = nullptr, *noiseAttenLabel = nullptr,
                *noiseAttenDisplay = nullptr, *speedLabel = nullptr, *speedDisplay = nullptr,
                *minFreqLabel = nullptr, *minFreqDisplay = nullptr, *boostLabel = nullptr, *boostDisplay = nullptr,
                *slopeLabel = nullptr, *slopeDisplay = nullptr, *tranDampLabel = nullptr,
                *tranDampDisplay = nullptr, *transientsLabel = nullptr, *transientsDisplay = nullptr,
                *enhSlopeLabel = nullptr, *enhSlopeDisplay = nullptr, *enhanceSLabel = nullptr,
                *enhanceSDisplay = nullptr, *freqLabel = nullptr, *freqDisplay = nullptr, *qLabel = nullptr,
                *qDisplay = nullptr, *driveLabel = nullptr, *driveDisplay = nullptr, *firstOutLabel = nullptr,
                *firstOutDisplay = nullptr, *harmonicsLabel = nullptr, *harmonicsDisplay = nullptr,
                *outputLabel = nullptr, *outputDisplay = nullptr, *overEnhancedLabel = nullptr,
                *peakOverLabel = nullptr;
  CBitmap *backgroundBitmap = nullptr, *sliderHandleBitmap = nullptr, *overEnhancedLampBitmap = nullptr,
          *peakOverLampBitmap = nullptr, *processBitmap = nullptr, *processHissBitmap = nullptr,
          *processTranBitmap = nullptr, *processEnhBitmap = nullptr, *processHarmBitmap = nullptr,
          *saturationBitmap = nullptr, *stereoMonoBitmap = nullptr, *knobHandleBitmap = nullptr,
          *aboutBitmap = nullptr;
  CAboutView* aboutView = nullptr;

 private:
  // The value a readout shows for its parameter after a change.
  float readoutValue(VstInt32 index) const;
  void buildViews();

  // Writers from other threads (automation, audio) announce themselves here; close waits
  // until none is inside before it destroys the views. Writers never wait.
  class WriterScope;
  std::atomic<int> activeWriters{0};
  std::atomic<bool> viewsAlive{false};

  TrebleEnhancer* trebleEffect;
};
