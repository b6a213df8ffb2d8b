// The built DSP library through its LV2 entry, against the VST 2 build through our host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "tests/support/Lv2Library.h"
#include "tests/support/PluginFixture.h"
#include "lv2/PortMap.h"
#include "effect/Programs.h"
#include "lv2/Uris.h"

using namespace testing_support;

namespace {

const LV2_Descriptor* descriptor(bool mono) {
  std::string error;
  const LV2_Descriptor* d = lv2Descriptor(TAV_LV2_DSP_PATH, mono ? 1 : 0, &error);
  if (!d) ADD_FAILURE() << error;
  return d;
}

// One instance with every port connected to its own storage, in the state a host leaves the
// control ports in: their declared defaults.
struct Instance {
  const LV2_Descriptor* d;
  LV2_Handle handle;
  bool mono;
  float controls[kNumParams];
  float* ports[kNumParams];  // where each control port's value is: controls[i] unless moved
  float lamps[2] = {-1, -1};
  float latency = -1;
  std::vector<float> in[2], out[2];

  Instance(bool monoPlugin, double rate, size_t frames) : d(descriptor(monoPlugin)), mono(monoPlugin) {
    handle = d->instantiate(d, rate, "/nowhere/", nullptr);
    ProgramRecord bank[kNumFactoryPresets];
    loadFactoryPresets(bank);
    for (int32_t i = 0; i < kNumParams; ++i) controls[i] = lv2port::toPort(i, bank[0].get(i));
    for (int c = 0; c < 2; ++c) {
      in[c].assign(frames, 0.0f);
      out[c].assign(frames, 0.0f);
    }
    if (!handle) return;
    for (uint32_t i = 0; i < (uint32_t)kNumParams; ++i) d->connect_port(handle, i, ports[i] = &controls[i]);
    d->connect_port(handle, lv2port::kOverEnhancedPort, &lamps[0]);
    d->connect_port(handle, lv2port::kPeakOverPort, &lamps[1]);
    d->connect_port(handle, lv2port::kLatencyPort, &latency);
    const uint32_t channels = mono ? 1 : 2;
    for (uint32_t c = 0; c < channels; ++c) {
      d->connect_port(handle, lv2port::kFirstAudioPort + c, in[c].data());
      d->connect_port(handle, lv2port::kFirstAudioPort + channels + c, out[c].data());
    }
    d->activate(handle);
  }
  ~Instance() {
    if (handle) {
      d->deactivate(handle);
      d->cleanup(handle);
    }
  }
};

// Music-like input: noise with a slow swell and clicks, left and right apart.
void fillSignal(std::vector<float>& left, std::vector<float>& right, uint32_t seed) {
  for (size_t i = 0; i < left.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = (float)(int32_t)seed / 2147483648.0f;
    const float swell = 0.5f + 0.4f * std::sin((float)i * 0.0007f);
    left[i] = 0.6f * swell * noise + (i % 3000 == 0 ? 0.9f : 0.0f);
    right[i] = 0.3f * std::sin((float)i * 0.21f) + 0.2f * noise;
  }
}

// Both builds in the same blocks: the LV2 instance with port values, the VST 2 one with the
// normalised values our mapping gives for them (the program chosen after the rate is set).
struct Pair {
  Instance lv2;
  std::unique_ptr<vsthost::Plugin> vst;
  size_t block;

  Pair(bool mono, float rate, size_t frames, size_t blockFrames) : lv2(mono, rate, frames), block(blockFrames) {
    vsthost::HostConfig config;
    config.sampleRate = rate;
    config.secondInputConnected = !mono;
    vst = makePlugin(config);
    vst->setProgram(0);
    fillSignal(lv2.in[0], lv2.in[1], 12345);
  }

  // A host changes the ports it changes; a VST 2 host sends the same changes as parameters.
  void setPort(int32_t index, float value) {
    if (bitsOf(*lv2.ports[index]) == bitsOf(value)) return;
    *lv2.ports[index] = value;
    vst->setParameter(index, lv2port::toNormalised(index, lv2port::limitToRange(value, lv2port::declaredRange(index))));
  }

