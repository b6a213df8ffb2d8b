// Signals at every sample rate a host may run: each factory preset and random settings, seven
// kinds of input, three block patterns, separate and in-place buffers, stereo and mono hosts.
// No output sample may be NaN, infinite or subnormal, and in place must equal separate. Then
// long silence after loud input, in process: no subnormal anywhere in the engine's state. The
// time per block of silence against noise is printed; it depends on the machine's load, so it
// is a figure to read, not a check.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/engine/EngineState.h"
#include "core/Parameters.h"
#include "tests/support/PluginFixture.h"
#include "shell/TrebleEnhancerEdit.h"

using namespace testing_support;

namespace {

enum class Input { Silence, Dc, FullScaleNoise, ClippedSquare, Impulses, QuietNoise, Tiny, kCount };
enum class Blocks { Constant, Random, Single, kCount };

const char* inputName(Input k) {
  static const char* names[] = {"silence", "dc", "noise", "square", "impulses", "quiet", "1e-30"};
  return names[(int)k];
}

void makeInput(Input kind, size_t n, float rate, uint32_t seed, std::vector<float>& l, std::vector<float>& r) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> full(-1.0f, 1.0f);
  l.resize(n);
  r.resize(n);
  for (size_t i = 0; i < n; ++i) {
    switch (kind) {
      case Input::Silence: l[i] = r[i] = 0.0f; break;
      case Input::Dc: l[i] = 0.5f, r[i] = -0.25f; break;
      case Input::FullScaleNoise: l[i] = full(rng), r[i] = full(rng); break;
      case Input::ClippedSquare: {
        // A 1 kHz sine driven far into clipping: full-scale edges with flat tops.
        const float s = 8.0f * std::sin(6.2831853f * 1000.0f * (float)i / rate);
        l[i] = std::max(-1.0f, std::min(1.0f, s));
        r[i] = -l[i];
        break;
      }
      case Input::Impulses: l[i] = r[i] = (i % 4410 == 0) ? 1.0f : 0.0f; break;
      case Input::QuietNoise: l[i] = 1e-6f * full(rng), r[i] = 1e-6f * full(rng); break;
      case Input::Tiny: l[i] = (i & 1) ? 1e-30f : -1e-30f, r[i] = 1e-30f; break;
      default: break;
    }
  }
}

struct Tally {
  long renders = 0, frames = 0, nonFinite = 0, subnormal = 0, inPlaceMismatches = 0;
};

// One setting on one host: fresh instances render the same input with separate buffers and
// in place, in the given block pattern.
void render(const vsthost::HostConfig& config, int program, const std::vector<float>* randomSet, Input kind,
            Blocks pattern, size_t frames, Tally& t) {
  auto separate = makePlugin(config);
  auto inPlace = makePlugin(config);
  for (auto* fx : {separate.get(), inPlace.get()}) {
    fx->setProgram(program);
    if (randomSet)
      for (VstInt32 i = 0; i < kNumParams; ++i) fx->setParameter(i, (*randomSet)[i]);
  }
  std::vector<float> inL, inR;
  makeInput(kind, frames, config.sampleRate, (uint32_t)program * 7 + (uint32_t)kind, inL, inR);
  std::vector<float> outL(frames), outR(frames), ipL = inL, ipR = inR;
  std::mt19937 sizes(99);
  for (size_t pos = 0; pos < frames;) {
    size_t n = pattern == Blocks::Constant ? 512 : pattern == Blocks::Single ? 1 : sizes() % 4097;
    n = std::min(n, frames - pos);
    float* in[2] = {inL.data() + pos, inR.data() + pos};
    float* out[2] = {outL.data() + pos, outR.data() + pos};
    float* same[2] = {ipL.data() + pos, ipR.data() + pos};
    separate->processReplacing(in, out, (VstInt32)n);
    inPlace->processReplacing(same, same, (VstInt32)n);
    pos += n;
  }
  for (size_t i = 0; i < frames; ++i) {
    for (float v : {outL[i], outR[i]}) {
      t.nonFinite += !std::isfinite(v);
      t.subnormal += isSubnormal(v);
    }
    t.inPlaceMismatches += !sameBits(outL[i], ipL[i]) || !sameBits(outR[i], ipR[i]);
  }
  ++t.renders;
  t.frames += (long)frames;
}

const float kRates[] = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 44100.5f, 48000.0f, 96000.0f, 192000.0f, 384000.0f};

}  // namespace

TEST(Signals, EveryRatePresetAndInputGivesCleanOutput) {
  // Factory presets 0..10, then random settings with every value in 0..1.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::vector<float>> randomSets(5, std::vector<float>(kNumParams));
  for (auto& set : randomSets)
    for (float& v : set) v = unit(rng);

  Tally t;
  int combination = 0;
  for (float rate : kRates) {
    for (int setting = 0; setting < 11 + (int)randomSets.size(); ++setting) {
      const std::vector<float>* randomSet = setting >= 11 ? &randomSets[setting - 11] : nullptr;
      for (int k = 0; k < (int)Input::kCount; ++k, ++combination) {
        const Blocks pattern = (Blocks)(combination % (int)Blocks::kCount);
        const size_t frames = pattern == Blocks::Single ? 4096 : (size_t)(rate / 6.0f);
        vsthost::HostConfig config;
        config.sampleRate = rate;
        config.secondInputConnected = combination % 4 != 3;  // a quarter of them on a mono host
        const Tally before = t;
        render(config, setting % 11, randomSet, (Input)k, pattern, frames, t);
        EXPECT_EQ(t.nonFinite + t.subnormal + t.inPlaceMismatches,
                  before.nonFinite + before.subnormal + before.inPlaceMismatches)
            << "rate " << rate << " setting " << setting << " input " << inputName((Input)k) << " blocks "
            << (int)pattern << (config.secondInputConnected ? " stereo" : " mono");
      }
    }
  }
  std::printf("signals: %ld renders, %ld frames, %ld non-finite, %ld subnormal, %ld in-place mismatches\n", t.renders,
              t.frames, t.nonFinite, t.subnormal, t.inPlaceMismatches);
  EXPECT_EQ(t.nonFinite, 0);
  EXPECT_EQ(t.subnormal, 0);
  EXPECT_EQ(t.inPlaceMismatches, 0);
}

