// The UI library: the editor window embedded in the host's window, on port values only. The
// host may run it in another process than the plug-in, so everything the editor shows comes
// from port events: the parameters (mapped to normalised values and, for the readouts, to
// engine quantities worked out here, at the plug-in's rate), the two lamps and the rate.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "editor/EditorHost.h"
#include "editor/EditorSettings.h"
#include "engine/ParameterMapping.h"
#include "core/Parameters.h"
#include "lv2/PortMap.h"
#include "effect/Programs.h"
#include "editor/TrebleEditor.h"
#include "lv2/Uris.h"

namespace {

class Lv2Ui : public EditorHost {
 public:
  Lv2Ui(bool monoPlugin, LV2UI_Write_Function writer, LV2UI_Controller host, const LV2UI_Touch* touchFeature)
      : mono(monoPlugin), write(writer), controller(host), touch(touchFeature), editor(*this) {
    // The plug-in starts with the first factory preset; the ports' defaults say the same.
    ProgramRecord bank[kNumFactoryPresets];
    loadFactoryPresets(bank);
    for (int32_t index : kProgramApplyOrder) {
      ranges[index] = lv2port::declaredRange(index);
      apply(index, bank[0].get(index));
    }
  }

  // The plug-in's rate, from the host's options or the plug-in's own port: the readouts'
  // frequencies are limited as the engine limits them at it.
  void setSampleRate(float rate) {
    if (!(rate >= 1.0f && rate <= 768000.0f) || rate == readoutRate) return;
    readoutRate = rate;
    for (int32_t index : {kFreq, kMinFreq}) {
      apply(index, values[index]);
      editor.setParameter(index, values[index]);
    }
  }

  // The host's ui:scaleFactor; without one the display decides.
  void setScaleFactor(float factor) { editor.setHostScale(factor); }

  bool open(void* parent) {
    // LV2 hosts give no knob mode: a vertical drag, as LV2 UIs usually have, unless the user's
    // setting says otherwise.
    editor.setKnobMode(chooseKnobMode(0, readEditorSettings(), kLinearMode));
    if (!editor.open(parent) || !editor.getFrame()->hasNativeWindow()) return false;
    if (mono) showMono();
    return true;
  }
  uintptr_t widget() const { return editor.getFrame()->getNativeWindow()->nativeHandle(); }
  int width() const { return editor.width(); }
  int height() const { return editor.height(); }
  void idle() { editor.getFrame()->idle(); }
  // The window within the host's: shown and hidden on the host's word.
  // On the window's own display connection, whose errors (a parent the host destroyed first)
  // it keeps to itself: 0 when done.
  int setShown(bool shown) { return editor.getFrame()->getNativeWindow()->setVisible(shown) ? 0 : 1; }

  // A port's value from the host.
  void portEvent(uint32_t port, float value) {
    if (port < (uint32_t)kNumParams) {
      const int32_t index = (int32_t)port;
      // Nothing new to show when the value held already gives this port value (a port value
      // maps back to one of the normalised values that give it, not always to the one held).
      const float held = lv2port::toPort(index, values[index]);
      if (std::memcmp(&held, &value, 4) == 0) return;
      const float v = lv2port::toNormalised(index, lv2port::limitToRange(value, ranges[index]));
      apply(index, v);
      editor.setParameter(index, v);
      if (mono) showMono();
    } else if (port == lv2port::kSampleRatePort) {
      setSampleRate(value);
    } else if (port == lv2port::kOverEnhancedPort || port == lv2port::kPeakOverPort) {
      const int lamp = port == lv2port::kOverEnhancedPort ? IndicatorSink::kOverEnhancedLamp : IndicatorSink::kPeakOverLamp;
      lamps[lamp] = value;
      float pushed[5] = {};
      pushed[lamp] = value;
      editor.push(1u << lamp, pushed);
    }
  }

  // EditorHost
  float getParameter(int32_t index) override { return isParameterIndex(index) ? values[index] : 0.0f; }
  void setParameter(int32_t index, float value) override {
    if (!isParameterIndex(index)) return;
    // The port carries the value in the readout's unit, in which a few neighbouring normalised
    // values can share one port value: the editor holds the one the plug-in will take from it.
    const float port = lv2port::limitToRange(lv2port::toPort(index, value), ranges[index]);
    const float v = lv2port::toNormalised(index, port);
    apply(index, v);
    write(controller, (uint32_t)index, sizeof(float), 0, &port);
    editor.setParameter(index, v);
  }
  void automateParameter(int32_t index, float value) override { setParameter(index, value); }
  float getEngineValue(int32_t index) override {
    return isParameterIndex(index) ? engineValueOf(index, quantities, values[index]) : 0.0f;
  }
  float getLampState(int lamp) override { return lamp == 0 || lamp == 1 ? lamps[lamp] : 0.0f; }
  void editorOpened(bool) override {}
  void beginGesture(int32_t index) override {
    if (touch) touch->touch(touch->handle, (uint32_t)index, true);
  }
  void endGesture(int32_t index) override {
    if (touch) touch->touch(touch->handle, (uint32_t)index, false);
  }
  // The mono plug-in, or the stereo one set to mono, runs without the Enhancer, and the
  // plug-in ignores its switch there.
  bool isLocked(int32_t index) override {
    return index == kProcessEnh && (mono || quantities.monoSetting >= 0.5f);
  }

