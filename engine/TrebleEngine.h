// The block driver: stereo/mono decision, per-block constants, the sections in their fixed
// order, the output stage and the two indicator histories. A block runs in runs of up to
// kRunFrames frames, each section over the whole run before the next section starts.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/Indicators.h"
#include "engine/ParameterMapping.h"
#include "engine/BlockConstants.h"
#include "engine/HissRemover.h"
#include "engine/Enhancer.h"
#include "engine/Transients.h"
#include "engine/Harmonics.h"
#include "engine/OutputStage.h"

// What the engine needs from the effect around it, called on the audio thread.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  // False only when the host reports the second input as not connected.
  virtual bool isSecondInputConnected() = 0;
  // The current kStereoMono value, and where a detected value is written back.
  virtual float storedStereoMono() = 0;
  virtual void storeStereoMono(float value) = 0;
};

class TrebleEngine {
 public:
  TrebleEngine();

  EngineQuantities q;

  // Construction: the indicator delay and the lookup tables.
  void setIndicatorDelay(int32_t delay);
  void buildTables();

  // Clears the running state. The clearing itself happens on the audio thread at the start
  // of the next block, so it never races a block in progress.
  void suspend() { pending.fetch_or(kResetPending, std::memory_order_release); }
  // kProcessHiss was set: the lookahead ring is cleared before the next block.
  void requestDelayClear() { pending.fetch_or(kDelayClearPending, std::memory_order_release); }

  void process(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
               EngineHost& host, IndicatorSink* sink);

  // Frames by which the output trails the input under the current switches: the hiss
  // remover's lookahead while it runs, none otherwise. Any thread; what a host is told.
  int32_t latencyFrames() const { return q.processOn != 0 && q.hissOn != 0 ? kLookaheadFrames : 0; }

  // State, for tests and tools.
  const HissRemover& hissState() const { return hiss; }
  const Transients& transientsState() const { return transients; }
  Harmonics::Histories harmonicsState() const { return harmonics.histories(); }
  const Enhancer& enhancerState() const { return enhancer; }
  float overEnhancedFlagValue() const { return overEnhancedFlag; }
  float peakOverFlagValue() const { return peakOverFlag; }
  int32_t historyWriteIndex() const { return historyWrite; }
  int32_t historyReadIndex() const { return historyRead; }
  const float* overEnhancedHistoryData() const { return overEnhancedHistory; }
  const float* peakOverHistoryData() const { return peakOverHistory; }
  // The last block's constants and its count of over-enhanced frames.
  const BlockConstants& blockConstants() const { return constants; }
  float overCountValue() const { return overCount; }
  const float* expTableData() const { return expTable; }
  const float* mantissaTableData() const { return mantissaTable; }
  void applyPendingResets();

 private:
  // Reads them as of the change count `stamp`, loaded before.
  void readConstants(float sampleRate, uint32_t stamp);
  void clearRunningState();
  void runStereo(const float* inL, const float* inR, float* outL, float* outR, int n, bool replacing);
  void runMono(const float* in, float* outL, float* outR, int n, bool replacing);
  // A block of one frame: every section and the output stage on the frame in registers,
  // without the run buffers and the passes over them.
  void frameStereo(const float* inL, const float* inR, float* outL, float* outR, bool replacing);
  void frameMono(const float* in, float* outL, float* outR, bool replacing);
  // The sections' recursions over a run, every frame through all of them in one loop.
  template <bool kSecondOrder>
  void sectionsStereo(int n);
  template <bool kSecondOrder, bool kWide>
  void sectionsStereoIn(int n);
  template <bool kSecondOrder>
  void sectionsStereoWide(int n);
  template <bool kSecondOrder, bool kWide, bool kTransients, bool kHarmonics>
  void detectAndBend(int n);
  template <bool kSecondOrder>
  void sectionsMono(int n);
  template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
  void monoSections(int n);
  template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
  void monoSectionsAvx2(int n);
  template <bool kSecondOrder, bool kHiss, bool kTransients, bool kHarmonics>
  void monoLoop(int n);

  HissRemover hiss;
  Enhancer enhancer;
  Transients transients;
  Harmonics harmonics;
  BiquadCoefs bandPassInUse, highPassInUse;

  float mantissaTable[256];
  float expTable[256];

  float overEnhancedHistory[256] = {};
  float peakOverHistory[256] = {};
  int32_t historyWrite = 1, historyRead = 0;
  float overEnhancedFlag = 0, peakOverFlag = 0, overCount = 0;
  BlockConstants constants{};

  // What the derived constants were last computed from; they change only with these.
  struct DerivedFrom {
    float rate, threshold, openSpeed, closeSpeed, tranRelease, driveCurve;
  };
  DerivedFrom derivedFrom{};
  bool derivedValid = false;
  uint32_t constantsStamp = 0;
  float rateRead = 0;  // the sample rate they were read for, before its clamp
  // The stereo/mono values of the last block that found them settled, and its decision: while
  // neither value changes, the next block needs no decision either.
  float settledSetting = -1.0f, settledStored = -1.0f;
  bool settledMono = false, settledValid = false;
  int64_t overFrames = 0;
  bool peakOver = false;

  // One run: the signal x (interleaved L, R on the stereo path), y (the output), the
  // detector signal and envelope of the Transients and the four terms per frame of the
  // Harmonics.
  alignas(32) float runX[2 * kRunFrames];
  alignas(32) float runY[2 * kRunFrames];
  alignas(32) float runDetect[2 * kRunFrames];
  alignas(32) float runEnv[2 * kRunFrames];
  alignas(32) float runTerms[4 * kRunFrames];

  // What suspend and requestDelayClear asked for, one bit each, taken at the next block start.
  enum : uint32_t { kResetPending = 1, kDelayClearPending = 2 };
  std::atomic<uint32_t> pending{0};
};