// Values outside 0..1, NaN included, go into the formulas unchanged: whatever comes out, the
// effect must neither crash nor hang, and must come back to finite output once the value is
// sane again.
TEST(Signals, OutOfRangeParameterValuesNeitherCrashNorStick) {
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1e30f, -1e30f, 1e-40f};
  long nonFiniteAfter = 0;
  for (VstInt32 index = 0; index < kNumParams; ++index) {
    for (float value : odd) {
      auto fx = makePlugin();
      StereoBlock b(1024);
      makeInput(Input::FullScaleNoise, 1024, 44100.0f, (uint32_t)index, b.inL, b.inR);
      fx->setParameter(index, value);
      for (int block = 0; block < 4; ++block) fx->processReplacing(b.inputs(), b.outputs(), 1024);
      fx->dispatch(effGetParamDisplay, index, 0, b.outL.data());
      // Back to the preset, with the running state cleared as a host does after a reset.
      fx->setProgram(0);
      fx->suspend();
      fx->resume();
      for (int block = 0; block < 8; ++block) {
        fx->processReplacing(b.inputs(), b.outputs(), 1024);
        for (size_t i = 0; i < 1024; ++i) nonFiniteAfter += !std::isfinite(b.outL[i]) || !std::isfinite(b.outR[i]);
      }
    }
  }
  EXPECT_EQ(nonFiniteAfter, 0);
}

namespace {

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct SilenceRun {
  long subnormalState = 0, subnormalOutput = 0;
  double noiseSecondsPerBlock = 0, silenceSecondsPerBlock = 0;
};

// Loud input, then 60 s of silence, on the effect in process with its editor open.
SilenceRun loudThenSilence(int program, float rate) {
  SilenceRun result;
  TrebleEnhancerEdit* object = new TrebleEnhancerEdit(quietHost);
  AEffect* e = object->getAeffect();
  e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rate);
  e->dispatcher(e, effSetProgram, 0, program, nullptr, 0);
  e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
  e->dispatcher(e, effEditOpen, 0, 0, nullptr, 0);

  const size_t block = 512;
  std::vector<float> loudL, loudR, squareL, squareR;
  makeInput(Input::FullScaleNoise, block, rate, 1, loudL, loudR);
  makeInput(Input::ClippedSquare, block, rate, 1, squareL, squareR);
  std::vector<float> silent(block, 0.0f), outL(block), outR(block);
  float* out[2] = {outL.data(), outR.data()};
  const long blocksPerSecond = (long)(rate / (float)block);

  auto timed = [&](float* inL, float* inR, long count) {
    float* in[2] = {inL, inR};
    const auto start = std::chrono::steady_clock::now();
    for (long b = 0; b < count; ++b) {
      e->processReplacing(e, in, out, (VstInt32)block);
      for (size_t i = 0; i < block; ++i) result.subnormalOutput += isSubnormal(outL[i]) + isSubnormal(outR[i]);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (double)count;
  };
  result.noiseSecondsPerBlock = timed(loudL.data(), loudR.data(), 5 * blocksPerSecond);
  timed(squareL.data(), squareR.data(), blocksPerSecond);
  result.subnormalOutput = 0;  // only the silence counts
  timed(silent.data(), silent.data(), 50 * blocksPerSecond);
  result.silenceSecondsPerBlock = timed(silent.data(), silent.data(), 10 * blocksPerSecond);

  for (const StateItem& item : stateFloats(object->getEngine())) {
    if (isSubnormal(item.value)) {
      ++result.subnormalState;
      ADD_FAILURE() << item.name << " = " << item.value << " (program " << program << ", " << rate << " Hz)";
    }
  }
  e->dispatcher(e, effClose, 0, 0, nullptr, 0);
  return result;
}

}  // namespace

TEST(Signals, LongSilenceAfterLoudInputLeavesNoSubnormal) {
  const unsigned savedModes = _mm_getcsr();
  // Bit 15 flush-to-zero and bit 6 denormals-are-zero off, as a host may leave them.
  _mm_setcsr(savedModes & ~((1u << 15) | (1u << 6)));
  double worstRatio = 0;
  struct Case {
    int program;
    float rate;
  };
  std::vector<Case> cases;
  for (int p = 0; p < 11; ++p) cases.push_back({p, 44100.0f});
  for (float rate : {8000.0f, 96000.0f, 384000.0f}) cases.push_back({0, rate});
  for (const Case& c : cases) {
    const SilenceRun run = loudThenSilence(c.program, c.rate);
    EXPECT_EQ(run.subnormalState, 0) << "program " << c.program << " at " << c.rate;
    EXPECT_EQ(run.subnormalOutput, 0) << "program " << c.program << " at " << c.rate;
    worstRatio = std::max(worstRatio, run.silenceSecondsPerBlock / run.noiseSecondsPerBlock);
  }
  std::printf("silence: %zu runs of 60 s, worst time per block silence/noise %.2f\n", cases.size(), worstRatio);
  RecordProperty("worstSilenceToNoiseRatio", std::to_string(worstRatio));
  _mm_setcsr(savedModes);
}
