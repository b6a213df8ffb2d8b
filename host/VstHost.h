// A small VST 2 host: loads a plug-in library, calls its entry with our own host callback,
// records what the plug-in asks of the host, and drives the effect through its interface
// record exactly as a real host does. Used by the tests and the command-line host.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vst/vst2abi.h"

namespace vsthost {

// What the host answers and how it behaves.
struct HostConfig {
  VstIntPtr version = 2400;          // audioMasterVersion
  bool secondInputConnected = true;  // audioMasterPinConnected for input 1
  VstIntPtr outputLatency = 0;       // audioMasterGetOutputLatency
  VstIntPtr blockSize = 512;         // audioMasterGetBlockSize
  bool setBlockSizeInAnswer = false; // answer audioMasterGetBlockSize by sending effSetBlockSize first
  float sampleRate = 44100.f;
};

struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
  std::thread::id thread;        // the thread that made the request
  bool duringProcessing = false; // made from inside process or processReplacing
};

// An opened plug-in library.
class Library {
 public:
  static std::unique_ptr<Library> open(const std::string& path, std::string* error = nullptr);
  ~Library();
  using Entry = AEffect* (*)(audioMasterCallback);
  Entry entry() const { return entryPoint; }
  Entry entryNamed(const char* name) const;

 private:
  void* handle = nullptr;
  Entry entryPoint = nullptr;
};

// One effect instance and its host side.
class Plugin {
 public:
  // Calls the entry; null when the plug-in refuses (the host's calls are still recorded in
  // `refusedCalls` when given).
  static std::unique_ptr<Plugin> create(Library::Entry entry, const HostConfig& config = {},
                                        std::vector<HostCall>* refusedCalls = nullptr);
  ~Plugin();  // sends effClose unless close() was called

  AEffect* effect() const { return aeffect; }
  HostConfig& config() { return hostConfig; }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0);
  void close();

  // Host-side conveniences, all through the interface record.
  void open() { dispatch(effOpen); }
  void setSampleRate(float rate) { dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
  void setBlockSize(VstInt32 size) { dispatch(effSetBlockSize, 0, size); }
  void resume() { dispatch(effMainsChanged, 0, 1); }
  void suspend() { dispatch(effMainsChanged, 0, 0); }
  void setProgram(VstInt32 program) { dispatch(effSetProgram, 0, program); }
  VstInt32 program() { return (VstInt32)dispatch(effGetProgram); }
  void setParameter(VstInt32 index, float value) { aeffect->setParameter(aeffect, index, value); }
  float parameter(VstInt32 index) { return aeffect->getParameter(aeffect, index); }
  std::string parameterName(VstInt32 index);
  std::string parameterLabel(VstInt32 index);
  std::string parameterDisplay(VstInt32 index);
  std::string programName();
  std::string programNameIndexed(VstInt32 index);
  std::string effectName();
  std::string vendorString();
  std::string productString();
  void processReplacing(float** in, float** out, VstInt32 frames);
  void process(float** in, float** out, VstInt32 frames);

  // The effect's delay in frames, as a host keeps it: the record's initialDelay, read when the
  // effect is made and again whenever it sends audioMasterIOChanged.
  VstInt32 latency() const { return knownLatency.load(); }

  // Runs a whole stereo signal through in blocks. Output is resized to the input's length.
  // The raw stream: the output trails the input by the effect's latency.
  void render(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
              std::vector<float>& outR, int blockSize, bool replacing = true);
  // The same with the latency made good, as a host with delay compensation plays it: latency()
  // frames of silence follow the input, the first latency() output frames are dropped, so the
  // output is aligned with the input and as long.
  void renderCompensated(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                         std::vector<float>& outR, int blockSize, bool replacing = true);

  // Every request the plug-in made of the host, in order (thread-safe to read after).
  std::vector<HostCall> calls() const;
  std::vector<HostCall> callsWith(VstInt32 opcode) const;
  void clearCalls();
  // Called for every audioMasterAutomate, on the thread that made it.
  std::function<void(VstInt32 index, float value)> onAutomate;
  // Called for every request once it is recorded, on the thread that made it, before the
  // host answers it.
  std::function<void(const HostCall& call)> onRequest;

  VstIntPtr answer(AEffect* caller, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

 private:
  Plugin() = default;
  AEffect* aeffect = nullptr;
  HostConfig hostConfig;
  mutable std::mutex callsMutex;
  std::vector<HostCall> recorded;
  std::atomic<VstInt32> knownLatency{0};
  bool closed = false;
};

}  // namespace vsthost
