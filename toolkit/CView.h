// The retained view tree's elements: a view has a rectangle and draws itself; a control adds a
// value shared with the audio thread, a tag and a listener told of the user's changes.
#pragma once
#include <atomic>

#include "toolkit/CDrawContext.h"
#include "toolkit/CGeometry.h"

class CFrame;
class CControl;

// What the mouse calls receive: the button that acts (or those held) and the modifiers held.
enum CButtonState : long {
  kLButton = 1 << 0,
  kRButton = 1 << 1,
  kMButton = 1 << 2,
  kShift = 1 << 3,
  kControl = 1 << 4,
  kAlt = 1 << 5,
  // The press is the second of a double-click (the frame tells by time and place).
  kDoubleClick = 1 << 6,
};

class CView {
 public:
  explicit CView(const CRect& size);
  virtual ~CView() = default;
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  virtual void draw(CDrawContext* context) {}
  // Draws the view if it needs it; the frame's idle pass calls this on every view.
  virtual void update(CDrawContext* context);
  virtual bool isDirty() const { return dirty; }
  virtual void setDirty(bool state = true) { dirty = state; }

  // A left or right press inside the view. A view that wants the drag calls
  // getFrame()->setCapture(this) and then gets mouseMoved and mouseUp until the release.
  virtual void mouse(CDrawContext* context, CPoint& where, long buttons) {}
  virtual void mouseMoved(CDrawContext* context, CPoint& where, long buttons) {}
  virtual void mouseUp(CDrawContext* context, CPoint& where, long buttons) {}
  // The wheel turned over the view by `distance` notches (up positive); buttons holds the
  // modifiers. False when the view does not take the wheel.
  virtual bool onWheel(CDrawContext* context, CPoint& where, float distance, long buttons) { return false; }

  const CRect& getViewSize() const { return size; }
  void getViewSize(CRect& rect) const { rect = size; }
  virtual void setViewSize(const CRect& rect) { size = rect; }
  int getWidth() const { return size.width(); }
  int getHeight() const { return size.height(); }

  CFrame* getFrame() const { return frame; }
  void setFrame(CFrame* owner) { frame = owner; }

 protected:
  CRect size;
  CFrame* frame = nullptr;
  bool dirty = false;
};

class CControlListener {
 public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
 public:
  CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0);

  // Any thread: the audio thread stores values that the window's thread draws later.
  virtual void setValue(float newValue) { value.store(newValue, std::memory_order_relaxed); }
  virtual float getValue() const { return value.load(std::memory_order_relaxed); }
  virtual void setDefaultValue(float newValue) { defaultValue = newValue; }
  virtual float getDefaultValue() const { return defaultValue; }
  // What a double-click or Ctrl + click returns the control to; the default value until set.
  void setResetValue(float newValue) {
    resetValue = newValue;
    hasResetValue = true;
  }
  float getResetValue() const { return hasResetValue ? resetValue : defaultValue; }
  long getTag() const { return tag; }
  CControlListener* getListener() const { return listener; }

  // Draws when the value differs from the one drawn last (or a redraw was asked for), then
  // records the value it drew.
  void update(CDrawContext* context) override;
  bool isDirty() const override;
  void setDirty(bool state = true) override;
  float getLastDrawnValue() const { return lastDrawnValue; }

 protected:
  // Tells the listener of a change made by the user.
  void changed(CDrawContext* context);
  // Lets the host breathe while a drag holds the mouse.
  void idleWhileDragging();
  // One user's edit as the host hears it, for a change that is not a drag (a drag is one from
  // setCapture to the release): a click, a reset.
  void beginEdit();
  void endEdit();
  // The value set as one whole edit: begin, the change told to the listener, end.
  void editTo(CDrawContext* context, float newValue);
  // A wheel turn: 1/100 of the range per notch, 1/1000 with Shift, part of the frame's wheel
  // burst. A value outside 0..1 is not pulled into it. False when nothing changed.
  bool wheelStep(CDrawContext* context, float distance, long buttons);

  CControlListener* listener;
  long tag;
  std::atomic<float> value{0.f};
  float defaultValue = 0.5f;
  float resetValue = 0.5f;
  bool hasResetValue = false;
  float lastDrawnValue = -1.f;
};
