// The editor base that joins the VST editor interface to a frame of views: reports the
// editor rectangle, drives the frame's idle pass and rate-limits idling during drags (the
// frame's controls call it through CFrameListener).
#pragma once
#include <chrono>

#include "vst/AEffEditor.h"
#include "toolkit/CFrame.h"

class AudioEffect;

class AEffGUIEditor : public AEffEditor, public CFrameListener {
 public:
  explicit AEffGUIEditor(AudioEffect* effect);
  // Deletes a frame that close left behind.
  ~AEffGUIEditor() override;

  bool getRect(ERect** rect) override;
  // Stores the host's parent window; a subclass builds its frame with it.
  bool open(void* ptr) override;
  void close() override;
  // UI thread: a pending update first, then the frame's idle pass.
  void idle() override;
  void update() override {}
  // Repaints the whole window content.
  virtual void draw(ERect* rect);
  // The effect reports each parameter change here; controls follow in a subclass.
  virtual void setParameter(VstInt32 index, float value) {}

  // Called by controls while they track a drag: the idle pass at most every kIdleInterval,
  // and with it the host's idle.
  void doIdleStuff();
  void idleWhileDragging() override { doIdleStuff(); }

  CFrame* getFrame() const { return frame; }
  void* getParentWindow() const { return systemWindow; }

  static constexpr std::chrono::milliseconds kIdleInterval{50};

 protected:
  CFrame* frame = nullptr;
  ERect rect{};
  // The clock that doIdleStuff's rate limit reads; tests give their own.
  virtual std::chrono::steady_clock::time_point idleClock() const { return std::chrono::steady_clock::now(); }

 private:
  std::chrono::steady_clock::time_point lastDragIdle{};
  bool draggedBefore = false;
};