 private:
  void apply(int32_t index, float v) {
    values[index] = v;
    mapParameter(quantities, index, v, readoutRate);
  }
  // The mono plug-in runs the mono path whatever its StereoMono port says: its buttons show it.
  void showMono() {
    float pushed[5] = {};
    pushed[IndicatorSink::kStereoMonoButton] = 1.0f;
    editor.push(1u << IndicatorSink::kStereoMonoButton | 1u << IndicatorSink::kProcessEnhButton, pushed);
  }

  const bool mono;
  const LV2UI_Write_Function write;
  const LV2UI_Controller controller;
  const LV2UI_Touch* const touch;
  float values[kNumParams] = {};
  lv2port::Range ranges[kNumParams];
  float lamps[2] = {};
  float readoutRate = 44100.0f;  // until the host or the plug-in says otherwise
  EngineQuantities quantities;
  TrebleEditor editor;
};

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
  for (const LV2_Feature* const* f = features; f && *f; ++f)
    if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
  return nullptr;
}

// A number among the host's options (ui:scaleFactor, param:sampleRate), or 0 when it gives none.
float floatOption(const LV2_Feature* const* features, const char* uri) {
  const auto* map = static_cast<const LV2_URID_Map*>(findFeature(features, LV2_URID__map));
  const auto* option = static_cast<const LV2_Options_Option*>(findFeature(features, LV2_OPTIONS__options));
  if (!map || !option) return 0.0f;
  const LV2_URID key = map->map(map->handle, uri);
  const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
  const LV2_URID doubleType = map->map(map->handle, LV2_ATOM__Double);
  for (; option->key || option->value; ++option) {
    if (option->key != key || !option->value) continue;
    if (option->type == floatType && option->size == sizeof(float)) return *static_cast<const float*>(option->value);
    if (option->type == doubleType && option->size == sizeof(double))
      return float(*static_cast<const double*>(option->value));
  }
  return 0.0f;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
  const bool stereo = pluginUri && std::strcmp(pluginUri, TAV_LV2_STEREO_URI) == 0;
  const bool mono = pluginUri && std::strcmp(pluginUri, TAV_LV2_MONO_URI) == 0;
  void* parent = const_cast<void*>(findFeature(features, LV2_UI__parent));
  if ((!stereo && !mono) || !write || !parent || !widget) return nullptr;
  Lv2Ui* ui = new (std::nothrow) Lv2Ui(mono, write, controller,
                                       static_cast<const LV2UI_Touch*>(findFeature(features, LV2_UI__touch)));
  if (!ui) return nullptr;
  ui->setScaleFactor(floatOption(features, LV2_UI__scaleFactor));
  ui->setSampleRate(floatOption(features, LV2_PARAMETERS__sampleRate));
  if (!ui->open(parent)) {
    delete ui;
    return nullptr;
  }
  *widget = (LV2UI_Widget)ui->widget();
  if (auto resize = static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize)))
    resize->ui_resize(resize->handle, ui->width(), ui->height());
  return ui;
}

void cleanup(LV2UI_Handle handle) { delete static_cast<Lv2Ui*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  if (format != 0 || size != sizeof(float) || !buffer) return;
  float value;
  std::memcpy(&value, buffer, sizeof value);
  static_cast<Lv2Ui*>(handle)->portEvent(port, value);
}

int idle(LV2UI_Handle handle) {
  static_cast<Lv2Ui*>(handle)->idle();
  return 0;
}

int show(LV2UI_Handle handle) { return static_cast<Lv2Ui*>(handle)->setShown(true); }
int hide(LV2UI_Handle handle) { return static_cast<Lv2Ui*>(handle)->setShown(false); }

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Show_Interface kShow = {show, hide};

const void* extensionData(const char* uri) {
  if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
  if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
  return nullptr;
}

const LV2UI_Descriptor kDescriptor = {TAV_LV2_UI_URI, instantiate, cleanup, portEvent, extensionData};

}  // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &kDescriptor : nullptr;
}
