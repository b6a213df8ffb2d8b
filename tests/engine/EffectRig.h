// The effect object in process, behind a minimal host callback, for tests that need the
// engine's state as well as its output.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/TrebleEnhancer.h"

namespace testing_support {

class EffectRig {
 public:
  explicit EffectRig(bool secondInputConnected = true, float sampleRate = 44100.0f)
      : connected(secondInputConnected), fx(std::make_unique<TrebleEnhancer>(&callback)) {
    fx->getAeffect()->user = this;
    if (sampleRate != 44100.0f) {
      fx->setSampleRate(sampleRate);
      fx->setProgram(0);
    }
  }

  TrebleEnhancer& effect() { return *fx; }
  TrebleEngine& engine() { return fx->getEngine(); }
  void set(int32_t index, float value) { fx->setParameter(index, value); }
  // Every section switch off except those named (kProcessHiss, kProcessEnh, ...).
  void only(std::initializer_list<int32_t> sections) {
    for (int32_t s : {kProcessHiss, kProcessEnh, kProcessTran, kProcessHarm}) {
      bool on = false;
      for (int32_t t : sections) on = on || t == s;
      set(s, on ? 1.0f : 0.0f);
    }
  }

  // Runs the signal through in blocks of `block` frames; returns the two output channels.
  void run(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
           std::vector<float>& outR, size_t block = 512, bool replacing = true) {
    outL.assign(inL.size(), 0.0f);
    outR.assign(inL.size(), 0.0f);
    for (size_t pos = 0; pos < inL.size(); pos += block) {
      const size_t n = std::min(block, inL.size() - pos);
      float* in[2] = {const_cast<float*>(inL.data() + pos), const_cast<float*>(inR.data() + pos)};
      float* out[2] = {outL.data() + pos, outR.data() + pos};
      if (replacing)
        fx->processReplacing(in, out, (VstInt32)n);
      else
        fx->process(in, out, (VstInt32)n);
    }
  }
  std::vector<float> runLeft(const std::vector<float>& inL, const std::vector<float>& inR, size_t block = 512) {
    std::vector<float> outL, outR;
    run(inL, inR, outL, outR, block);
    return outL;
  }

 private:
  static VstIntPtr VSTCALLBACK callback(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*,
                                        float) {
    switch (opcode) {
      case audioMasterVersion: return 2400;
      case audioMasterPinConnected: {
        const EffectRig* rig = e ? static_cast<const EffectRig*>(e->user) : nullptr;
        return (value == 0 && index == 1 && rig && !rig->connected) ? 1 : 0;
      }
      default: return 0;
    }
  }

  bool connected;
  std::unique_ptr<TrebleEnhancer> fx;
};

}  // namespace testing_support
