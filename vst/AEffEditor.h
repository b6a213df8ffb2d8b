// Base of every plug-in editor: what the effect's dispatcher forwards for the editor window.
#pragma once
#include <atomic>

#include "vst/vst2abi.h"

class AudioEffect;

class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect);
  virtual ~AEffEditor() = default;

  virtual bool getRect(ERect** rect) {
    *rect = nullptr;
    return false;
  }
  virtual bool open(void* ptr) {
    systemWindow = ptr;
    return false;
  }
  virtual void close() { systemWindow = nullptr; }
  virtual void idle() {}
  // Draws what changed; called by idle once an update is pending.
  virtual void update() {}
  // The host's knob mode (effSetEditKnobMode: 0 circular, 1 relative circular, 2 linear);
  // false when the editor has no knobs to set.
  virtual bool setKnobMode(VstInt32 mode) { return false; }
  // Marks the editor for an update at its next idle call. Any thread may call it.
  virtual void postUpdate() { updateFlag = 1; }

  AudioEffect* getEffect() const { return effect; }

 protected:
  AudioEffect* effect;
  void* systemWindow = nullptr;
  std::atomic<VstInt32> updateFlag{0};
};
