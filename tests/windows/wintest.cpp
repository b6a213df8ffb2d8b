// Loads the plug-in library the way a host on this platform does, checks its exports, the
// interface record and a set of answers, then renders every factory preset on a fixed signal
// into raw float files. Built for Win32, Win64 (run under Wine) and Linux; the renders and the
// text dump of the three builds must be byte for byte the same.
//
// usage: wintest <plug-in library> <output folder> [module probe DLL]
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "VstHost.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

constexpr int kSampleRate = 44100;
constexpr int kBlockSize = 512;
constexpr int kFactoryPresets = 11;
// Not a multiple of the block size, so the last block is a short one.
constexpr size_t kFrames = 3 * kSampleRate;

int failures = 0;

void check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

template <typename T>
void checkEqual(const T& got, const T& want, const std::string& what) {
  check(got == want, what + ": got " + std::to_string(got) + ", want " + std::to_string(want));
}

void checkText(const std::string& got, const std::string& want, const std::string& what) {
  check(got == want, what + ": got \"" + got + "\", want \"" + want + "\"");
}

// --- The test signal: integer noise, parabolic tones, decaying clicks, a quiet passage, peaks
// over full scale and digital silence at the end. Only +, -, * and integer operations, so every
// platform builds the same samples.

uint32_t xorshift(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

float noise(uint32_t& state) { return (float)(int32_t)xorshift(state) * (1.0f / 2147483648.0f); }

// A sine-like wave from a 32-bit phase: two parabolas, continuous with its first derivative.
float parabolicTone(uint32_t phase) {
  const float x = (float)(int32_t)phase * (1.0f / 2147483648.0f);  // -1 .. 1
  const float ax = x < 0 ? -x : x;
  return 4.0f * x * (1.0f - ax);
}

uint32_t phaseStep(uint32_t hertz) { return (uint32_t)(((uint64_t)hertz << 32) / kSampleRate); }

void makeSignal(std::vector<float>& left, std::vector<float>& right) {
  left.assign(kFrames, 0.f);
  right.assign(kFrames, 0.f);
  uint32_t seedMid = 0x1234567u, seedSide = 0x89abcdefu;
  uint32_t lowPhase = 0, midPhase = 0, highPhase = 0;
  const uint32_t lowStep = phaseStep(220), midStep = phaseStep(3520), highStep = phaseStep(9000);
  float click = 0.f;
  for (size_t n = 0; n < kFrames; ++n) {
    const float mid = noise(seedMid), side = noise(seedSide);
    lowPhase += lowStep;
    midPhase += midStep;
    highPhase += highStep;
    if (n % 9973 == 0) click = (n / 9973) % 2 ? -0.9f : 0.9f;
    click *= 0.97f;

    float level;
    if (n < kFrames * 4 / 10)
      level = 0.25f;  // full mix
    else if (n < kFrames * 6 / 10)
      level = 0.001f;  // quiet passage: hiss remover and gates at work
    else if (n < kFrames * 9 / 10)
      level = 1.2f;  // over full scale: peaks and saturation
    else
      level = 0.f;  // silence: the filters decay towards denormal range

    const float tones = 0.5f * parabolicTone(lowPhase) + 0.2f * parabolicTone(midPhase);
    const float air = 0.1f * parabolicTone(highPhase);
    left[n] = level * (tones + 0.3f * mid + 0.1f * side + air + click);
    right[n] = level * (0.8f * tones + 0.3f * mid - 0.1f * side - air + (n % 2 ? 0.f : 0.5f) * click);
  }
}

bool writeInterleaved(const std::string& path, const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<float> frames(left.size() * 2);
  for (size_t n = 0; n < left.size(); ++n) {
    frames[2 * n] = left[n];
    frames[2 * n + 1] = right[n];
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(frames.data(), sizeof(float), frames.size(), file) == frames.size();
  return std::fclose(file) == 0 && ok;
}

vsthost::HostConfig hostConfig(bool secondInputConnected = true) {
  vsthost::HostConfig config;
  config.blockSize = kBlockSize;
  config.sampleRate = (float)kSampleRate;
  config.secondInputConnected = secondInputConnected;
  return config;
}

std::unique_ptr<vsthost::Plugin> startPlugin(vsthost::Library::Entry entry, const vsthost::HostConfig& config) {
  auto plugin = vsthost::Plugin::create(entry, config);
  if (!plugin) return nullptr;
  plugin->open();
  plugin->setSampleRate(config.sampleRate);
  plugin->setBlockSize((VstInt32)config.blockSize);
  plugin->resume();
  return plugin;
}

// --- Checks

void checkLayout() {
  std::printf("sizeof(void*) = %u, sizeof(AEffect) = %u\n", (unsigned)sizeof(void*), (unsigned)sizeof(AEffect));
  checkEqual<unsigned>(sizeof(AEffect), sizeof(void*) == 8 ? 192u : 144u, "sizeof(AEffect)");
}

void checkRecord(const AEffect& e, const std::string& entryName) {
  const std::string at = "record from " + entryName + ": ";
  checkEqual(e.magic, kEffectMagic, at + "magic");
  checkEqual(e.numPrograms, 32, at + "numPrograms");
  checkEqual(e.numParams, 23, at + "numParams");
  checkEqual(e.numInputs, 2, at + "numInputs");
  checkEqual(e.numOutputs, 2, at + "numOutputs");
  // The editor flag comes and goes with the editor; VU and replacing processing are fixed.
  checkEqual(e.flags & ~(VstInt32)effFlagsHasEditor, (VstInt32)(effFlagsHasVu | effFlagsCanReplacing), at + "flags");
  checkEqual(e.uniqueID, vstFourCC('Q', 'z', 'L', 'v'), at + "uniqueID");
  checkEqual(e.version, 1, at + "version");
  check(e.dispatcher && e.process && e.processReplacing && e.setParameter && e.getParameter,
        at + "entry points set");
}

void checkAnswers(vsthost::Plugin& p) {
  struct Case {
    VstInt32 opcode, index;
    const char* text;  // passed as ptr when set
    VstIntPtr want;
    const char* what;
  };
  const Case cases[] = {
      {effGetVstVersion, 0, nullptr, 2, "effGetVstVersion"},
      {effGetVendorVersion, 0, nullptr, 1, "effGetVendorVersion"},
      {effGetPlugCategory, 0, nullptr, 0, "effGetPlugCategory"},
      {effGetTailSize, 0, nullptr, 0, "effGetTailSize"},
      {effGetVu, 0, nullptr, 0, "effGetVu"},
      {effGetNumProgramCategories, 0, nullptr, 1, "effGetNumProgramCategories"},
      {effCanBeAutomated, 22, nullptr, 1, "effCanBeAutomated 22"},
      {effKeysRequired, 0, nullptr, 1, "effKeysRequired"},
      {effCanDo, 0, "receiveVstEvents", 0, "effCanDo receiveVstEvents"},
      {effGetChunk, 0, nullptr, 0, "effGetChunk"},
  };
  for (const Case& c : cases) {
    char buffer[64] = {};
    if (c.text) std::strcpy(buffer, c.text);
    checkEqual<long long>(p.dispatch(c.opcode, c.index, 0, c.text ? buffer : nullptr), c.want, c.what);
  }

  checkText(p.effectName(), "TAV Lustrance", "effect name");
  checkText(p.vendorString(), "TAV", "vendor");

  VstPinProperties pin{};
  checkEqual<long long>(p.dispatch(effGetInputProperties, 1, 0, &pin), 1, "effGetInputProperties 1");
  checkText(pin.label, "My 2 In", "input 1 label");
  checkEqual(pin.flags, (VstInt32)(kVstPinIsActive | kVstPinIsStereo), "input 1 pin flags");
  checkEqual<long long>(p.dispatch(effGetOutputProperties, 2, 0, &pin), 0, "effGetOutputProperties 2");

  p.setProgram(3);
  p.setProgram(32);
  checkEqual(p.program(), 3, "program after effSetProgram 32");
  p.setProgram(0);

  checkText(p.parameterName(0), "Thresh", "name of parameter 0");
  checkText(p.parameterName(22), "StereoMono", "name of parameter 22");
  checkText(p.programName(), "Universal1", "name of program 0");
}

// Every text the host can ask for, for each factory preset and one "Init" slot, one per line.
// Compared across platforms, so number formatting and dB texts must agree everywhere.
bool writeTexts(vsthost::Plugin& p, const std::string& path) {
  std::string out = p.effectName() + "|" + p.vendorString() + "|" + p.productString() + "\n";
  for (VstInt32 program = 0; program <= kFactoryPresets; ++program) {
    p.setProgram(program);
    out += "program " + std::to_string(program) + " " + p.programName() + "\n";
    for (VstInt32 i = 0; i < 23; ++i) {
      const float f = p.parameter(i);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof(bits));
      char value[16];
      std::snprintf(value, sizeof(value), "%08x", (unsigned)bits);
      out += p.parameterName(i) + "|" + p.parameterLabel(i) + "|" + p.parameterDisplay(i) + "|" + value + "\n";
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && ok;
}

void render(vsthost::Library::Entry entry, VstInt32 program, bool stereo, const std::vector<float>& inL,
            const std::vector<float>& inR, const std::string& path) {
  auto p = startPlugin(entry, hostConfig(stereo));
  if (!p) {
    check(false, "effect for " + path);
    return;
  }
  p->setProgram(program);
  std::vector<float> outL, outR;
  p->render(inL, inR, outL, outR, kBlockSize);
  check(writeInterleaved(path, outL, outR), "writing " + path);
}

#if defined(_WIN32) && !defined(_WIN64)
// Hosts built with other compilers call 32-bit plug-ins with the stack aligned to 4 bytes only,
// while code that assumes 16 keeps SSE values on the stack with aligned moves. This calls
// `function` with up to six 32-bit arguments on a stack that is not 16-byte aligned, as such a
// host may; code that does not realign its stack faults here.
uint32_t callOnMisalignedStack(const void* function, std::initializer_list<uint32_t> arguments) {
  struct Frame {
    const void* function;
    uint32_t args[6];
  } frame{function, {}};
  std::copy(arguments.begin(), arguments.end(), frame.args);
  uint32_t result;
  asm volatile(
      "mov %%esp, %%esi\n\t"
      "and $-16, %%esp\n\t"
      "sub $12, %%esp\n\t"  // after six pushes the call is made with esp = 12 modulo 16
      "pushl 24(%1)\n\t"
      "pushl 20(%1)\n\t"
      "pushl 16(%1)\n\t"
      "pushl 12(%1)\n\t"
      "pushl 8(%1)\n\t"
      "pushl 4(%1)\n\t"
      "call *(%1)\n\t"
      "mov %%esi, %%esp\n\t"
      : "=a"(result)
      : "b"(&frame)
      : "ecx", "edx", "esi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
  return result;
}

template <typename T>
uint32_t word(T value) {
  static_assert(sizeof(T) == 4, "one stack slot");
  uint32_t w;
  std::memcpy(&w, &value, 4);
  return w;
}

vsthost::Library::Entry misalignedTarget = nullptr;

AEffect* misalignedEntry(audioMasterCallback master) {
  return reinterpret_cast<AEffect*>(callOnMisalignedStack(reinterpret_cast<const void*>(misalignedTarget),
                                                          {word(master)}));
}

// Builds an effect, sets it up, changes the program and renders a block with every call made on
// a misaligned stack; the samples must equal those of the same calls made normally.
void checkMisalignedHostStack(vsthost::Library::Entry entry, const std::vector<float>& inL,
                              const std::vector<float>& inR) {
  constexpr VstInt32 kProgram = 6;
  float* in[2] = {const_cast<float*>(inL.data()), const_cast<float*>(inR.data())};
  std::vector<float> wantL(kBlockSize), wantR(kBlockSize), gotL(kBlockSize), gotR(kBlockSize);
  float* want[2] = {wantL.data(), wantR.data()};
  float* got[2] = {gotL.data(), gotR.data()};

  auto normal = startPlugin(entry, hostConfig());
  if (!normal) return;
  normal->setProgram(kProgram);
  normal->processReplacing(in, want, kBlockSize);

  misalignedTarget = entry;
  auto plugin = vsthost::Plugin::create(misalignedEntry, hostConfig());
  check(plugin != nullptr, "effect built on a misaligned stack");
  if (!plugin) return;
  AEffect* e = plugin->effect();
  const auto dispatch = [e](VstInt32 opcode, VstIntPtr value, float opt) {
    callOnMisalignedStack(reinterpret_cast<const void*>(e->dispatcher),
                          {word(e), word(opcode), 0u, word(value), 0u, word(opt)});
  };
  dispatch(effOpen, 0, 0);
  dispatch(effSetSampleRate, 0, (float)kSampleRate);
  dispatch(effSetBlockSize, kBlockSize, 0);
  dispatch(effMainsChanged, 1, 0);
  dispatch(effSetProgram, kProgram, 0);
  callOnMisalignedStack(reinterpret_cast<const void*>(e->processReplacing),
                        {word(e), word(in), word(got), word(kBlockSize)});
  check(gotL == wantL && gotR == wantR, "a block rendered on a misaligned stack equals the normal one");
}
#endif

#if defined(_WIN32)
// The probe DLL carries the shell's module-handle code and hands back what it recorded.
void checkModuleHandle(const std::string& probePath) {
  HMODULE module = LoadLibraryA(probePath.c_str());
  check(module != nullptr, "LoadLibrary " + probePath);
  if (!module) return;
  using Probe = void* (*)();
  Probe probe = reinterpret_cast<Probe>(reinterpret_cast<void*>(GetProcAddress(module, "recordedModuleHandle")));
  check(probe != nullptr, "probe export");
  if (probe) check(probe() == (void*)module, "module handle recorded at load is the DLL's own");
  FreeLibrary(module);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <plug-in library> <output folder> [module probe DLL]\n", argv[0]);
    return 2;
  }
  const std::string libraryPath = argv[1], outDir = argv[2];
  checkLayout();

  std::string error;
  auto library = vsthost::Library::open(libraryPath, &error);
  if (!library) {
    std::printf("FAIL: cannot load %s: %s\n", libraryPath.c_str(), error.c_str());
    return 1;
  }
  const vsthost::Library::Entry viaMain = library->entryNamed("main");
  const vsthost::Library::Entry viaVstPluginMain = library->entryNamed("VSTPluginMain");
  check(viaMain != nullptr, "export main");
  check(viaVstPluginMain != nullptr, "export VSTPluginMain");
  if (!viaMain || !viaVstPluginMain) return 1;

  for (auto [entry, name] : {std::pair{viaMain, "main"}, std::pair{viaVstPluginMain, "VSTPluginMain"}}) {
    auto plugin = startPlugin(entry, hostConfig());
    check(plugin != nullptr, std::string("effect from ") + name);
    if (plugin) checkRecord(*plugin->effect(), name);
  }

  {
    auto plugin = startPlugin(viaMain, hostConfig());
    if (plugin) {
      checkAnswers(*plugin);
      check(writeTexts(*plugin, outDir + "/texts.txt"), "writing texts.txt");
    }
  }

  std::vector<float> inL, inR;
  makeSignal(inL, inR);
  for (VstInt32 program = 0; program < kFactoryPresets; ++program) {
    char name[32];
    std::snprintf(name, sizeof(name), "/render-%02d.f32", (int)program);
    render(viaMain, program, true, inL, inR, outDir + name);
  }
  render(viaMain, 0, false, inL, inR, outDir + "/render-mono-00.f32");

#if defined(_WIN32) && !defined(_WIN64)
  checkMisalignedHostStack(viaMain, inL, inR);
#endif
#if defined(_WIN32)
  if (argc > 3) checkModuleHandle(argv[3]);
#endif

  std::printf("%s: %d failure(s), %d renders in %s\n", libraryPath.c_str(), failures, kFactoryPresets + 1,
              outDir.c_str());
  return failures ? 1 : 0;
}
