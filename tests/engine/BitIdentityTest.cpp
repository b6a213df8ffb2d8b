// The engine against the straightforward per-frame reference: every output sample and every
// state value bit for bit, on each run-wide kernel set the processor has (SSE2, AVX2), for
// the factory presets and random settings, on both paths, for
// several block sizes, with process and processReplacing, through parameter changes,
// suspend, sample-rate changes and switches flipping mid-stream.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/EffectRig.h"
#include "tests/engine/EngineState.h"
#include "tests/engine/MusicSignal.h"
#include "tests/engine/ReferenceEngine.h"
#include "tests/engine/ReferenceTwin.h"
#include "numeric/detmath.h"

using namespace testing_support;

namespace {

std::string firstStateDifference(const TrebleEngine& a, const reference::ReferenceEngine& b) {
  const auto fa = stateFloats(a), fb = stateFloats(b);
  for (size_t i = 0; i < fa.size(); ++i)
    if (!sameBits(fa[i].value, fb[i].value))
      return fa[i].name + ": " + std::to_string(fa[i].value) + " vs " + std::to_string(fb[i].value);
  if (stateIndices(a) != stateIndices(b)) return "ring or history indices";
  if (!sameBits(a.overCountValue(), b.overCountValue())) return "overCount";
  return "";
}

uint32_t nextRandom(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}
float uniform(uint32_t& s) { return (float)nextRandom(s) / 16777216.0f; }

// Settings applied on top of a program: none for the presets, all of 0..16 for random sets
// (now and then outside 0..1, as stored values may be).
std::vector<std::pair<int32_t, float>> randomSettings(uint32_t seed) {
  std::vector<std::pair<int32_t, float>> s;
  for (int32_t i = 0; i <= kOutput; ++i) s.push_back({i, uniform(seed) * 1.2f - 0.05f});
  for (int32_t i = kProcessHarm; i <= kProcessHiss; ++i) s.push_back({i, uniform(seed) < 0.7f ? 1.0f : 0.0f});
  return s;
}

enum class Path { Stereo, MonoUnconnected, MonoBySetting };

struct Scenario {
  int program;   // 0..10, or -1 for a random set
  uint32_t seed;
  Path path;
};

std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info) {
  const Scenario& s = info.param;
  const char* path = s.path == Path::Stereo ? "Stereo" : s.path == Path::MonoUnconnected ? "MonoUnconnected"
                                                                                           : "MonoBySetting";
  return (s.program >= 0 ? "Program" + std::to_string(s.program) : "Random" + std::to_string(s.seed)) + path;
}

std::vector<Scenario> allScenarios() {
  std::vector<Scenario> all;
  for (Path path : {Path::Stereo, Path::MonoUnconnected, Path::MonoBySetting}) {
    for (int p = 0; p < 11; ++p) all.push_back({p, 0, path});
    for (uint32_t seed : {11u, 22u, 33u}) all.push_back({-1, seed, path});
  }
  return all;
}

// Runs `input` through the effect and the reference side by side in blocks of `block`,
// with events along the way; stops at the first difference.
void compareRun(const Scenario& sc, const StereoSignal& input, size_t block, bool replacing) {
  SCOPED_TRACE("block " + std::to_string(block) + (replacing ? " processReplacing" : " process"));
  EffectRig rig(sc.path != Path::MonoUnconnected);
  if (sc.program >= 0) rig.effect().setProgram(sc.program);
  for (const auto& s : randomSettings(sc.seed))
    if (sc.program < 0) rig.set(s.first, s.second);
  if (sc.path == Path::MonoBySetting) rig.set(kStereoMono, 1.0f);
  ReferenceTwin twin(rig, sc.path != Path::MonoUnconnected);
  auto set = [&](int32_t index, float value) {
    rig.set(index, value);
    if (index == kProcessHiss) twin.engine.requestDelayClear();
  };

  const size_t total = input.left.size();
  std::vector<float> outA[2], outB[2];
  for (auto* o : {outA, outB})
    for (int c = 0; c < 2; ++c) o[c].assign(block, 0.0f);
  uint32_t seed = 99 + (uint32_t)block;
  size_t sinceStateCheck = 0;
  int event = 0;
  for (size_t pos = 0; pos < total;) {
    // Events, each once, at the first block boundary past its point.
    const double at = (double)pos / (double)total;
    if (event == 0 && at > 0.3) {
      for (int32_t i : {kThresh, kSlope, kFreq, kQ, kDrive, kOutput, kEnhanceS}) set(i, uniform(seed));
      set(kSaturation, 1.0f);
      set(kProcessHiss, 1.0f);
      ++event;
    } else if (event == 1 && at > 0.45) {
      rig.effect().suspend();
      twin.engine.suspend();
      ++event;
    } else if (event == 2 && at > 0.6) {
      rig.effect().setSampleRate(96000.0f);
      set(kMinFreq, 0.3f);
      ++event;
    } else if (event == 3 && at > 0.7) {
      set(kProcess, 0.0f);
      ++event;
    } else if (event == 4 && at > 0.72) {
      set(kProcess, 1.0f);
      set(kProcessTran, 0.0f);
      set(kProcessHarm, 1.0f);
      set(kProcessEnh, 1.0f);
      ++event;
    } else if (event == 5 && at > 0.85) {
      set(kProcessTran, 1.0f);
      set(kProcessHiss, 0.0f);
      set(kHarmonics, 0.9f);
      ++event;
    }
    twin.sync();

    const size_t n = std::min(block, total - pos);
    float* in[2] = {const_cast<float*>(input.left.data() + pos), const_cast<float*>(input.right.data() + pos)};
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c) outA[c][i] = outB[c][i] = replacing ? 0.0f : uniform(seed) - 0.5f;
    float* a[2] = {outA[0].data(), outA[1].data()};
    float* b[2] = {outB[0].data(), outB[1].data()};
    if (replacing)
      rig.effect().processReplacing(in, a, (VstInt32)n);
    else
      rig.effect().process(in, a, (VstInt32)n);
    twin.process(in, b, (int32_t)n, replacing);
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(sameBits(outA[c][i], outB[c][i]))
            << "frame " << pos + i << " channel " << c << ": " << outA[c][i] << " vs " << outB[c][i];
    pos += n;
    sinceStateCheck += n;
    if (sinceStateCheck >= 4096 || pos == total) {
      sinceStateCheck = 0;
      const std::string difference = firstStateDifference(rig.engine(), twin.engine);
      ASSERT_EQ(difference, "") << "after frame " << pos;
      ASSERT_TRUE(sameBits(rig.engine().peakOverFlagValue(), twin.engine.peakOverFlagValue()));
    }
  }
}