  // Renders blocks [first, last) through both and compares every output sample's bits.
  void renderAndCompare(size_t first, size_t last, const char* what) {
    StereoBlock b(block);
    for (size_t k = first; k < last; ++k) {
      const size_t at = k * block;
      std::copy(lv2.in[0].begin() + at, lv2.in[0].begin() + at + block, b.inL.begin());
      std::copy(lv2.in[1].begin() + at, lv2.in[1].begin() + at + block, b.inR.begin());
      vst->processReplacing(b.inputs(), b.outputs(), (VstInt32)block);
      const uint32_t channels = lv2.mono ? 1 : 2;
      for (uint32_t c = 0; c < channels; ++c) {
        lv2.d->connect_port(lv2.handle, lv2port::kFirstAudioPort + c, lv2.in[c].data() + at);
        lv2.d->connect_port(lv2.handle, lv2port::kFirstAudioPort + channels + c, lv2.out[c].data() + at);
      }
      lv2.d->run(lv2.handle, (uint32_t)block);
      for (size_t i = 0; i < block; ++i) {
        ASSERT_EQ(bitsOf(lv2.out[0][at + i]), bitsOf(b.outL[i])) << what << ": block " << k << " frame " << i;
        if (!lv2.mono) {
          ASSERT_EQ(bitsOf(lv2.out[1][at + i]), bitsOf(b.outR[i])) << what << ": block " << k;
        }
      }
    }
  }
};

}  // namespace

TEST(Lv2Entry, TwoPluginsAndARefusalForRatesItCannotServe) {
  ASSERT_NE(descriptor(false), nullptr);
  ASSERT_NE(descriptor(true), nullptr);
  EXPECT_STREQ(descriptor(false)->URI, TAV_LV2_STEREO_URI);
  EXPECT_STREQ(descriptor(true)->URI, TAV_LV2_MONO_URI);
  const LV2_Descriptor* d = descriptor(false);
  for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e9})
    EXPECT_EQ(d->instantiate(d, rate, "/nowhere/", nullptr), nullptr) << rate;
  for (double rate : {8000.0, 44100.0, 192000.0, 768000.0}) {
    LV2_Handle h = d->instantiate(d, rate, "/nowhere/", nullptr);
    EXPECT_NE(h, nullptr) << rate;
    if (h) d->cleanup(h);
  }
}

// Both paths, default values, a preset with Drive above 1 and odd block sizes, at two rates:
// the same samples as the VST 2 build.
TEST(Lv2Entry, RendersAsTheVst2BuildInBothPaths) {
  for (bool mono : {false, true}) {
    for (float rate : {44100.0f, 96000.0f}) {
      Pair p(mono, rate, 37 * 300, 37);
      p.renderAndCompare(0, 100, "defaults");
      ProgramRecord bank[kNumFactoryPresets];
      loadFactoryPresets(bank);
      for (int32_t i = 0; i < kNumParams; ++i) p.setPort(i, lv2port::toPort(i, bank[6].get(i)));  // drums
      p.renderAndCompare(100, 200, "drums");
      p.setPort(kFreq, 1234.5f);
      p.setPort(kOutput, 0.8f);
      p.setPort(kStereoMono, 1.0f);  // the stereo plug-in switches to the mono path; the mono one stays there
      p.renderAndCompare(200, 300, "changed");
    }
  }
}

