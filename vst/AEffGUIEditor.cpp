// The editor base's operations.
#include "vst/AEffGUIEditor.h"

#include "vst/AudioEffect.h"

// Owns the frame: close and the destructor both delete it, and the null left by close makes the
// second delete harmless.
AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {}

AEffGUIEditor::~AEffGUIEditor() {
  delete frame;
  frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** result) {
  if (!result) return false;
  *result = &rect;
  return true;
}

bool AEffGUIEditor::open(void* ptr) {
  systemWindow = ptr;
  return true;
}

void AEffGUIEditor::close() {
  delete frame;
  frame = nullptr;
  systemWindow = nullptr;
}

void AEffGUIEditor::idle() {
  if (updateFlag) {
    // Cleared before update runs, so a request posted meanwhile survives until the next idle.
    updateFlag = 0;
    update();
  }
  if (frame) frame->idle();
}

void AEffGUIEditor::draw(ERect*) {
  if (frame) frame->redraw();
}

void AEffGUIEditor::doIdleStuff() {
  const auto now = idleClock();
  // The first call always passes. After it, calls at 20 and 60 ms skip and run.
  if (draggedBefore && now - lastDragIdle < kIdleInterval) return;
  draggedBefore = true;
  lastDragIdle = now;
  idle();
  if (effect) effect->masterIdle();
}