// The run-wide kernel sets the processor offers; the engine must give the same bits on each.
std::vector<detmath::Kernels> kernelSets() {
  if (detmath::avx2Available()) return {detmath::Kernels::Sse2, detmath::Kernels::Avx2};
  return {detmath::Kernels::Sse2};
}
class KernelChoice {
 public:
  explicit KernelChoice(detmath::Kernels k) : trace(__FILE__, __LINE__, k == detmath::Kernels::Sse2 ? "SSE2" : "AVX2") {
    detmath::useKernels(k);
  }
  ~KernelChoice() { detmath::useKernels(before); }

 private:
  const detmath::Kernels before = detmath::kernels();
  ::testing::ScopedTrace trace;
};

class BitIdentity : public ::testing::TestWithParam<Scenario> {};
INSTANTIATE_TEST_SUITE_P(Scenarios, BitIdentity, ::testing::ValuesIn(allScenarios()), scenarioName);

}  // namespace

TEST_P(BitIdentity, OutputAndStateMatchTheReference) {
  static const StereoSignal input = musicSignal(3 * 44100);
  for (detmath::Kernels kernels : kernelSets()) {
    const KernelChoice choice(kernels);
    // 9 and 253: runs of an odd length from 8 frames up, where the wide loops leave a tail.
    for (size_t block : {1u, 7u, 9u, 64u, 253u, 4096u})
      for (bool replacing : {true, false}) {
        compareRun(GetParam(), input, block, replacing);
        if (HasFatalFailure()) return;
      }
  }
}

// Inputs no host should send still give the same bits: infinities, NaN, huge values (the
// largest overflow the filters' state into infinities and NaNs), subnormals, exact zeros
// and values that cancel the guard.
TEST(BitIdentityHostile, ExtremeInputs) {
  const float specials[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 1e-40f, -1e-42f,
                            0.0f, -0.0f, 1e-8f, -1e-8f, 2.0f, -2.0f, 1.41f, 3.4e38f, -3.4e38f};
  StereoSignal input = musicSignal(44100);
  uint32_t seed = 5;
  for (size_t i = 0; i < input.left.size(); i += 1 + nextRandom(seed) % 3000) {
    input.left[i] = specials[nextRandom(seed) % std::size(specials)];
    input.right[(i * 7) % input.right.size()] = specials[nextRandom(seed) % std::size(specials)];
  }
  for (detmath::Kernels kernels : kernelSets()) {
    const KernelChoice choice(kernels);
    for (Path path : {Path::Stereo, Path::MonoUnconnected})
      for (size_t block : {1u, 7u, 64u, 4096u}) {
        compareRun({0, 0, path}, input, block, true);
        if (HasFatalFailure()) return;
      }
  }
}

// A host that passes one buffer for both outputs gets what adding the frames one by one
// gives, L before R, as from the reference (the engine's wide copy to the outputs must not
// change that order).
TEST(BitIdentityHostile, OneBufferForBothOutputs) {
  const StereoSignal input = musicSignal(8192);
  for (bool stereo : {true, false})
    for (bool replacing : {true, false})
      for (size_t block : {1u, 7u, 64u}) {
        SCOPED_TRACE(std::string(stereo ? "stereo" : "mono") + (replacing ? " replacing" : " adding") + " block " +
                     std::to_string(block));
        EffectRig rig(stereo);
        rig.effect().setProgram(2);
        ReferenceTwin twin(rig, stereo);
        std::vector<float> outA(block), outB(block);
        uint32_t seed = 3;
        for (size_t pos = 0; pos + block <= input.left.size(); pos += block) {
          for (size_t i = 0; i < block; ++i) outA[i] = outB[i] = uniform(seed) - 0.5f;
          float* in[2] = {const_cast<float*>(input.left.data() + pos), const_cast<float*>(input.right.data() + pos)};
          float* a[2] = {outA.data(), outA.data()};
          float* b[2] = {outB.data(), outB.data()};
          if (replacing)
            rig.effect().processReplacing(in, a, (VstInt32)block);
          else
            rig.effect().process(in, a, (VstInt32)block);
          twin.process(in, b, (int32_t)block, replacing);
          for (size_t i = 0; i < block; ++i)
            ASSERT_TRUE(sameBits(outA[i], outB[i])) << "frame " << pos + i << ": " << outA[i] << " vs " << outB[i];
        }
      }
}

