// All the editor knows of the effect it shows. An adapter implements it over whatever joins
// the two: the effect object in the same process, or parameter and lamp values passed between
// a user interface and a processor that may run in different processes. Every call comes from
// the editor's own (user-interface) thread.
#pragma once
#include <cstdint>

class EditorHost {
 public:
  virtual ~EditorHost() = default;

  // A parameter's normalised value as the effect stores it (0 outside 0..22).
  virtual float getParameter(int32_t index) = 0;
  // Sets a parameter as any other change would.
  virtual void setParameter(int32_t index, float value) = 0;
  // The user moved a control: the change is made and reported to the host as automation.
  virtual void automateParameter(int32_t index, float value) = 0;
  // The engine quantity behind a parameter, for the readouts (0 outside 0..22).
  virtual float getEngineValue(int32_t index) = 0;
  // The two lamps' states as the engine last showed them after its indicator delay
  // (IndicatorSink::kOverEnhancedLamp or kPeakOverLamp): 0 or 1.
  virtual float getLampState(int lamp) = 0;

  // The window opened or closed (the effect's editorOpen follows it).
  virtual void editorOpened(bool open) = 0;
  // A control is being dragged: the host may want to keep its own window alive.
  virtual void idleWhileDragging() {}
  // The user's edit of a parameter begins and ends: a drag, a wheel burst, a click or a
  // reset. Every begin gets its end, also when the window closes in the middle.
  virtual void beginGesture(int32_t index) {}
  virtual void endGesture(int32_t index) {}
  // The effect refuses changes of this parameter for now (the Enhancer's switch while the
  // engine runs mono): its control shows it dimmed and takes no clicks.
  virtual bool isLocked(int32_t index) { return false; }
};
