// Drives the plug-in through our own test host with a list of host requests read from a file,
// so that a test can repeat, request for request, what a real host did and compare the answers
// and the audio.
//
//   daw_render_reference PLUGIN STEPS [INPUT OUTPUT]
//
// STEPS holds one request a line ('#' starts a comment):
//   host pin1=0|1 latency=N blocksize=N rate=N   our host's answers; before 'create'
//   create                                calls the entry
//   dispatch OPCODE INDEX VALUE OPT       any request without a pointer (OPT may be a %a float)
//   param INDEX VALUE                     setParameter (VALUE may be a %a float)
//   get INDEX                             prints "get INDEX VALUE"
//   name|label|display|program-name INDEX prints the text the effect gives, quoted
//   silence FRAMES BLOCK                  processes FRAMES zero frames in blocks of BLOCK
//   render BLOCK                          processes INPUT in blocks of BLOCK into OUTPUT, aligned
//                                         with INPUT by the latency the plug-in reports; prints
//                                         "latency N"
// INPUT and OUTPUT are raw little-endian 32-bit float frames, left and right interleaved.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/VstHost.h"

namespace {

int fail(const std::string& message) {
  std::cerr << "daw_render_reference: " << message << "\n";
  return 2;
}

// The same quoting as the trace wrapper, so that both logs compare as text.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += (char)c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out + "\"";
}

bool readFrames(const std::string& path, std::vector<float>& left, std::vector<float>& right) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 8 != 0) return false;
  size_t frames = bytes.size() / 8;
  left.resize(frames);
  right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&left[i], &bytes[i * 8], 4);
    std::memcpy(&right[i], &bytes[i * 8 + 4], 4);
  }
  return true;
}

bool writeFrames(const std::string& path, const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<char> bytes(left.size() * 8);
  for (size_t i = 0; i < left.size(); ++i) {
    std::memcpy(&bytes[i * 8], &left[i], 4);
    std::memcpy(&bytes[i * 8 + 4], &right[i], 4);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

// Whole blocks only, as a host's cycle delivers them, with the plug-in's delay made good as a
// host with delay compensation does: the signal and as many silent frames as the delay go in,
// the first output frames of the delay are dropped, and so is the tail beyond the signal.
void renderBlocks(vsthost::Plugin& plugin, const std::vector<float>& inL, const std::vector<float>& inR,
                  std::vector<float>& outL, std::vector<float>& outR, int block) {
  const size_t frames = inL.size(), delay = (size_t)plugin.latency();
  const size_t padded = (frames + delay + block - 1) / block * block;
  std::vector<float> paddedL(inL), paddedR(inR);
  paddedL.resize(padded, 0.f);
  paddedR.resize(padded, 0.f);
  plugin.render(paddedL, paddedR, outL, outR, block);
  outL.erase(outL.begin(), outL.begin() + (std::ptrdiff_t)delay);
  outR.erase(outR.begin(), outR.begin() + (std::ptrdiff_t)delay);
  outL.resize(frames);
  outR.resize(frames);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return fail("usage: daw_render_reference PLUGIN STEPS [INPUT OUTPUT]");
  std::string error;
  auto library = vsthost::Library::open(argv[1], &error);
  if (!library) return fail("cannot load " + std::string(argv[1]) + ": " + error);
  std::ifstream steps(argv[2]);
  if (!steps) return fail(std::string("cannot read ") + argv[2]);

  vsthost::HostConfig config;
  std::unique_ptr<vsthost::Plugin> plugin;
  std::string line;
  int lineNumber = 0;
  while (std::getline(steps, line)) {
    ++lineNumber;
    std::string where = std::string(argv[2]) + ":" + std::to_string(lineNumber) + ": ";
    if (line.find('#') != std::string::npos) line.erase(line.find('#'));
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb)) continue;
    if (verb == "host") {
      std::string setting;
      while (words >> setting) {
        auto eq = setting.find('=');
        if (eq == std::string::npos) return fail(where + "bad host setting " + setting);
        std::string key = setting.substr(0, eq);
        long long value = std::atoll(setting.c_str() + eq + 1);
        if (key == "pin1") config.secondInputConnected = value != 0;
        else if (key == "latency") config.outputLatency = (VstIntPtr)value;
        else if (key == "blocksize") config.blockSize = (VstIntPtr)value;
        else if (key == "rate") config.sampleRate = (float)value;
        else return fail(where + "unknown host setting " + key);
      }
      continue;
    }
    if (verb == "create") {
      plugin = vsthost::Plugin::create(library->entry(), config);
      if (!plugin) return fail(where + "the entry returned null");
      continue;
    }
    if (!plugin) return fail(where + "'" + verb + "' before 'create'");
    if (verb == "dispatch") {
      int opcode = 0, index = 0;
      long long value = 0;
      std::string opt = "0";
      words >> opcode >> index >> value >> opt;
      VstIntPtr result = plugin->dispatch(opcode, index, (VstIntPtr)value, nullptr, std::strtof(opt.c_str(), nullptr));
      std::printf("dispatch %d %d = %lld\n", opcode, index, (long long)result);
    } else if (verb == "param") {
      int index = 0;
      std::string value;
      words >> index >> value;
      plugin->setParameter(index, std::strtof(value.c_str(), nullptr));
    } else if (verb == "get") {
      int index = 0;
      words >> index;
      std::printf("get %d %a\n", index, (double)plugin->parameter(index));
    } else if (verb == "name" || verb == "label" || verb == "display" || verb == "program-name") {
      int index = 0;
      words >> index;
      std::string text = verb == "name"      ? plugin->parameterName(index)
                         : verb == "label"   ? plugin->parameterLabel(index)
                         : verb == "display" ? plugin->parameterDisplay(index)
                                             : plugin->programNameIndexed(index);
      std::printf("%s %d %s\n", verb.c_str(), index, quoted(text).c_str());
    } else if (verb == "silence") {
      long frames = 0;
      int block = 0;
      words >> frames >> block;
      if (block <= 0) return fail(where + "silence needs a block size");
      std::vector<float> zeros((size_t)frames, 0.f), outL, outR;
      plugin->render(zeros, zeros, outL, outR, block);
    } else if (verb == "render") {
      int block = 0;
      words >> block;
      if (argc != 5) return fail(where + "render needs INPUT and OUTPUT");
      if (block <= 0) return fail(where + "render needs a block size");
      std::vector<float> inL, inR, outL, outR;
      if (!readFrames(argv[3], inL, inR)) return fail(std::string("cannot read frames from ") + argv[3]);
      std::printf("latency %d\n", (int)plugin->latency());
      renderBlocks(*plugin, inL, inR, outL, outR, block);
      if (!writeFrames(argv[4], outL, outR)) return fail(std::string("cannot write ") + argv[4]);
    } else {
      return fail(where + "unknown request " + verb);
    }
    std::fflush(stdout);
  }
  return 0;
}
