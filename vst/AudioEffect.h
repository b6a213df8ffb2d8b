// Interface base classes of a VST 2 effect: own the interface record, route host requests
// through the dispatcher to virtual operations, and wrap the host callback.
#pragma once
#include <atomic>
#include <cstdint>

#include "vst/AEffEditor.h"
#include "vst/TavExtensions.h"
#include "vst/vst2abi.h"

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback master, VstInt32 programCount, VstInt32 paramCount);
  virtual ~AudioEffect();

  // Parameters (any thread).
  virtual void setParameter(VstInt32 index, float value) {}
  virtual float getParameter(VstInt32 index) { return 0; }
  // Sets a parameter as if the host had done it, then tells the host.
  virtual void setParameterAutomated(VstInt32 index, float value);

  AEffect* getAeffect() { return &cEffect; }
  void setEditor(AEffEditor* newEditor);
  AEffEditor* getEditor() const { return editor; }

  // Audio (audio thread).
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames) {}
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {}

  // Every request that has no direct entry in the interface record arrives here.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  virtual void open() {}
  virtual void close() {}
  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgram(VstInt32 program) { curProgram = program; }
  virtual void setProgramName(char* name) {}
  virtual void getProgramName(char* name) { *name = 0; }
  virtual void getParameterLabel(VstInt32 index, char* label) {}
  virtual void getParameterDisplay(VstInt32 index, char* text) {}
  virtual void getParameterName(VstInt32 index, char* text) {}
  virtual float getVu() { return 0; }
  virtual VstInt32 getChunk(void** data, bool isPreset = false) { return 0; }
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) { return 0; }
  virtual void setSampleRate(float newRate) { sampleRate = newRate; }
  virtual void setBlockSize(VstInt32 newSize) { blockSize = newSize; }
  virtual void suspend() {}
  virtual void resume() {}

  // Set-up of the interface record.
  virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  virtual void setNumInputs(VstInt32 inputs) { cEffect.numInputs = inputs; }
  virtual void setNumOutputs(VstInt32 outputs) { cEffect.numOutputs = outputs; }
  virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
  virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
  virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
  virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
  virtual void setRealtimeQualities(VstInt32 qualities) { cEffect.realQualities = qualities; }
  virtual void setOfflineQualities(VstInt32 qualities) { cEffect.offQualities = qualities; }
  virtual void setInitialDelay(VstInt32 delay);

  virtual float getSampleRate() { return sampleRate; }
  virtual VstInt32 getBlockSize() { return blockSize; }

  // Host queries.
  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();
  // True unless the host answers that the input is not connected.
  virtual bool isInputConnected(VstInt32 input);
  virtual bool isOutputConnected(VstInt32 output);

  // Text tools: exactly eight characters of number, or of decibels.
  virtual void dB2string(float value, char* text);
  virtual void float2string(float value, char* text);

  // The host's processing thread: the one that last called process or processReplacing since
  // processing was switched on. Called by the interface entries.
  void noteAudioThread();
  bool onAudioThread() const;
  // Sends the notices (a latency change, a display update) that arrived on the audio thread,
  // once a request comes on another.
  void announcePending() {
    if ((latencyPending.load(std::memory_order_relaxed) || displayPending.load(std::memory_order_relaxed)) &&
        !onAudioThread())
      announceNow();
  }

 protected:
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
  }
  // The delay, in frames, by which the effect's output trails its input right now.
  virtual VstInt32 currentLatency() { return getInitialDelay(); }
  // The delay may have changed: the interface record takes the new value at once, and the host
  // is told (audioMasterIOChanged) at once off the audio thread; on it, the news waits for the
  // next request made on another thread, since the host may do anything in answer.
  void latencyMayHaveChanged();
  // Many parameters may have changed at once: the host is asked to re-read everything it shows
  // of the effect (audioMasterUpdateDisplay), off the audio thread at once and from it, as a
  // latency change, with the next request made on another thread.
  void updateDisplay();
  VstInt32 getInitialDelay() const { return __atomic_load_n(&cEffect.initialDelay, __ATOMIC_RELAXED); }

  void setFlag(VstInt32 flag, bool state) {
    if (state)
      cEffect.flags |= flag;
    else
      cEffect.flags &= ~flag;
  }

  // Set by the host's requests and read by the audio thread: whole 32-bit values.
  std::atomic<float> sampleRate{44100.f};
  AEffEditor* editor = nullptr;
  audioMasterCallback audioMaster;
  VstInt32 numPrograms;
  VstInt32 numParams;
  std::atomic<VstInt32> curProgram{0};
  std::atomic<VstInt32> blockSize{1024};
  AEffect cEffect;

 private:
  void announceLatency();
  void announceNow();
  std::atomic<uintptr_t> audioThread{0};
  std::atomic<bool> latencyPending{false}, displayPending{false};
};

// The 2.x extensions: more requests, pin descriptions, names and host queries.
class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback master, VstInt32 programCount, VstInt32 paramCount)
      : AudioEffect(master, programCount, paramCount) {}

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  virtual bool canParameterBeAutomated(VstInt32 index) { return true; }
  virtual bool string2parameter(VstInt32 index, char* text) { return false; }
  virtual VstInt32 getNumCategories() { return 1; }
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) { return false; }
  virtual bool copyProgram(VstInt32 destination) { return false; }
  virtual void inputConnected(VstInt32 index, bool state) {}
  virtual void outputConnected(VstInt32 index, bool state) {}
  virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
  virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
  virtual VstInt32 getPlugCategory() { return 0; }
  virtual bool setBypass(bool onOff) { return false; }
  virtual bool getEffectName(char* name) { return false; }
  virtual bool getErrorText(char* text) { return false; }
  virtual bool getVendorString(char* text) { return false; }
  virtual bool getProductString(char* text) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  virtual VstInt32 canDo(char* text) { return 0; }
  virtual VstInt32 getGetTailSize() { return 0; }
  virtual bool keysRequired() { return false; }
  virtual VstInt32 getVstVersion() { return 2; }
  virtual VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) { return 0; }

  // Host queries of the 2.x interface.
  virtual VstInt32 getInputLatency() { return (VstInt32)callHost(audioMasterGetInputLatency); }
  virtual VstInt32 getOutputLatency() { return (VstInt32)callHost(audioMasterGetOutputLatency); }
  // The user begins and ends an edit of a parameter in the editor (a drag, a click): the
  // host groups the changes between as one gesture (touch automation, one undo step).
  virtual bool beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
  virtual bool endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }
  // The knob mode the host asks for (0 circular, also from a host that does not know the
  // question; 1 relative circular; 2 linear).
  virtual VstInt32 getHostKnobMode() { return (VstInt32)callHost(audioMasterGetKnobMode); }
  // Asks the host for its block size (a host may answer by calling effSetBlockSize) and
  // returns the stored block size.
  virtual VstInt32 updateBlockSize();
  virtual float updateSampleRate();
  // Asks the host to give the editor's window a new size; true when it says it did.
  virtual bool sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
  }
};

// Bounded copy into a host buffer of `size` bytes, always terminated.
void vstCopyString(char* destination, const char* source, size_t size);
