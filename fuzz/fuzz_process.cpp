// Fuzzes parameter, program, rate and block sequences. Any value is accepted without a crash;
// while every value set is finite and in 0..1, the rate is one hosts use and the input is
// finite and within full scale, every output sample must be finite.
#include <cmath>
#include <vector>

#include "fuzz/FuzzEffect.h"

namespace {

// The default case below draws an index from 0 to 7, so that range must follow the number of
// entries. A rate from this table leaves the finiteness check on; an arbitrary one turns it off.
const float kRates[] = {8000.0f, 22050.0f, 44100.0f, 44100.5f, 48000.0f, 96000.0f, 192000.0f, 384000.0f};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  vsthost::HostConfig config;
  config.secondInputConnected = in.ConsumeBool();
  // Each input gets its own effect, so no state carries over from one input to the next. Its
  // destructor closes it on return.
  auto fx = vsthost::Plugin::create(&fuzzing::makeEffect, config);
  if (!fx) fuzzing::finding("the effect refused a normal host");
  fx->open();
  fx->resume();
  // Goes from true to false only: once a value or sample outside the promise has gone in, the rest
  // of the input runs without the output check.
  bool sane = true;  // the finiteness promise holds
  std::vector<float> inL, inR, outL, outR;
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0: case 1: case 2: case 3: {
        // Half the draws name a parameter from 0 to 22; the others take any 32-bit index, negative
        // ones included.
        const VstInt32 index = in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(0, 22) : in.ConsumeIntegral<VstInt32>();
        float value;
        if (in.ConsumeIntegralInRange<int>(0, 7) != 0) {
          value = in.ConsumeProbability<float>();
        } else {
          value = in.ConsumeFloatingPoint<float>();
          // An index outside 0 to 22 leaves the promise standing. The negated form also catches
          // NaN, for which both comparisons are false.
          if (index >= 0 && index < 23 && !(value >= 0.0f && value <= 1.0f)) sane = false;
        }
        fx->setParameter(index, value);
        break;
      }
      case 4: case 5: case 6: {
        const int32_t n = in.ConsumeIntegralInRange<int32_t>(0, 1024);
        const int kind = in.ConsumeIntegralInRange<int>(0, 3);
        inL.resize(n);
        inR.resize(n);
        outL.assign(n, 0.0f);
        outR.assign(n, 0.0f);
        for (int32_t i = 0; i < n; ++i) {
          switch (kind) {
            case 0: inL[i] = inR[i] = 0.0f; break;
            case 1:
              // Dividing by 32768 gives -1 to just under 1, so this kind needs no range check.
              inL[i] = (float)in.ConsumeIntegral<int16_t>() / 32768.0f;
              inR[i] = (float)in.ConsumeIntegral<int16_t>() / 32768.0f;
              break;
            // Left is a full-scale square wave that flips every 32 samples; right is a sine.
            case 2: inL[i] = (i & 32) ? 1.0f : -1.0f, inR[i] = std::sin(0.05f * (float)i); break;
            default: {
              inL[i] = in.ConsumeFloatingPoint<float>();
              inR[i] = in.ConsumeFloatingPoint<float>();
              // False for NaN and infinities as well as for samples beyond full scale.
              if (!(std::fabs(inL[i]) <= 1.0f && std::fabs(inR[i]) <= 1.0f)) sane = false;
            }
          }
        }
        const int mode = in.ConsumeIntegralInRange<int>(0, 2);
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        // Mode 0 replaces, mode 1 accumulates, and mode 2 replaces in place, with the input
        // buffers as outputs. The check below reads whichever pair was written.
        float** target = mode == 2 ? ins : outs;
        if (mode == 1)
          fx->process(ins, target, n);
        else
          fx->processReplacing(ins, target, n);
        // An accumulating block adds to zeroed buffers here, so its result is the output too.
        if (sane)
          for (int32_t i = 0; i < n; ++i)
            if (!std::isfinite(target[0][i]) || !std::isfinite(target[1][i]))
              fuzzing::finding("a non-finite output sample from finite settings in 0..1");
        break;
      }
      case 7:
        // The number may be negative, and sane stays as it is, so blocks after an odd program
        // request are still checked.
        fx->dispatch(effSetProgram, 0, in.ConsumeIntegralInRange<VstIntPtr>(-4, 40));
        break;
      case 8:
        if (in.ConsumeBool()) {
          fx->suspend();
        } else {
          fx->resume();
        }
        break;
      default:
        if (in.ConsumeBool()) {
          fx->setSampleRate(kRates[in.ConsumeIntegralInRange<int>(0, 7)]);
        } else {
          fx->setSampleRate(in.ConsumeFloatingPoint<float>());
          sane = false;
        }
        break;
    }
  }
  return 0;
}
