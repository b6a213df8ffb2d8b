// The effect with its editor: every parameter change also reaches the editor, and the engine's
// lamp and button values reach it while its window is open.
#pragma once
#include "editor/EditorHost.h"
#include "core/Indicators.h"
#include "shell/TrebleEnhancer.h"

class TrebleEditor;

class TrebleEnhancerEdit : public TrebleEnhancer {
 public:
  explicit TrebleEnhancerEdit(audioMasterCallback master);
  ~TrebleEnhancerEdit() override;

  void setParameter(VstInt32 index, float value) override;
  // Our own requests: the editor's pixels, mouse input, the indicator flags.
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // The editor window (null when it could not be made).
  TrebleEditor* getTrebleEditor() const;

 private:
  // What the editor sees of this effect, and where the engine's indicator values pass on
  // their way to it.
  class EditorLink : public EditorHost, public IndicatorSink {
   public:
    explicit EditorLink(TrebleEnhancerEdit& effect) : fx(effect) {}
    float getParameter(int32_t index) override { return fx.getParameter(index); }
    void setParameter(int32_t index, float value) override { fx.setParameter(index, value); }
    void automateParameter(int32_t index, float value) override { fx.setParameterAutomated(index, value); }
    float getEngineValue(int32_t index) override { return fx.getEngineValue(index); }
    float getLampState(int lamp) override { return lamp == 0 || lamp == 1 ? lampStates[lamp].load() : 0.0f; }
    void editorOpened(bool open) override { fx.editorOpen = open ? 1 : 0; }
    void idleWhileDragging() override;
    void beginGesture(int32_t index) override { fx.beginEdit(index); }
    void endGesture(int32_t index) override { fx.endEdit(index); }
    bool isLocked(int32_t index) override { return fx.refusesParameter(index); }
    // Audio thread.
    void push(unsigned mask, const float* values) override;

   private:
    TrebleEnhancerEdit& fx;
    SharedFloat lampStates[2];
  };

  EditorLink link{*this};
};
