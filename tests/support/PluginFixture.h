// Loads the built plug-in once per test binary and makes effects through the test host.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/VstHost.h"

namespace testing_support {

inline vsthost::Library& pluginLibrary() {
  static std::unique_ptr<vsthost::Library> lib = [] {
    std::string error;
    auto l = vsthost::Library::open(TAV_PLUGIN_PATH, &error);
    if (!l) ADD_FAILURE() << "cannot load " << TAV_PLUGIN_PATH << ": " << error;
    return l;
  }();
  return *lib;
}

inline std::unique_ptr<vsthost::Plugin> makePlugin(const vsthost::HostConfig& config = {}) {
  auto plugin = vsthost::Plugin::create(pluginLibrary().entry(), config);
  if (plugin) {
    plugin->open();
    plugin->setSampleRate(config.sampleRate);
    plugin->setBlockSize((VstInt32)config.blockSize);
    plugin->resume();
  }
  return plugin;
}

// A stereo block with separate buffers, for driving processReplacing and process.
struct StereoBlock {
  std::vector<float> inL, inR, outL, outR;
  explicit StereoBlock(size_t n) : inL(n), inR(n), outL(n), outR(n) {}
  float* in[2];
  float* out[2];
  float** inputs() {
    in[0] = inL.data();
    in[1] = inR.data();
    return in;
  }
  float** outputs() {
    out[0] = outL.data();
    out[1] = outR.data();
    return out;
  }
};

inline uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace testing_support
