// The fixture of the command-line tests: a fresh folder per test, the tavl executable run in
// it, and sound files written and read with libsndfile.
#pragma once
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/support/PluginFixture.h"

namespace cli_test {

using testing_support::bitsOf;
using testing_support::makePlugin;

struct Outcome {
  int status;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Each test works in a fresh folder; the command's stdout and stderr go beside it.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tavl-test-XXXXXX";
    root = mkdtemp(pattern);
    dir = root + "/work";
    mkdir(dir.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  // `feed`, where given, is a shell command whose output reaches tavl's stdin through a pipe;
  // `sink` one that takes tavl's stdout through a pipe (its own output is what `out` holds).
  Outcome tavl(const std::string& args, const std::string& feed = "", const std::string& sink = "") {
    const std::string run = "env -u TAVL_PLUGIN '" TAVL_EXE "' " + args + " 2>'" + root + "/stderr'";
    const std::string command = "cd '" + dir + "' && " + (feed.empty() ? "" : feed + " | ") +
                                "{ " + run + "; echo $? >'" + root + "/status'; }" + (sink.empty() ? "" : " | " + sink) +
                                " >'" + root + "/stdout'";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) && WEXITSTATUS(raw) == 0 ? std::atoi(slurp(root + "/status").c_str()) : -1;
    return {status, slurp(root + "/stdout"), slurp(root + "/stderr")};
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Runs python3 on the JSON that `tavl info` prints; the script prints what the test checks.
  std::string infoThroughPython(const std::string& options, const std::string& script) {
    const Outcome r = tavl("info --json " + options);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string json = root + "/info.json";
    std::ofstream(json) << r.out;
    FILE* p = popen(("python3 -c '" + script + "' < '" + json + "'").c_str(), "r");
    std::string out;
    char buffer[256];
    while (p && std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (p) pclose(p);
    return out;
  }

  std::string root, dir;
};

struct Sound {
  int rate = 44100, channels = 2, format = 0;
  long long frames = 0;
  std::vector<float> samples;  // interleaved
};

inline void writeSound(const std::string& path, const Sound& s) {
  SF_INFO info{};
  info.samplerate = s.rate;
  info.channels = s.channels;
  info.format = s.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  sf_writef_float(f, s.samples.data(), (sf_count_t)(s.samples.size() / s.channels));
  sf_close(f);
}

inline Sound readSound(const std::string& path) {
  SF_INFO info{};
  Sound s;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return s;
  }
  s.rate = info.samplerate;
  s.channels = info.channels;
  s.format = info.format;
  // To the end, since a stream's header may give no length.
  std::vector<float> block(4096 * (size_t)info.channels);
  for (sf_count_t got; (got = sf_readf_float(f, block.data(), 4096)) > 0;)
    s.samples.insert(s.samples.end(), block.begin(), block.begin() + got * info.channels);
  s.frames = (long long)(s.samples.size() / (size_t)info.channels);
  sf_close(f);
  return s;
}

// Treble-rich material: a sine, bursts of noise and a few loud clicks.
inline Sound testSignal(int channels, int frames, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  Sound s;
  s.channels = channels;
  s.format = format;
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      const float n = (float)((noise >> 8) / 8388608.0 - 1.0);
      float v = 0.4f * std::sin(2.0f * (float)M_PI * (440.0f + 300.0f * c) * i / 44100.0f);
      if ((i / 2000) % 2) v += 0.3f * n;
      if (i % 5000 == 0) v = 0.95f;
      s.samples.push_back(v);
    }
  return s;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Parses JSON strictly; a parse error fails the test and gives null.
inline nlohmann::json parseJson(const std::string& text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
    return nullptr;
  }
}

}  // namespace cli_test
