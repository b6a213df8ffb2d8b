// Interface base classes: the interface record's entry points and the dispatcher.
#include "vst/AudioEffect.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <cmath>
#include <cstring>

#include "core/ValueText.h"

namespace {

// Turns the host's plain C calls into virtual calls on the AudioEffect whose address sits in the
// record's object field. Each entry finds that object, then either notes the audio thread (the two
// process entries) or sends waiting notices (parameter and dispatcher entries, except on close)
// before it calls the virtual method. AudioEffectX's dispatcher takes its own opcodes first and
// hands the rest to the base. Latency and display notices raised on the audio thread wait in
// atomic flags until a request arrives on another thread. After effClose the object is gone, and
// the record with it.
AudioEffect* effectOf(AEffect* e) { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

// Never 0 for a running thread; costs no system call.
uintptr_t currentThread() {
#if defined(_WIN32)
  return (uintptr_t)GetCurrentThreadId();
#else
  return (uintptr_t)pthread_self();
#endif
}

VstIntPtr VSTCALLBACK dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt) {
  AudioEffect* effect = effectOf(e);
  if (!effect) return 0;
  // Skipped on close, so that no waiting notice calls the host about an effect that is going away.
  if (opcode != effClose) effect->announcePending();
  VstIntPtr result = effect->dispatcher(opcode, index, value, ptr, opt);
  if (opcode == effClose) {
    // close() has run inside dispatcher while the derived object was still whole. The record is a
    // member of the object, so e dangles from here on.
    delete effect;
    return 1;
  }
  return result;
}

void VSTCALLBACK processEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (AudioEffect* effect = effectOf(e)) {
    // Noted before processing, so that a latency or display change raised inside process already
    // finds onAudioThread() true and waits.
    effect->noteAudioThread();
    effect->process(inputs, outputs, frames);
  }
}

void VSTCALLBACK processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  if (AudioEffect* effect = effectOf(e)) {
    effect->noteAudioThread();
    effect->processReplacing(inputs, outputs, frames);
  }
}

void VSTCALLBACK setParameterEntry(AEffect* e, VstInt32 index, float value) {
  if (AudioEffect* effect = effectOf(e)) {
    // Does nothing when the host automates from the audio thread: the flags then stay set for a
    // later request.
    effect->announcePending();
    effect->setParameter(index, value);
  }
}

float VSTCALLBACK getParameterEntry(AEffect* e, VstInt32 index) {
  AudioEffect* effect = effectOf(e);
  if (!effect) return 0.f;
  effect->announcePending();
  return effect->getParameter(index);
}

}  // namespace

void vstCopyString(char* destination, const char* source, size_t size) {
  if (!destination || size == 0) return;
  size_t n = 0;
  // Stops one short of size to leave room for the terminator: with size 8, "abcdefghij" becomes
  // "abcdefg". The source must not be null.
  while (n + 1 < size && source[n]) {
    destination[n] = source[n];
    ++n;
  }
  destination[n] = 0;
}

AEffEditor::AEffEditor(AudioEffect* owner) : effect(owner) {
  // Registering hands over ownership: the effect's destructor deletes the editor it holds then, so
  // the editor must come from new.
  if (effect) effect->setEditor(this);
}

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
  // Zeroes what is not set below: flags, initial delay, reserved fields and the double-precision
  // entry, which stays null.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatchEntry;
  cEffect.process = processEntry;
  cEffect.setParameter = setParameterEntry;
  cEffect.getParameter = getParameterEntry;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.f;
  // Stored as an AudioEffect pointer, the same type effectOf casts back to; a derived pointer
  // could differ in address under multiple inheritance.
  cEffect.object = this;
  cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  // The pointer alone does not announce the ability; canProcessReplacing sets the flag for that.
  cEffect.processReplacing = processReplacingEntry;
}

AudioEffect::~AudioEffect() {
  // Derived parts are already destroyed here, so an editor destructor that calls the effect
  // reaches only the base versions of its virtual methods.
  delete editor;
  editor = nullptr;
}

