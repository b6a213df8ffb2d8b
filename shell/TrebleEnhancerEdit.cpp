// The editor-owning effect: builds the editor last, routes every change to it, and shows
// the engine's indicator values in it.
#include "shell/TrebleEnhancerEdit.h"

#include <memory>
#include <new>

#include "vst/AEffGUIEditor.h"
#include "vst/TavExtensions.h"
#include "editor/EditorSettings.h"
#include "editor/TrebleEditor.h"

namespace {

// The window as the VST 2 editor interface offers it to the host.
class VstEditor : public AEffGUIEditor {
 public:
  // Takes over the window.
  // The rectangle starts at the background's own size: the display is asked only once the host
  // wants the size or opens the window, not whenever an effect is made.
  VstEditor(AudioEffect* owner, TrebleEditor* window) : AEffGUIEditor(owner), view(window) {
    rect.top = 0;
    rect.left = 0;
    rect.bottom = (int16_t)view->bitmapFor(kBackgroundBitmap)->getHeight();
    rect.right = (int16_t)view->bitmapFor(kBackgroundBitmap)->getWidth();
  }
  // The effect has closed the window before the base deletes its editor; the window owns the
  // frame, so the base must not delete it again.
  ~VstEditor() override { frame = nullptr; }

  bool getRect(ERect** result) override {
    followSize();
    return AEffGUIEditor::getRect(result);
  }
  bool open(void* ptr) override {
    AEffGUIEditor::open(ptr);
    // The host's word on the knob mode first (asked anew at every open), then the user's
    // setting, then the documented circular mode.
    if (hostKnobMode < 0) {
      const VstInt32 asked = static_cast<AudioEffectX*>(effect)->getHostKnobMode();
      view->setKnobMode(chooseKnobMode(asked, readEditorSettings(), kCircularMode));
    }
    view->open(ptr);
    frame = view->getFrame();
    // The display may ask another scale of the host's window than the size reported before.
    if (followSize()) static_cast<AudioEffectX*>(effect)->sizeWindow(rect.right, rect.bottom);
    return true;
  }
  // effSetEditKnobMode: from here on, whatever else says otherwise.
  bool setKnobMode(VstInt32 mode) override {
    if (mode < kCircularMode || mode > kLinearMode) return false;
    hostKnobMode = mode;
    view->setKnobMode(CKnobMode(mode));
    return true;
  }
  void close() override {
    view->close();
    frame = nullptr;
    AEffGUIEditor::close();
  }

  // The host chose a scale: an open window is built again at it, in the same parent window.
  bool setScale(float factor) {
    if (!view->setHostScale(factor)) return false;
    if (view->isOpen() && view->getFrame()->getScale() != view->scale()) {
      void* parent = systemWindow;
      close();
      open(parent);
    }
    return true;
  }

  const std::unique_ptr<TrebleEditor> view;

 private:
  VstInt32 hostKnobMode = -1;  // the mode effSetEditKnobMode set, -1 before it
  // The rectangle follows the window's size; true when it changed.
  bool followSize() {
    const int16_t w = (int16_t)view->width(), h = (int16_t)view->height();
    const bool changed = rect.right != w || rect.bottom != h;
    rect.right = w;
    rect.bottom = h;
    return changed;
  }
};

}  // namespace

TrebleEnhancerEdit::TrebleEnhancerEdit(audioMasterCallback master) : TrebleEnhancer(master) {
  // The editor attaches itself to the effect (setEditor) as it is built.
  TrebleEditor* window = new (std::nothrow) TrebleEditor(link);
  if (!window || !new (std::nothrow) VstEditor(this, window)) {
    delete window;
    outOfMemory = true;
    return;
  }
  indicatorSink = &link;
}

TrebleEnhancerEdit::~TrebleEnhancerEdit() {
  // A host may close the effect with its window still open: close it while the effect is whole.
  if (editor) editor->close();
  indicatorSink = nullptr;
}

TrebleEditor* TrebleEnhancerEdit::getTrebleEditor() const {
  return editor ? static_cast<VstEditor*>(editor)->view.get() : nullptr;
}

void TrebleEnhancerEdit::setParameter(VstInt32 index, float value) {
  TrebleEnhancer::setParameter(index, value);
  if (TrebleEditor* view = getTrebleEditor()) {
    view->setParameter(index, value);
    editor->postUpdate();
  }
}

void TrebleEnhancerEdit::EditorLink::idleWhileDragging() {
  if (fx.editor) static_cast<VstEditor*>(fx.editor)->doIdleStuff();
}

void TrebleEnhancerEdit::EditorLink::push(unsigned mask, const float* values) {
  for (int lamp : {kOverEnhancedLamp, kPeakOverLamp})
    if (mask & (1u << lamp)) lampStates[lamp] = values[lamp];
  if (fx.editorOpen)
    if (TrebleEditor* view = fx.getTrebleEditor()) view->push(mask, values);
}

VstIntPtr TrebleEnhancerEdit::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (index == kVstScaleRequestIndex && value == kVstScaleRequestValue)
    return editor && static_cast<VstEditor*>(editor)->setScale(opt) ? 1 : 0;
  if (index != kTavVendorCode || !ptr) return 0;
  if (value == kTavIndicatorFlags) {
    float* flags = static_cast<float*>(ptr);
    flags[0] = getEngine().overEnhancedFlagValue();
    flags[1] = getEngine().peakOverFlagValue();
    return 1;
  }
  TrebleEditor* view = getTrebleEditor();
  CFrame* frame = view ? view->getFrame() : nullptr;
  if (!frame) return 0;
  if (value == kTavRenderEditor) {
    const TavEditorPixels* target = static_cast<const TavEditorPixels*>(ptr);
    if (!target->pixels || target->width != frame->pixelWidth() || target->height != frame->pixelHeight()) return 0;
    frame->renderAll();
    const uint32_t* pixels = frame->getPixels();
    for (int32_t i = 0; i < target->width * target->height; ++i) target->pixels[i] = pixels[i];
    return 1;
  }
  if (value == kTavEditorWheel) {
    const TavEditorWheel* w = static_cast<const TavEditorWheel*>(ptr);
    frame->injectWheel({w->x, w->y, w->steps, w->modifiers});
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
