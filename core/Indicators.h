// Where the engine's indicator values go: the two lamps and three buttons that the audio
// thread sets while an editor is open.
#pragma once

// The editor's controls that the engine sets while the editor is open. The implementation
// makes each call safe against the editor closing on another thread.
class IndicatorSink {
 public:
  virtual ~IndicatorSink() = default;
  enum Control { kOverEnhancedLamp, kPeakOverLamp, kProcessButton, kProcessEnhButton, kStereoMonoButton };
  // Sets any of the controls in `values` whose bit is set in `mask`; skips them all if the
  // editor is not open.
  virtual void push(unsigned mask, const float* values) = 0;
  // The controls this sink shows, by the same bits: the engine builds and pushes no others.
  unsigned shownControls() const { return shown; }

 protected:
  unsigned shown = (1u << 5) - 1;
};
