// The straightforward per-frame block driver, kept as the tests' reference for the fast engine:
// same interface and the same results, bit for bit, one frame at a time.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/EngineQuantities.h"
#include "tests/engine/ReferenceSections.h"
#include "engine/TrebleEngine.h"

namespace reference {

// Drives the four audio sections over a block, holding their filter, envelope and delay state from
// one call to the next, while callers set the public quantities in q. buildTables() has to come
// before the first process() call, because the two lookup tables have no initial contents.
// suspend() and requestDelayClear() clear nothing on the spot: each raises an atomic flag, so the
// accessors still show the old state right after them.
class ReferenceEngine {
 public:
  EngineQuantities q;

  void setIndicatorDelay(int32_t delay);
  void buildTables();
  void suspend() { resetRequested.store(true, std::memory_order_release); }
  void requestDelayClear() { delayClearRequested.store(true, std::memory_order_release); }

  void process(float** inputs, float** outputs, int32_t frames, float sampleRate, bool replacing,
               EngineHost& host, IndicatorSink* sink);

  const HissRemover& hissState() const { return hiss; }
  const Transients& transientsState() const { return transients; }
  const Harmonics& harmonicsState() const { return harmonics; }
  const Enhancer& enhancerState() const { return enhancer; }
  float overEnhancedFlagValue() const { return overEnhancedFlag; }
  float peakOverFlagValue() const { return peakOverFlag; }
  int32_t historyWriteIndex() const { return historyWrite; }
  int32_t historyReadIndex() const { return historyRead; }
  const float* overEnhancedHistoryData() const { return overEnhancedHistory; }
  const float* peakOverHistoryData() const { return peakOverHistory; }
  float overCountValue() const { return overCount; }
  const float* expTableData() const { return expTable; }
  const float* mantissaTableData() const { return mantissaTable; }

 private:
  void applyPendingResets();
  void readConstants(BlockConstants& k, float sampleRate);
  void clearRunningState();

  HissRemover hiss;
  Enhancer enhancer;
  Transients transients;
  Harmonics harmonics;
  BiquadCoefs bandPassInUse, highPassInUse;

  // The shaper indexes this by the top eight mantissa bits and expTable by the eight exponent
  // bits, so 256 entries each cover any float without a range check.
  float mantissaTable[256];
  float expTable[256];

  float overEnhancedHistory[256] = {};
  float peakOverHistory[256] = {};
  // (historyWrite - historyRead) & 255 is the delay in entries, 1 at the start; write 3 and read
  // 250 give 9.
  int32_t historyWrite = 1, historyRead = 0;
  float overEnhancedFlag = 0, peakOverFlag = 0, overCount = 0;

  std::atomic<bool> resetRequested{false};
  std::atomic<bool> delayClearRequested{false};
};

}  // namespace reference