// Values a port's range does not hold, and the poles of the formulas behind them (Drive's at
// (1/0.85)^4, 0 Hz, a Q of 0), each render as the range's nearest end (NaN as the default),
// bit for bit, through the LV2 entry and as the VST 2 build renders that value. With saturation
// off the peak stays within what the range ends give.
TEST(Lv2Entry, ValuesBeyondTheRangeRenderAsItsEnds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr size_t kBlock = 64, kBefore = 4, kAfter = 12;
  auto render = [&](int32_t index, float value, float* peak, std::vector<float>* out) {
    Pair p(false, 44100.0f, kBlock * (kBefore + kAfter), kBlock);
    p.setPort(kSaturation, 0.0f);
    p.setPort(kProcessHiss, 0.0f);  // no lookahead: a level reaches the output in the same block
    p.renderAndCompare(0, kBefore, "before");
    p.setPort(index, value);
    p.renderAndCompare(kBefore, kBefore + kAfter, lv2port::kPorts[index].symbol);
    *peak = 0.0f;
    for (int c = 0; c < 2; ++c)
      for (float x : p.lv2.out[c]) *peak = std::max(*peak, std::fabs(x));
    *out = p.lv2.out[0];
    out->insert(out->end(), p.lv2.out[1].begin(), p.lv2.out[1].end());
  };
  for (int32_t index = 0; index < kNumParams; ++index) {
    if (index == kSaturation || index == kProcessHiss) continue;
    SCOPED_TRACE(lv2port::kPorts[index].symbol);
    const lv2port::Range range = lv2port::declaredRange(index);
    float lowPeak, highPeak, initialPeak;
    std::vector<float> low, high, initial;
    render(index, range.minimum, &lowPeak, &low);
    render(index, range.maximum, &highPeak, &high);
    render(index, range.initial, &initialPeak, &initial);
    const float limit = std::max(lowPeak, highPeak);
    const struct {
      float value;
      const std::vector<float>* same;
    } cases[] = {
        {nan, &initial},
        {inf, &high},
        {-inf, &low},
        {1e30f, &high},
        {-1e30f, &low},
        {std::nextafter(range.maximum, inf), &high},
        {std::nextafter(range.minimum, -inf), &low},
        {range.maximum + 1.0f, &high},
        {range.minimum - 1.0f, &low},
        {0.0f, nullptr},     // the frequencies' and Q's pole; within the range elsewhere
        {191.64f, nullptr},  // Drive's pole, in %; above the range of most others
    };
    for (const auto& c : cases) {
      float peak;
      std::vector<float> out;
      render(index, c.value, &peak, &out);
      EXPECT_TRUE(std::isfinite(peak)) << c.value;
      EXPECT_LE(peak, std::max(limit, initialPeak)) << c.value;
      if (c.same) {
        EXPECT_EQ(out, *c.same) << c.value;
      }
    }
  }
}

// A change is seen in any port, first and last included, whether the host keeps the values
// side by side in port order, apart, or moves one port's value elsewhere between blocks; a port
// connected to nothing keeps its value.
TEST(Lv2Entry, ChangesAreSeenWhereverTheHostKeepsTheValues) {
  for (bool apart : {false, true}) {
    Pair p(false, 44100.0f, 32 * 80, 32);
    std::vector<float> elsewhere(kNumParams * 3);
    if (apart) {
      for (uint32_t i = 0; i < (uint32_t)kNumParams; ++i) {
        p.lv2.ports[i] = &elsewhere[i * 3];
        *p.lv2.ports[i] = p.lv2.controls[i];
        p.lv2.d->connect_port(p.lv2.handle, i, p.lv2.ports[i]);
      }
    }
    p.renderAndCompare(0, 5, "start");
    const struct {
      int32_t index;
      float value;
    } changes[] = {{kThresh, -30.0f}, {kStereoMono, 1.0f}, {kOutput, -4.0f}, {kDrive, 20.0f}, {kFreq, 3000.0f},
                   {kStereoMono, 0.0f}, {kProcessHiss, 0.0f}};
    size_t block = 5;
    for (const auto& c : changes) {
      p.setPort(c.index, c.value);
      p.renderAndCompare(block, block + 5, lv2port::kPorts[c.index].symbol);
      block += 5;
    }
    // Output's value moved to another place, then nothing connected: the last value holds.
    float moved = -9.0f;
    p.lv2.d->connect_port(p.lv2.handle, kOutput, &moved);
    p.vst->setParameter(kOutput, lv2port::toNormalised(kOutput, moved));
    p.renderAndCompare(block, block + 5, "moved");
    p.lv2.d->connect_port(p.lv2.handle, kOutput, nullptr);
    p.renderAndCompare(block + 5, block + 10, "unconnected");
  }
}

