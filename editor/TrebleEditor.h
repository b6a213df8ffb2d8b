// The editor window: 60 views over the background, controls and parameters following each
// other both ways, and the engine's lamp and button values while the window is open. It knows
// the effect only through EditorHost, so any plug-in format's adapter can show it.
#pragma once
#include <atomic>
#include <cstdint>

#include "controls/CAboutView.h"
#include "toolkit/CFrame.h"
#include "toolkit/CKnob.h"
#include "controls/CLamp.h"
#include "toolkit/CParamDisplay.h"
#include "editor/EditorHost.h"
#include "editor/EditorLayout.h"
#include "core/Indicators.h"
#include "core/Parameters.h"
#include "editor/ValueConverters.h"

class TrebleEditor : public CControlListener, public IndicatorSink, public CFrameListener {
 public:
  // Loads the background, which gives the window its size.
  explicit TrebleEditor(EditorHost& host);
  ~TrebleEditor() override;
  TrebleEditor(const TrebleEditor&) = delete;
  TrebleEditor& operator=(const TrebleEditor&) = delete;

  // UI thread. A null or refused parent window gives a headless frame.
  bool open(void* parentWindow);
  // How the knobs drag, from the next press on (kept across close and open).
  void setKnobMode(CKnobMode mode);
  CKnobMode getKnobMode() const { return knobMode; }
  void close();
  bool isOpen() const { return frame != nullptr; }
  // The window's size in pixels: the open window's, or the one the next open gives.
  int width() const;
  int height() const;

  // The window's pixels per editor pixel, 1 or 2: the host's choice where it made one, else
  // what the display asks (read again at every open, with the parent window). A change takes
  // effect at the next open.
  int scale() const;
  // The host's scale factor: below 1.5 gives 1, from 1.5 up 2. False, changing nothing, for a
  // factor that is not a positive number.
  bool setHostScale(float factor);
  CFrame* getFrame() const { return frame; }

  // Any thread: the effect calls it after every parameter change.
  void setParameter(int32_t index, float value);
  // Audio thread (or whichever thread delivers the engine's values): lamps and buttons.
  void push(unsigned mask, const float* values) override;

  // UI thread, from the toolkit's mouse handling.
  void valueChanged(CDrawContext* context, CControl* control) override;
  void idleWhileDragging() override { host.idleWhileDragging(); }
  void gestureBegins(CView* view) override;
  void gestureEnds(CView* view) override;

  // The views while the window is open, null while it is closed (for tests and tools).
  CControl* controlFor(int32_t index) const;
  CParamDisplay* readoutFor(int32_t index) const;
  CParamDisplay* labelFor(int number) const;
  CLamp* lampFor(int lamp) const;
  CAboutView* aboutBox() const { return aboutView; }
  // A loaded picture by resource id (the background always, the others while open).
  CBitmap* bitmapFor(int id) const;

 private:
  void buildViews();
  void addView(const ViewPlacement& row);
  void syncAll();
  void clearViews();

  // Writers from other threads (automation, audio) announce themselves here; close waits
  // until none is inside before it destroys the views. Writers never wait.
  class WriterScope;
  std::atomic<int> activeWriters{0};
  std::atomic<bool> viewsAlive{false};

  EditorHost& host;
  CFrame* frame = nullptr;
  CKnobMode knobMode = kCircularMode;
  int hostScale = 0;             // 0: the host has not chosen
  mutable int displayScale = 0;  // 0: not asked yet
  // Owned: one reference each, in kEditorBitmaps order.
  CBitmap* bitmaps[kNumBitmaps] = {};
  // Borrowed from the frame, valid only while it lives.
  CControl* controls[kNumParams] = {};
  CParamDisplay* readouts[kNumParams] = {};
  CParamDisplay* labels[kNumLabels] = {};
  CLamp* lamps[2] = {};
  CAboutView* aboutView = nullptr;
};