namespace {

// One block of `input` from `pos` through the effect and the reference, replacing; the first
// sample that differs, or "".
std::string firstDifferenceInBlock(EffectRig& rig, ReferenceTwin& twin, const StereoSignal& input, size_t pos,
                                   size_t n) {
  std::vector<float> outA[2], outB[2];
  for (int c = 0; c < 2; ++c) outA[c].assign(n, 0.0f), outB[c].assign(n, 0.0f);
  float* in[2] = {const_cast<float*>(input.left.data() + pos), const_cast<float*>(input.right.data() + pos)};
  float* a[2] = {outA[0].data(), outA[1].data()};
  float* b[2] = {outB[0].data(), outB[1].data()};
  rig.effect().processReplacing(in, a, (VstInt32)n);
  twin.process(in, b, (int32_t)n, true);
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 2; ++c)
      if (!sameBits(outA[c][i], outB[c][i]))
        return "frame " + std::to_string(pos + i) + " channel " + std::to_string(c) + ": " +
               std::to_string(outA[c][i]) + " vs " + std::to_string(outB[c][i]);
  return "";
}

}  // namespace

// One quantity at a time changes between blocks, the sample rate among them: a block-start
// constant that the engine fails to work out again after a change of just one of its inputs
// shows here.
TEST(BitIdentityChanges, EachInputAloneBetweenBlocks) {
  const StereoSignal input = musicSignal(44100);
  EffectRig rig;
  rig.effect().setProgram(1);
  ReferenceTwin twin(rig, true);
  const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
  uint32_t seed = 7;
  constexpr size_t kBlock = 64;
  for (size_t pos = 0, change = 0; pos + kBlock <= input.left.size(); pos += kBlock, ++change) {
    const int32_t which = (int32_t)(change % (kNumParams + 1));
    if (which == kNumParams) {
      rig.effect().setSampleRate(rates[(change / (kNumParams + 1)) % 4]);
    } else if (which != kStereoMono && which != kProcess) {
      const float v = which >= kProcessHarm ? (uniform(seed) < 0.5f ? 0.0f : 1.0f) : uniform(seed);
      rig.set(which, v);
      if (which == kProcessHiss) twin.engine.requestDelayClear();
    }
    twin.sync();
    ASSERT_EQ(firstDifferenceInBlock(rig, twin, input, pos, kBlock), "") << "after a change of " << which;
  }
  EXPECT_EQ(firstStateDifference(rig.engine(), twin.engine), "");
}

// The hiss remover's clamp of its cutoff where its ends meet or cross: a lowest cutoff above
// the upper bound (while the level holds, the clamp then alternates between the two ends;
// 1.01 is above both paths' bounds), at it, and an ordinary one, each switched in mid-stream so that the stored cutoff starts
// outside the new bounds. No frequency maps to such values, so they are set directly; the
// threshold moves so that the level passes through opening, holding and closing.
TEST(BitIdentityCutoff, LowestCutoffAtAndAboveTheUpperBound) {
  const StereoSignal input = musicSignal(44100);
  constexpr size_t kBlock = 64;
  for (detmath::Kernels kernels : kernelSets()) {
    const KernelChoice choice(kernels);
    for (bool stereo : {true, false})
      for (float lowest : {1.01f, 0.995f, 0.99f, 1.0f, 0.05f}) {
        SCOPED_TRACE(std::string(stereo ? "stereo" : "mono") + ", lowest cutoff " + std::to_string(lowest));
        EffectRig rig(stereo);
        rig.only({kProcessHiss});
        rig.set(kSpeed, 0.0f);
        ReferenceTwin twin(rig, stereo);
        uint32_t seed = 3;
        for (size_t pos = 0, blocks = 0; pos + kBlock <= input.left.size(); pos += kBlock, ++blocks) {
          if (blocks % 40 == 0) rig.set(kThresh, 0.2f + 0.6f * uniform(seed));
          if (blocks % 160 == 0) {
            rig.engine().q.minCoef = blocks % 320 == 0 ? lowest : 0.3f;
            rig.engine().q.changes.fetch_add(1);
          }
          twin.sync();
          ASSERT_EQ(firstDifferenceInBlock(rig, twin, input, pos, kBlock), "");
        }
        EXPECT_EQ(firstStateDifference(rig.engine(), twin.engine), "");
      }
  }
}
