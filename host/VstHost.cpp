// Host callback routing, library loading and the interface-record calls.
#include "host/VstHost.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <map>

namespace vsthost {

namespace {

// Guards registry, which maps an effect's record to its Plugin from the end of create until close.
std::mutex registryMutex;
std::map<AEffect*, Plugin*> registry;
// The Plugin whose entry call is running on this thread. The effect can call the host before its
// record is registered, and those requests find their Plugin here. Being per thread, it keeps
// simultaneous creations apart.
thread_local Plugin* loading = nullptr;
// Above zero while this thread is inside a process call, so a request made meanwhile from another
// thread is not marked as made during processing.
thread_local int processingDepth = 0;

// The record's initialDelay, which the effect may write on another thread.
VstInt32 readInitialDelay(AEffect* effect) { return __atomic_load_n(&effect->initialDelay, __ATOMIC_RELAXED); }

// Counts rather than sets a flag, so the end of a nested call does not clear the mark of the outer
// one.
struct ProcessingScope {
  ProcessingScope() { ++processingDepth; }
  ~ProcessingScope() { --processingDepth; }
};

// Finds the Plugin by record, then by the creation under way on this thread. With neither, only
// the version request gets an answer other than 0.
VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
  Plugin* plugin = nullptr;
  {
    // Held for the lookup alone: answer can call into the effect, which may call the host again,
    // and this mutex is not recursive.
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry.find(effect);
    if (it != registry.end()) plugin = it->second;
  }
  if (!plugin) plugin = loading;
  if (!plugin) return opcode == audioMasterVersion ? 2400 : 0;
  return plugin->answer(effect, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed and has one byte beyond size. Setting the last byte to 0 ends the
// string even if the effect filled the buffer without a terminator; an effect that writes nothing
// gives an empty string.
std::string textRequest(Plugin& p, VstInt32 opcode, VstInt32 index, size_t size) {
  std::vector<char> buffer(size + 1, 0);
  p.dispatch(opcode, index, 0, buffer.data());
  buffer[size] = 0;
  return std::string(buffer.data());
}

#if defined(_WIN32)
std::string lastErrorText() {
  // Read first, before another system call can replace the code. If no message is found, text
  // stays empty and the number alone is reported.
  const DWORD code = GetLastError();
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof(text), nullptr);
  return "error " + std::to_string(code) + ": " + text;
}

void* openModule(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module && error) *error = lastErrorText();
  return reinterpret_cast<void*>(module);
}
void* moduleSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeModule(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openModule(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the module's symbols from serving libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) *error = dlerror();
  return handle;
}
void* moduleSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeModule(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<Library> Library::open(const std::string& path, std::string* error) {
  void* handle = openModule(path, error);
  if (!handle) return nullptr;
  // From here the Library owns the handle, so the failing return below also unloads the module.
  std::unique_ptr<Library> lib(new Library());
  lib->handle = handle;
  lib->entryPoint = lib->entryNamed("VSTPluginMain");
  if (!lib->entryPoint) lib->entryPoint = lib->entryNamed("main");
  if (!lib->entryPoint) {
    if (error) *error = "no VSTPluginMain or main in " + path;
    return nullptr;
  }
  return lib;
}

Library::Entry Library::entryNamed(const char* name) const {
  return reinterpret_cast<Entry>(moduleSymbol(handle, name));
}

// Unloading invalidates the entry point and the code behind its effects, so a Library must outlive
// the Plugins created from it.
Library::~Library() {
  if (handle) closeModule(handle);
}

std::unique_ptr<Plugin> Plugin::create(Library::Entry entry, const HostConfig& config,
                                       std::vector<HostCall>* refusedCalls) {
  std::unique_ptr<Plugin> plugin(new Plugin());
  plugin->hostConfig = config;
  // Room for the requests of a usual session, so that recording one does not allocate: tests
  // that count the allocations around blocks and program changes see only the plug-in's.
  plugin->recorded.reserve(1024);
  // Set only around the entry call, so that later requests are routed by the registry.
  loading = plugin.get();
  AEffect* effect = entry ? entry(hostCallback) : nullptr;
  loading = nullptr;
  if (!effect) {
    // Copied out now, because the Plugin and its recorded calls are destroyed on return.
    if (refusedCalls) *refusedCalls = plugin->calls();
    return nullptr;
  }
  plugin->aeffect = effect;
  plugin->knownLatency = readInitialDelay(effect);
  std::lock_guard<std::mutex> lock(registryMutex);
  registry[effect] = plugin.get();
  return plugin;
}

Plugin::~Plugin() { close(); }

void Plugin::close() {
  if (closed || !aeffect) return;
  // Set before effClose, so a close or dispatch arriving while the effect shuts down does nothing.
  // The registry entry stays until afterwards, so requests made during shutdown still reach this
  // Plugin. The erase uses the pointer only as a key, since the effect may have freed its record.
  closed = true;
  aeffect->dispatcher(aeffect, effClose, 0, 0, nullptr, 0);
  std::lock_guard<std::mutex> lock(registryMutex);
  registry.erase(aeffect);
}

VstIntPtr Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (closed) return 0;
  // Routed through close so that the flag and the registry stay right; the 1 does not depend on
  // the effect's own answer.
  if (opcode == effClose) {
    close();
    return 1;
  }
  return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

// Runs on the thread the effect calls from. The request is recorded before it is answered, so any
// it leads to come later in the list.
VstIntPtr Plugin::answer(AEffect* caller, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  const HostCall call{opcode, index, value, opt, std::this_thread::get_id(), processingDepth > 0};
  {
    // Released before the hooks run, so they may call calls() or cause further requests without
    // deadlock.
    std::lock_guard<std::mutex> lock(callsMutex);
    recorded.push_back(call);
  }
  if (onRequest) onRequest(call);
  switch (opcode) {
    case audioMasterVersion:
      return hostConfig.version;
    case audioMasterAutomate:
      if (onAutomate) onAutomate(index, opt);
      return 0;
    case audioMasterPinConnected:
      // 0 means connected.
      if (value == 0 && index == 1) return hostConfig.secondInputConnected ? 0 : 1;
      return 0;
    case audioMasterGetOutputLatency:
      return hostConfig.outputLatency;
    case audioMasterGetBlockSize:
      // Some hosts answer by setting the block size first.
      if (hostConfig.setBlockSizeInAnswer && caller && caller->dispatcher)
        caller->dispatcher(caller, effSetBlockSize, 0, hostConfig.blockSize, nullptr, 0);
      return hostConfig.blockSize;
    case audioMasterGetSampleRate:
      // The cast drops the fraction: 44100.5 is answered as 44100.
      return (VstIntPtr)hostConfig.sampleRate;
    case audioMasterIOChanged:
      // Refreshes the delay first read in create, when the effect announces a change.
      if (caller) knownLatency = readInitialDelay(caller);
      return 1;
    default:
      return 0;
  }
}

std::vector<HostCall> Plugin::calls() const {
  std::lock_guard<std::mutex> lock(callsMutex);
  return recorded;
}

std::vector<HostCall> Plugin::callsWith(VstInt32 opcode) const {
  std::vector<HostCall> out;
  // Goes through a copy, so the lock is not held while filtering.
  for (const HostCall& c : calls())
    if (c.opcode == opcode) out.push_back(c);
  return out;
}

void Plugin::clearCalls() {
  std::lock_guard<std::mutex> lock(callsMutex);
  // Keeps the vector's capacity, so the room reserved in create still serves.
  recorded.clear();
}

std::string Plugin::parameterName(VstInt32 index) { return textRequest(*this, effGetParamName, index, 64); }
std::string Plugin::parameterLabel(VstInt32 index) { return textRequest(*this, effGetParamLabel, index, 64); }
std::string Plugin::parameterDisplay(VstInt32 index) { return textRequest(*this, effGetParamDisplay, index, 64); }
std::string Plugin::programName() { return textRequest(*this, effGetProgramName, 0, kVstMaxProgNameLen); }
std::string Plugin::effectName() { return textRequest(*this, effGetEffectName, 0, kVstMaxEffectNameLen); }
std::string Plugin::vendorString() { return textRequest(*this, effGetVendorString, 0, kVstMaxVendorStrLen); }
std::string Plugin::productString() { return textRequest(*this, effGetProductString, 0, kVstMaxProductStrLen); }

std::string Plugin::programNameIndexed(VstInt32 index) {
  return textRequest(*this, effGetProgramNameIndexed, index, kVstMaxProgNameLen);
}

void Plugin::processReplacing(float** in, float** out, VstInt32 frames) {
  ProcessingScope scope;
  aeffect->processReplacing(aeffect, in, out, frames);
}

void Plugin::process(float** in, float** out, VstInt32 frames) {
  ProcessingScope scope;
  aeffect->process(aeffect, in, out, frames);
}

void Plugin::renderCompensated(const std::vector<float>& inL, const std::vector<float>& inR,
                               std::vector<float>& outL, std::vector<float>& outR, int blockSize, bool replacing) {
  // With a delay of 100 and 1000 input samples, 1100 are rendered and the first 100 dropped, which
  // leaves 1000 in line with the input. A negative latency counts as 0.
  const size_t delay = (size_t)std::max<VstInt32>(latency(), 0);
  std::vector<float> paddedL(inL), paddedR(inR);
  paddedL.resize(inL.size() + delay, 0.f);
  paddedR.resize(inR.size() + delay, 0.f);
  render(paddedL, paddedR, outL, outR, blockSize, replacing);
  outL.erase(outL.begin(), outL.begin() + (std::ptrdiff_t)delay);
  outR.erase(outR.begin(), outR.begin() + (std::ptrdiff_t)delay);
}

void Plugin::render(const std::vector<float>& inL, const std::vector<float>& inR, std::vector<float>& outL,
                    std::vector<float>& outR, int blockSize, bool replacing) {
  // The left input sets the length, so the right one must be at least as long. blockSize must be
  // above zero, or pos would not advance.
  const size_t total = inL.size();
  outL.assign(total, 0.f);
  outR.assign(total, 0.f);
  std::vector<float> bufL(blockSize), bufR(blockSize), oL(blockSize), oR(blockSize);
  for (size_t pos = 0; pos < total; pos += blockSize) {
    // The last block may be shorter: 1000 samples in blocks of 256 give three of 256 and one of
    // 232.
    const VstInt32 n = (VstInt32)std::min<size_t>(blockSize, total - pos);
    std::copy(inL.begin() + pos, inL.begin() + pos + n, bufL.begin());
    std::copy(inR.begin() + pos, inR.begin() + pos + n, bufR.begin());
    // An accumulating effect adds to what is there, so the previous block's output must be cleared
    // first.
    std::fill(oL.begin(), oL.end(), 0.f);
    std::fill(oR.begin(), oR.end(), 0.f);
    float* in[2] = {bufL.data(), bufR.data()};
    float* out[2] = {oL.data(), oR.data()};
    if (replacing)
      processReplacing(in, out, n);
    else
      process(in, out, n);
    std::copy(oL.begin(), oL.begin() + n, outL.begin() + pos);
    std::copy(oR.begin(), oR.begin() + n, outR.begin() + pos);
  }
}

}  // namespace vsthost
