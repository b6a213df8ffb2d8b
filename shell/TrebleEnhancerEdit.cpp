// The editor-owning effect: builds the editor last, routes every change to it, and shows
// the engine's indicator values in it.
#include "TrebleEnhancerEdit.h"

#include <new>

#include "TavExtensions.h"
#include "TrebleEditor.h"

TrebleEnhancerEdit::TrebleEnhancerEdit(audioMasterCallback master) : TrebleEnhancer(master) {
  // The editor attaches itself to the effect (setEditor) as it is built.
  TrebleEditor* trebleEditor = new (std::nothrow) TrebleEditor(this);
  if (!trebleEditor) {
    outOfMemory = true;
    return;
  }
  indicatorSink = trebleEditor;
}

TrebleEnhancerEdit::~TrebleEnhancerEdit() {
  // A host may close the effect with its window still open: close it while the effect is whole.
  if (editor) editor->close();
  indicatorSink = nullptr;
}

void TrebleEnhancerEdit::setParameter(VstInt32 index, float value) {
  TrebleEnhancer::setParameter(index, value);
  if (editor) static_cast<TrebleEditor*>(editor)->setParameter(index, value);
}

VstIntPtr TrebleEnhancerEdit::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (index != kTavVendorCode || !ptr) return 0;
  if (value == kTavIndicatorFlags) {
    float* flags = static_cast<float*>(ptr);
    flags[0] = getEngine().overEnhancedFlagValue();
    flags[1] = getEngine().peakOverFlagValue();
    return 1;
  }
  CFrame* frame = editor ? static_cast<TrebleEditor*>(editor)->getFrame() : nullptr;
  if (!frame) return 0;
  if (value == kTavRenderEditor) {
    const TavEditorPixels* target = static_cast<const TavEditorPixels*>(ptr);
    if (!target->pixels || target->width != frame->width() || target->height != frame->height()) return 0;
    frame->renderAll();
    const uint32_t* pixels = frame->getPixels();
    for (int32_t i = 0; i < target->width * target->height; ++i) target->pixels[i] = pixels[i];
    return 1;
  }
  if (value == kTavEditorMouse) {
    const TavEditorMouse* m = static_cast<const TavEditorMouse*>(ptr);
    if (m->type < 0 || m->type > 2) return 0;
    window::MouseEvent event{(window::MouseEvent::Type)m->type, m->x, m->y, m->buttons, m->modifiers};
    frame->injectMouse(event);
    return 1;
  }
  return 0;
}