TEST(Lv2Entry, EmptyBlocksAndUnconnectedPortsAreHarmless) {
  Instance fx(false, 48000.0, 256);
  ASSERT_NE(fx.handle, nullptr);
  fx.d->run(fx.handle, 0);
  const std::vector<float> sentinel(256, 0.25f);
  std::fill(fx.out[0].begin(), fx.out[0].end(), 0.25f);
  fx.d->connect_port(fx.handle, lv2port::kFirstAudioPort + 3, nullptr);  // right output
  fx.d->connect_port(fx.handle, lv2port::kFirstAudioPort + 0, nullptr);  // left input
  for (uint32_t i = 0; i < (uint32_t)kNumParams; i += 2) fx.d->connect_port(fx.handle, i, nullptr);
  fx.d->connect_port(fx.handle, lv2port::kLatencyPort, nullptr);
  fx.d->run(fx.handle, 256);
  EXPECT_EQ(fx.out[0], sentinel);  // nothing written where the host left a buffer out

  // Nothing connected at all, from the start.
  const LV2_Descriptor* d = descriptor(true);
  LV2_Handle bare = d->instantiate(d, 44100.0, "/nowhere/", nullptr);
  ASSERT_NE(bare, nullptr);
  d->activate(bare);
  d->run(bare, 512);
  d->run(bare, 0);
  d->deactivate(bare);
  d->cleanup(bare);
}

// The lamps carry the delayed flags (one block: a host without a reported output latency), and
// deactivate clears what the audio left behind, as suspend does.
TEST(Lv2Entry, LampsTrailByOneBlockAndDeactivateClears) {
  Instance fx(false, 44100.0, 64);
  ASSERT_NE(fx.handle, nullptr);
  fx.controls[kSaturation] = 0.0f;
  fx.controls[kProcessHiss] = 0.0f;  // no lookahead: the level reaches the output at once
  std::vector<float> peaks;
  for (int block = 0; block < 6; ++block) {
    const float level = block == 2 ? 1.5f : 0.1f;
    for (int c = 0; c < 2; ++c) std::fill(fx.in[c].begin(), fx.in[c].end(), level);
    fx.d->run(fx.handle, 64);
    peaks.push_back(fx.lamps[1]);
  }
  EXPECT_EQ(peaks, (std::vector<float>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(fx.latency, 0.0f);  // the hiss remover is off

  // After deactivate and activate the instance sounds as a new one.
  Instance fresh(false, 44100.0, 64);
  fx.d->deactivate(fx.handle);
  fx.d->activate(fx.handle);
  fresh.controls[kSaturation] = 0.0f;
  fresh.controls[kProcessHiss] = 0.0f;
  for (int block = 0; block < 8; ++block) {
    for (Instance* i : {&fx, &fresh}) {
      fillSignal(i->in[0], i->in[1], 77 + block);
      i->d->run(i->handle, 64);
    }
    ASSERT_EQ(fx.out[0], fresh.out[0]) << block;
    ASSERT_EQ(fx.out[1], fresh.out[1]) << block;
    ASSERT_EQ(fx.lamps[1], fresh.lamps[1]) << block;
  }
}

TEST(Lv2Entry, LatencyPortReportsWhatTheVst2BuildReports) {
  const struct {
    float process, hiss;
  } cases[] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  for (const auto& c : cases) {
    Pair p(false, 44100.0f, 64 * 2, 64);
    p.setPort(kProcess, c.process);
    p.setPort(kProcessHiss, c.hiss);
    p.renderAndCompare(0, 2, "latency");
    EXPECT_EQ(p.lv2.latency, (float)p.vst->latency()) << c.process << " " << c.hiss;
  }
  Pair on(false, 44100.0f, 64, 64);
  on.renderAndCompare(0, 1, "defaults");
  EXPECT_EQ(on.lv2.latency, 255.0f);
}
