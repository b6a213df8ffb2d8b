// Every float and index of an engine's running state, named, for comparing two engines bit
// for bit and for scanning the state for subnormals. Works on the product engine and on the
// reference engine alike.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

struct StateItem {
  std::string name;
  float value;
};

template <class Engine>
std::vector<StateItem> stateFloats(const Engine& e) {
  std::vector<StateItem> items;
  auto add = [&items](const char* name, int index, float v) {
    items.push_back({std::string(name) + "[" + std::to_string(index) + "]", v});
  };
  const auto& h = e.hissState();
  add("cutCoef", 0, h.cutCoef);
  add("cutPole", 0, h.cutPole);
  add("levelStereo", 0, h.levelStereo);
  add("levelMono", 0, h.levelMono);
  for (int c = 0; c < 2; ++c) {
    add("detectLow1", c, h.detectLow1[c]);
    add("detectLow2", c, h.detectLow2[c]);
    add("audioLow1", c, h.audioLow1[c]);
    add("audioLow2", c, h.audioLow2[c]);
    for (int i = 0; i < 256; ++i) add(c ? "delayLineR" : "delayLineL", i, h.delayLine[c][i]);
  }
  const auto& en = e.enhancerState();
  const auto& t = e.transientsState();
  const auto& hm = e.harmonicsState();
  for (int c = 0; c < 2; ++c) {
    add("enhPrevious", c, en.previous[c]);
    add("enhDifference", c, en.difference[c]);
    add("tranPrevious", c, t.previous[c]);
    add("tranDiff1", c, t.diff1[c]);
    add("tranPrevDiff1", c, t.prevDiff1[c]);
    add("tranDiff2", c, t.diff2[c]);
    add("tranSmooth", c, t.smooth[c]);
    add("tranEnv", c, t.env[c]);
    for (const auto* f : {&hm.bandPass[c], &hm.shapedHighPass[c], &hm.linearHighPass[c]}) {
      const char* name = f == &hm.bandPass[c] ? "bandPass" : f == &hm.shapedHighPass[c] ? "shapedHP" : "linearHP";
      add((std::string(name) + ".x1").c_str(), c, f->x1);
      add((std::string(name) + ".x2").c_str(), c, f->x2);
      add((std::string(name) + ".y1").c_str(), c, f->y1);
      add((std::string(name) + ".y2").c_str(), c, f->y2);
    }
  }
  for (int i = 0; i < 256; ++i) {
    add("overEnhancedHistory", i, e.overEnhancedHistoryData()[i]);
    add("peakOverHistory", i, e.peakOverHistoryData()[i]);
  }
  add("overEnhancedFlag", 0, e.overEnhancedFlagValue());
  add("peakOverFlag", 0, e.peakOverFlagValue());
  return items;
}

template <class Engine>
std::vector<int32_t> stateIndices(const Engine& e) {
  return {e.hissState().delayWrite, e.hissState().delayRead, e.historyWriteIndex(), e.historyReadIndex()};
}

// Bit equality, with any NaN equal to any other (payloads are not part of the result).
inline bool sameBits(float a, float b) {
  if (a != a && b != b) return true;
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

inline bool isSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

}  // namespace testing_support
