// The effect: construction order, parameter store and write-back, texts, programs, pins.
#include "shell/TrebleEnhancer.h"

#include <cstdio>
#include <cstring>
#include <new>


bool outOfMemory = false;

namespace {

constexpr VstInt32 kUniqueId = vstFourCC('Q', 'z', 'L', 'v');

// Blocks of indicator delay for the host's output latency, worked out once.
int32_t indicatorDelayFor(VstInt32 latency, VstInt32 block) {
  if (latency <= 1 || block <= 1) return 1;
  const float blocks = (float)latency / (float)block * 100.0f / 130.0f;
  if (blocks > 255.0f) return 255;
  return (int32_t)blocks;
}

}  // namespace

// The core allocates the program bank first, before the record is set up.
TrebleEnhancer::TrebleEnhancer(audioMasterCallback master) : AudioEffectX(master, kNumPrograms, kNumParams) {
  setNumInputs(2);
  setNumOutputs(2);
  hasVu(true);
  canProcessReplacing(true);
  setUniqueID(kUniqueId);

  const VstInt32 latency = getOutputLatency();
  const VstInt32 block = updateBlockSize();
  engine.setIndicatorDelay(indicatorDelayFor(latency, block));

  if (!programs) return;
  loadPresetsAndTables();
  applyProgram(0);  // the host does not know the effect yet: nothing to tell it
  suspend();
  setInitialDelay(currentLatency());
  latencyToHost = true;
}

TrebleEnhancer::~TrebleEnhancer() = default;

void TrebleEnhancer::setParameter(VstInt32 index, float value) {
  if (storeParameter(index, value, curProgram)) {
    if ((index == kProcessHiss || index == kProcess) && latencyToHost && !applyingProgram) latencyMayHaveChanged();
  }
  if (editor) editor->postUpdate();
}

float TrebleEnhancer::getParameter(VstInt32 index) { return storedValue(index); }

void TrebleEnhancer::setSampleRate(float newRate) {
  // The quantities first, so that the block that first runs at the new rate finds them designed
  // for it when the host changes the rate while processing.
  changeRate(newRate);
  AudioEffectX::setSampleRate(newRate);
}

void TrebleEnhancer::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  runBlock(inputs, outputs, sampleFrames, sampleRate, false, indicatorSink);
}

void TrebleEnhancer::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  runBlock(inputs, outputs, sampleFrames, sampleRate, true, indicatorSink);
}

void TrebleEnhancer::suspend() { suspendEngine(indicatorSink); }

float TrebleEnhancer::getVu() {
  const float value = vu;
  vu = 0.0f;
  return value;
}

void TrebleEnhancer::setProgram(VstInt32 index) {
  if (!applyProgram(index)) return;
  // Every parameter may have changed at once: a host re-reads them all (its own controls and
  // automation lanes) only when asked.
  updateDisplay();
}

bool TrebleEnhancer::applyProgram(VstInt32 index) {
  if (!programs || index < 0 || index >= kNumPrograms) return false;
  curProgram = index;
  const ProgramRecord& record = programs[index];
  applyingProgram = true;
  for (int32_t parameter : kProgramApplyOrder) setParameter(parameter, record.get(parameter));
  applyingProgram = false;
  if (latencyToHost) latencyMayHaveChanged();
  if (editor) editor->postUpdate();
  return true;
}

void TrebleEnhancer::setProgramName(char* name) {
  if (!programs) return;
  vstCopyString(programs[curProgram].name, name, sizeof(programs[curProgram].name));
}

void TrebleEnhancer::getProgramName(char* name) {
  if (!programs) {
    *name = 0;
    return;
  }
  const char* stored = programs[curProgram].name;
  if (std::strcmp(stored, "Init") == 0) {
    char numbered[40];
    std::snprintf(numbered, sizeof(numbered), "%s %d", stored, (int)curProgram + 1);
    vstCopyString(name, numbered, kVstMaxProgNameLen);
  } else {
    vstCopyString(name, stored, kVstMaxProgNameLen);
  }
}

bool TrebleEnhancer::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
  if (!programs || index < 0 || index >= kNumPrograms) return false;
  vstCopyString(text, programs[index].name, kVstMaxProgNameLen);
  return true;
}

bool TrebleEnhancer::copyProgram(VstInt32 destination) {
  if (!programs || destination < 0 || destination >= kNumPrograms) return false;
  if (destination != curProgram) programs[destination].copyFrom(programs[curProgram]);
  return true;
}

void TrebleEnhancer::getParameterName(VstInt32 index, char* text) {
  if (!isParameterIndex(index)) return;
  std::strcpy(text, kParameterTable[index].hostName);
}

void TrebleEnhancer::getParameterLabel(VstInt32 index, char* label) {
  if (!isParameterIndex(index)) return;
  std::strcpy(label, kParameterTable[index].hostLabel);
}

void TrebleEnhancer::getParameterDisplay(VstInt32 index, char* text) {
  if (!isParameterIndex(index)) return;
  const float value = textValue(index);
  if (kParameterTable[index].textRule == TextRule::Decibel)
    dB2string(value, text);
  else
    float2string(value, text);
}

namespace {

// Pins 0 and 1 are labelled from `format` with their number; other fields stay untouched.
bool describePin(VstInt32 index, VstPinProperties* properties, const char* format) {
  if (index < 0 || index > 1) return false;
  std::snprintf(properties->label, sizeof(properties->label), format, (int)index + 1);
  properties->flags = kVstPinIsActive | kVstPinIsStereo;
  return true;
}

}  // namespace

bool TrebleEnhancer::getInputProperties(VstInt32 index, VstPinProperties* properties) {
  return describePin(index, properties, "My %1d In");
}

bool TrebleEnhancer::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  return describePin(index, properties, "My %1d Out");
}

bool TrebleEnhancer::getEffectName(char* name) {
  vstCopyString(name, "TAV Lustrance", kVstMaxEffectNameLen);
  return true;
}

bool TrebleEnhancer::getVendorString(char* text) {
  vstCopyString(text, "TAV", kVstMaxVendorStrLen);
  return true;
}

bool TrebleEnhancer::getProductString(char* text) {
  vstCopyString(text, "The TAV treble enhancer & transient processing plug-in", kVstMaxProductStrLen);
  return true;
}