// Keeps the editor flag in step with the pointer. A replaced editor is not deleted; it stays the
// caller's to free.
void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // Set first, so that a host reading the parameter back during the callback gets the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setInitialDelay(VstInt32 delay) { __atomic_store_n(&cEffect.initialDelay, delay, __ATOMIC_RELAXED); }

void AudioEffect::noteAudioThread() {
  const uintptr_t self = currentThread();
  // The usual block costs one read; the shared value is written only when the host changes
  // threads.
  if (audioThread.load(std::memory_order_relaxed) != self) audioThread.store(self, std::memory_order_relaxed);
}

// While no thread is noted the stored value is 0, which matches no running thread, so the answer
// is false.
bool AudioEffect::onAudioThread() const { return audioThread.load(std::memory_order_relaxed) == currentThread(); }

void AudioEffect::latencyMayHaveChanged() {
  const VstInt32 latency = currentLatency();
  // The record holds the last value seen. If it goes from 0 to 64 on the audio thread, 64 is
  // stored and the notice waits; further calls with 64 stop here. Going back to 0 before the
  // notice is sent still leaves one notice, and the host then reads 0.
  if (latency == getInitialDelay()) return;
  // The record is right at once (a host may read it whenever it likes); the host is told only
  // off the audio thread.
  setInitialDelay(latency);
  if (onAudioThread())
    latencyPending.store(true, std::memory_order_relaxed);
  else
    announceLatency();
}

void AudioEffect::updateDisplay() {
  // Repeated calls on the audio thread merge into one waiting notice.
  if (onAudioThread())
    displayPending.store(true, std::memory_order_relaxed);
  else
    callHost(audioMasterUpdateDisplay);
}

void AudioEffect::announceNow() {
  if (latencyPending.load(std::memory_order_relaxed)) announceLatency();
  // Exchange reads and clears in one step, so a request raised after it is kept for the next
  // round.
  if (displayPending.exchange(false, std::memory_order_relaxed)) callHost(audioMasterUpdateDisplay);
}

void AudioEffect::announceLatency() {
  // Cleared before the call, because the host may answer with requests that pass through
  // announcePending; a flag still set would send the notice again from inside itself. A direct
  // announcement also settles an older waiting one.
  latencyPending.store(false, std::memory_order_relaxed);
  callHost(audioMasterIOChanged);
}

VstInt32 AudioEffect::getMasterVersion() {
  VstInt32 version = (VstInt32)callHost(audioMasterVersion);
  // A host that answers 0 counts as version 1; 0 is returned only without a host callback.
  return audioMaster ? (version ? version : 1) : 0;
}

