// The effect as a VST 2 host sees it: the format-neutral core on the VST 2 base, with the
// interface record, the host queries and the answers to the host's requests.
#pragma once
#include "vst/AudioEffect.h"
#include "effect/Effect.h"

class TrebleEnhancer : public AudioEffectX, public Effect {
 public:
  explicit TrebleEnhancer(audioMasterCallback master);
  ~TrebleEnhancer() override;

  // Any thread, lock-free and wait-free (ParameterChanges).
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  // Designs the rate-dependent quantities for a new rate at once; the audio thread takes the
  // rate from its next block.
  void setSampleRate(float newRate) override;
  // Audio thread.
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

  // UI thread.
  void setProgram(VstInt32 index) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  float getVu() override;
  void suspend() override;
  void resume() override {}
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool copyProgram(VstInt32 destination) override;
  bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override { return 1; }

  // Set by the editor's open and close.
  SharedInt editorOpen{0};

 protected:
  // Where the engine's values for the editor go while it is open (set by the editor part).
  IndicatorSink* indicatorSink = nullptr;

 private:
  bool isSecondInputConnected() override { return isInputConnected(1); }
  VstInt32 currentLatency() override { return engine.latencyFrames(); }
  // Applies a program's values in their fixed order; false for an index outside the bank.
  bool applyProgram(VstInt32 index);

  SharedFloat vu{0};
  // Latency changes reach the host only once it holds the effect, and once per program.
  bool latencyToHost = false;
  std::atomic<bool> applyingProgram{false};
};

// Set when an editor cannot be created; never cleared.
extern bool outOfMemory;