VstInt32 AudioEffect::getCurrentUniqueId() { return (VstInt32)callHost(audioMasterCurrentId); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(VstInt32 input) {
  // The host answers 0 for a connected pin, and callHost gives 0 without a host, so both count as
  // connected. The last argument picks the side: 0 for inputs, 1 for outputs.
  return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
  return callHost(audioMasterPinConnected, output, 1) == 0;
}

void AudioEffect::float2string(float value, char* text) { numberText(value, text); }

void AudioEffect::dB2string(float value, char* text) { decibelText(value, text); }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // Compared at full pointer width before narrowing: on 64 bits, 4294967297 would otherwise
      // turn into program 1.
      if (value >= 0 && value < numPrograms) setProgram((VstInt32)value);
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (!ptr) return 0;
      setProgramName((char*)ptr);
      return 0;
    case effGetProgramName:
      if (!ptr) return 0;
      getProgramName((char*)ptr);
      return 0;
    case effGetParamLabel:
      if (!ptr) return 0;
      // The index is passed on unchecked, here and in the two requests below, so overrides must
      // cope with one outside the parameter range.
      getParameterLabel(index, (char*)ptr);
      return 0;
    case effGetParamDisplay:
      if (!ptr) return 0;
      getParameterDisplay(index, (char*)ptr);
      return 0;
    case effGetParamName:
      if (!ptr) return 0;
      getParameterName(index, (char*)ptr);
      return 0;
    case effGetVu:
      // Maps 0..1 to 0..32767 and drops the fraction: 0.5 gives 16383.
      return (VstIntPtr)(getVu() * 32767.f);
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize((VstInt32)value);
      return 0;
    case effMainsChanged:
      if (!value) {
        // With processing off, the thread that processed is no longer the audio thread.
        audioThread.store(0, std::memory_order_relaxed);
        // Must follow the reset above: if the host switches off from the thread that processed,
        // dispatchEntry held the notices back, and only now can they go out.
        announcePending();
        suspend();
      } else {
        // No audio thread is noted until the first process call, so changes raised in resume are
        // announced at once.
        resume();
      }
      return 0;
    case effEditGetRect:
      if (!editor || !ptr) return 0;
      return editor->getRect((ERect**)ptr) ? 1 : 0;
    case effEditOpen:
      return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effIdentify:
      return kEffectIdentify;
    case effGetChunk:
      if (!ptr) return 0;
      // The answer is the byte count, and the data's address goes through ptr. A nonzero index
      // asks for the current program alone, not the whole bank.
      return getChunk((void**)ptr, index != 0);
    case effSetChunk:
      if (!ptr) return 0;
      return setChunk(ptr, (VstInt32)value, index != 0);
    default:
      return 0;
  }
}

VstInt32 AudioEffectX::updateBlockSize() {
  callHost(audioMasterGetBlockSize);
  return blockSize;
}

float AudioEffectX::updateSampleRate() {
  VstIntPtr rate = callHost(audioMasterGetSampleRate);
  // An answer of 0, also given without a host, keeps the stored rate, which starts at 44100.
  if (rate > 0) setSampleRate((float)rate);
  return sampleRate;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents:
      return 0;
    case effCanBeAutomated:
      return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
      if (!ptr) return 0;
      return string2parameter(index, (char*)ptr) ? 1 : 0;
    case effGetNumProgramCategories:
      return getNumCategories();
    case effGetProgramNameIndexed:
      if (!ptr) return 0;
      // Here value carries the category and index the program.
      return getProgramNameIndexed((VstInt32)value, index, (char*)ptr) ? 1 : 0;
    case effCopyProgram:
      return copyProgram(index) ? 1 : 0;
    case effConnectInput:
      inputConnected(index, value != 0);
      return 1;
    case effConnectOutput:
      outputConnected(index, value != 0);
      return 1;
    case effGetInputProperties:
      if (!ptr) return 0;
      return getInputProperties(index, (VstPinProperties*)ptr) ? 1 : 0;
    case effGetOutputProperties:
      if (!ptr) return 0;
      return getOutputProperties(index, (VstPinProperties*)ptr) ? 1 : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
      if (!ptr) return 0;
      return getEffectName((char*)ptr) ? 1 : 0;
    case effGetErrorText:
      if (!ptr) return 0;
      return getErrorText((char*)ptr) ? 1 : 0;
    case effGetVendorString:
      if (!ptr) return 0;
      return getVendorString((char*)ptr) ? 1 : 0;
    case effGetProductString:
      if (!ptr) return 0;
      return getProductString((char*)ptr) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      // ptr goes through unchecked, since some vendor requests, such as the scale request, carry
      // their data in opt.
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      if (!ptr) return 0;
      return canDo((char*)ptr);
    case effGetTailSize:
      return getGetTailSize();
    case effGetParameterProperties:
      return 0;
    case effKeysRequired:
      // Inverted: 1 means no keys are needed, while 0 is also what an unhandled request gets.
      return keysRequired() ? 0 : 1;
    case effGetVstVersion:
      return getVstVersion();
    case effSetEditKnobMode:
      return editor && editor->setKnobMode((VstInt32)value) ? 1 : 0;
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}
