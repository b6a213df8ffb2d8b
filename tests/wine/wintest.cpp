// Loads the plug-in library the way a host on this platform does, checks its exports, the
// interface record and a set of answers, then renders every factory preset on a fixed signal, as
// a host with delay compensation does (aligned by the latency the plug-in reports),
// into raw float files, and writes the editor's picture and every bitmap as the toolkit loads
// it. Built for Win32, Win64 (run under Wine) and Linux; the renders, pictures and the text dump
// of the three builds must be byte for byte the same. On Windows it also plays a GUI host: the
// editor opens inside a window of its own, and what the screen shows must be the editor's picture.
//
// usage: wintest <plug-in library> <output folder> [probe DLL (Windows)]
//        wintest --display-scale N <plug-in library>   (Windows: with the display set for scale N)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "vst/TavExtensions.h"
#include "host/VstHost.h"
#include "tests/support/EditorRequests.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#else
// Linked in from ModuleProbe.cpp; a DLL of its own on Windows.
extern "C" int probeBitmap(int id, uint32_t* pixels, int capacity, int* width, int* height);
#endif

namespace {

using testing_support::askScale;
using testing_support::editorSize;

constexpr int kSampleRate = 44100;
constexpr int kBlockSize = 512;
constexpr int kFactoryPresets = 11;
// Not a multiple of the block size, so the last block is a short one.
constexpr size_t kFrames = 3 * kSampleRate;
constexpr int kBitmapIds[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 199};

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

// The delay the record reports, and its change reaching the host: from this thread at once
// while another processes, and never from the thread that processes.
void checkLatency(vsthost::Library::Entry entry) {
  auto p = startPlugin(entry, hostConfig());
  if (!p) return;
  checkEqual(p->latency(), (VstInt32)255, "latency with the hiss remover on");
  std::thread audio([&p] {
    float zeros[2][kBlockSize] = {};
    float* io[2] = {zeros[0], zeros[1]};
    p->processReplacing(io, io, kBlockSize);
    p->setParameter(21, 0.f);  // automation on the audio thread
    p->processReplacing(io, io, kBlockSize);
  });
  audio.join();
  checkEqual(p->callsWith(audioMasterIOChanged).size(), (size_t)0, "no audioMasterIOChanged from the audio thread");
  p->dispatch(effEditIdle);
  const std::vector<vsthost::HostCall> changed = p->callsWith(audioMasterIOChanged);
  check(changed.size() == 1 && changed[0].thread == std::this_thread::get_id() && !changed[0].duringProcessing,
        "audioMasterIOChanged at the next idle call");
  checkEqual(p->latency(), (VstInt32)0, "latency with the hiss remover off");
  p->setParameter(21, 1.f);
  checkEqual(p->callsWith(audioMasterIOChanged).size(), (size_t)2, "audioMasterIOChanged at once off the audio thread");
  checkEqual(p->latency(), (VstInt32)255, "latency with the hiss remover on again");
}

// Every text the host can ask for, for each factory preset and one "Init" slot, one per line.
// Compared across platforms, so number formatting and dB texts must agree everywhere.
bool writeTexts(vsthost::Plugin& p, const std::string& path) {
  std::string out = p.effectName() + "|" + p.vendorString() + "|" + p.productString() + "\n";
  for (VstInt32 program = 0; program <= kFactoryPresets; ++program) {
    p.setProgram(program);
    out += "program " + std::to_string(program) + " " + p.programName() + " latency " + std::to_string(p.latency()) + "\n";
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

// As a host with delay compensation renders: aligned with the input by the latency reported.
void render(vsthost::Library::Entry entry, VstInt32 program, bool stereo, const std::vector<float>& inL,
            const std::vector<float>& inR, const std::string& path, bool hiss = true) {
  auto p = startPlugin(entry, hostConfig(stereo));
  if (!p) {
    check(false, "effect for " + path);
    return;
  }
  p->setProgram(program);
  if (!hiss) p->setParameter(21, 0.f);
  std::vector<float> outL, outR;
  p->renderCompensated(inL, inR, outL, outR, kBlockSize);
  check(writeInterleaved(path, outL, outR), "writing " + path);
}

// Width and height as two little-endian 32-bit words, then the 0x00RRGGBB pixels the same way.
bool writePixels(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<unsigned char> bytes;
  bytes.reserve(8 + pixels.size() * 4);
  const auto put = [&bytes](uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes.push_back((unsigned char)(word >> (8 * i)));
  };
  put((uint32_t)width);
  put((uint32_t)height);
  for (uint32_t pixel : pixels) put(pixel);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

using BitmapProbe = int (*)(int id, uint32_t* pixels, int capacity, int* width, int* height);

// Each bitmap as the toolkit's loader hands it out: from the DLL's resources on Windows, from
// the embedded arrays on Linux.
void writeBitmaps(BitmapProbe probe, const std::string& outDir) {
  for (int id : kBitmapIds) {
    int width = 0, height = 0;
    check(probe(id, nullptr, 0, &width, &height) == 1, "bitmap " + std::to_string(id) + " loads");
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    probe(id, pixels.data(), int(pixels.size()), &width, &height);
    const std::string path = outDir + "/bitmap-" + std::to_string(id) + ".rgb";
    check(writePixels(path, width, height, pixels), "writing " + path);
  }
  int width = 0, height = 0;
  check(probe(140, nullptr, 0, &width, &height) == 0, "no bitmap 140");
}

// The headless picture of the open editor, as the plug-in renders it for a host that asks.
std::vector<uint32_t> renderEditor(vsthost::Plugin& p, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xdeadbeef);
  TavEditorPixels target{pixels.data(), width, height};
  check(p.dispatch(effVendorSpecific, kTavVendorCode, kTavRenderEditor, &target) == 1, "editor render");
  return pixels;
}

// The editor opened without a window at the scale a host asks for (so that the display's
// setting does not count), program 4, the about box left closed.
void writeEditorPicture(vsthost::Library::Entry entry, const std::string& outDir, int scale) {
  auto p = startPlugin(entry, hostConfig());
  if (!p) return;
  p->setProgram(4);
  check(askScale(*p, float(scale)) == 1, "the scale request");
  const int width = 622 * scale, height = 272 * scale;
  check(editorSize(*p) == std::pair<int, int>(width, height), "the editor's size at scale " + std::to_string(scale));
  check(p->dispatch(effEditOpen, 0, 0, nullptr) == 1, "effEditOpen without a window");
  const std::string path = outDir + (scale == 1 ? "/editor-04.rgb" : "/editor-04-2x.rgb");
  check(writePixels(path, width, height, renderEditor(*p, width, height)), "writing " + path);
  p->dispatch(effEditClose);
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
// The probe DLL carries the shell's module-handle code and the editor's loader over resources of
// its own; it hands back what DllMain recorded and the bitmaps as the toolkit gets them. It stays
// loaded for the rest of the run.
BitmapProbe openProbe(const std::string& probePath) {
  HMODULE module = LoadLibraryA(probePath.c_str());
  check(module != nullptr, "LoadLibrary " + probePath);
  if (!module) return nullptr;
  using Recorded = void* (*)();
  const auto symbol = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
  const auto recorded = reinterpret_cast<Recorded>(symbol("recordedModuleHandle"));
  const auto probe = reinterpret_cast<BitmapProbe>(symbol("probeBitmap"));
  check(recorded && probe, "probe exports");
  if (recorded) check(recorded() == (void*)module, "module handle recorded at load is the DLL's own");
  return probe;
}

// The plug-in carries the same bitmap resources, byte for byte, as the probe whose loader is checked.
void checkPluginResources(const std::string& pluginPath, const std::string& probePath) {
  HMODULE plugin = LoadLibraryA(pluginPath.c_str()), probe = LoadLibraryA(probePath.c_str());
  if (plugin && probe) {
    for (int id : kBitmapIds) {
      HRSRC a = FindResourceA(plugin, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2)),
            b = FindResourceA(probe, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
      const bool same = a && b && SizeofResource(plugin, a) == SizeofResource(probe, b) &&
                        std::memcmp(LockResource(LoadResource(plugin, a)), LockResource(LoadResource(probe, b)),
                                    SizeofResource(plugin, a)) == 0;
      check(same, "plug-in's BITMAP resource " + std::to_string(id) + " is the probe's");
    }
  }
  if (probe) FreeLibrary(probe);
  if (plugin) FreeLibrary(plugin);
}

// --- The editor in a window of ours, as a Windows host shows it.

// Runs the host's side of the UI thread for a while: its message loop and the editor's idle.
void runHost(vsthost::Plugin& p, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    p.dispatch(effEditIdle);
    Sleep(10);
  } while (std::chrono::steady_clock::now() < until);
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

// What the screen shows of the window, through its device context.
std::vector<uint32_t> screenshot(HWND hwnd, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memory = CreateCompatibleDC(nullptr);
  HDC screen = GetDC(hwnd);
  if (dib && memory && screen) {
    HGDIOBJ previous = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const uint32_t* source = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0xffffff;
    SelectObject(memory, previous);
  }
  if (screen) ReleaseDC(hwnd, screen);
  if (memory) DeleteDC(memory);
  if (dib) DeleteObject(dib);
  return pixels;
}

void checkScreenshot(HWND child, vsthost::Plugin& p, int width, int height, const std::string& when) {
  const std::vector<uint32_t> shown = screenshot(child, width, height), rendered = renderEditor(p, width, height);
  size_t differing = 0, first = 0;
  for (size_t i = shown.size(); i-- > 0;)
    if (shown[i] != rendered[i]) ++differing, first = i;
  check(differing == 0, when + ": the window shows the editor's picture, but " + std::to_string(differing) +
                            " pixel(s) differ, first at (" + std::to_string(first % size_t(width)) + ", " +
                            std::to_string(first / size_t(width)) + ")");
}

HWND makeHostWindow(int clientWidth, int clientHeight) {
  static const char* const kClass = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(GRAY_BRUSH);
    wc.lpszClassName = "TavTestHostWindow";
    RegisterClassA(&wc);
    return wc.lpszClassName;
  }();
  // No WS_CLIPCHILDREN: the editor must hold its own against a host that paints over its children.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT frame{0, 0, clientWidth, clientHeight};
  AdjustWindowRect(&frame, style, FALSE);
  HWND hwnd = CreateWindowExA(0, kClass, "TAV Lustrance", style, 40, 40, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (hwnd) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
  }
  return hwnd;
}

// The editor as the child of a host window: its size, its pixels on screen before and after a
// click, the click reaching the effect as automation, and its window gone with close, with the
// effect, and safely when the host destroys its own window first.
void checkEditorWindow(vsthost::Library::Entry entry) {
  auto p = startPlugin(entry, hostConfig());
  if (!p) return;
  ERect* rect = nullptr;
  check(p->dispatch(effEditGetRect, 0, 0, &rect) == 1 && rect, "effEditGetRect");
  if (!rect) return;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  checkEqual(width, 622, "editor width");
  checkEqual(height, 272, "editor height");

  HWND host = makeHostWindow(width, height);
  check(host != nullptr, "host window (is there an X display for Wine?)");
  if (!host) return;
  check(p->dispatch(effEditOpen, 0, 0, host) == 1, "effEditOpen with the host's window");
  runHost(*p, 300);

  const std::vector<HWND> children = childrenOf(host);
  checkEqual(children.size(), size_t(1), "child windows of the host window");
  if (children.size() != 1) return;
  HWND editorWindow = children[0];
  RECT client{}, placed{};
  GetClientRect(editorWindow, &client);
  GetWindowRect(editorWindow, &placed);
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&placed), 2);
  check(client.right == width && client.bottom == height && placed.left == 0 && placed.top == 0,
        "the editor window is 622 x 272 at (0, 0) of the host's client area");
  check((GetWindowLongA(editorWindow, GWL_STYLE) & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE),
        "the editor window is a visible child");
  checkScreenshot(editorWindow, *p, width, height, "after open");

  // The Hiss Remover's PROCESS button, on in program 0: a click turns it off.
  p->clearCalls();
  const LPARAM at = MAKELPARAM(94, 241);
  PostMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(editorWindow, WM_LBUTTONUP, 0, at);
  runHost(*p, 200);
  const std::vector<vsthost::HostCall> automated = p->callsWith(audioMasterAutomate);
  check(automated.size() == 1 && automated[0].index == 21 && automated[0].opt == 0.f,
        "a click on the PROCESS button is automation of parameter 21 to 0 (" + std::to_string(automated.size()) +
            " call(s))");

  // Gestures through the window's messages, for the modifiers: Shift and Control come with the
  // message, Alt from the key state.
  struct Gesture {
    const char* what;
    VstInt32 parameter;
    float before;
    int x, y, dy;
    WPARAM keys;
    bool alt;
    float want, tolerance;
  };
  const Gesture gestures[] = {
      {"Alt + click on the Output knob loads its default", 16, 0.9f, 561, 192, 0, 0, true, 0.5f, 0.f},
      {"a drag up the Transients slider's handle", 7, 0.5f, 234, 125, -39, 0, false, 0.75f, 0.01f},
      {"a Shift drag moves it a tenth as far", 7, 0.5f, 234, 125, -39, MK_SHIFT, false, 0.525f, 0.005f},
      {"Control + click on the Thresh slider loads the parameter's own default", 0, 0.2f, 42, 120, 0, MK_CONTROL,
       false, 0.5f, 0.f},
  };
  for (const Gesture& g : gestures) {
    p->setParameter(g.parameter, g.before);
    runHost(*p, 50);
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_MENU] = g.alt ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageA(editorWindow, WM_LBUTTONDOWN, MK_LBUTTON | g.keys, MAKELPARAM(g.x, g.y));
    if (g.dy) PostMessageA(editorWindow, WM_MOUSEMOVE, MK_LBUTTON | g.keys, MAKELPARAM(g.x, g.y + g.dy));
    PostMessageA(editorWindow, WM_LBUTTONUP, g.keys, MAKELPARAM(g.x, g.y + g.dy));
    runHost(*p, 100);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    const float got = p->parameter(g.parameter);
    check(got >= g.want - g.tolerance && got <= g.want + g.tolerance,
          std::string(g.what) + ": got " + std::to_string(got) + ", want " + std::to_string(g.want));
  }
  // The wheel, in screen coordinates and 120ths of a notch: a notch up, then one down with
  // Shift, on the Output knob; one gesture, whose end comes once the steps have stopped.
  p->setParameter(16, 0.5f);
  runHost(*p, 50);
  p->clearCalls();
  POINT knob{561, 192};
  ClientToScreen(editorWindow, &knob);
  PostMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(knob.x, knob.y));
  PostMessageA(editorWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, -WHEEL_DELTA), MAKELPARAM(knob.x, knob.y));
  for (int i = 0; i < 200 && p->callsWith(audioMasterEndEdit).empty(); ++i) runHost(*p, 50);
  check(p->parameter(16) == 0.5f + 0.01f - 0.001f,
        "the wheel steps the Output knob by 1/100 and, with Shift, 1/1000: got " + std::to_string(p->parameter(16)));
  checkEqual(p->callsWith(audioMasterBeginEdit).size(), size_t(1), "the wheel's steps begin one gesture");
  checkEqual(p->callsWith(audioMasterEndEdit).size(), size_t(1), "and end it");
  checkScreenshot(editorWindow, *p, width, height, "after the clicks and drags");

  p->dispatch(effEditClose);
  check(!IsWindow(editorWindow) && childrenOf(host).empty(), "effEditClose destroys the editor window");

  // The host destroys its window, and the editor's with it, before closing the editor.
  check(p->dispatch(effEditOpen, 0, 0, host) == 1, "second effEditOpen");
  runHost(*p, 100);
  DestroyWindow(host);
  runHost(*p, 50);
  p->dispatch(effEditClose);

  // effClose with the editor open.
  host = makeHostWindow(width, height);
  check(p->dispatch(effEditOpen, 0, 0, host) == 1, "effEditOpen in a new host window");
  runHost(*p, 100);
  const std::vector<HWND> reopened = childrenOf(host);
  checkEqual(reopened.size(), size_t(1), "child windows after reopening");
  p->close();
  check(reopened.size() == 1 && !IsWindow(reopened[0]), "effClose with the editor open destroys its window");
  DestroyWindow(host);
}

// The host window's one child, the editor's window, checked to be width x height at (0, 0).
HWND editorChild(HWND host, int width, int height, const std::string& when) {
  const std::vector<HWND> children = childrenOf(host);
  checkEqual(children.size(), size_t(1), when + ": child windows of the host window");
  if (children.size() != 1) return nullptr;
  RECT client{}, placed{};
  GetClientRect(children[0], &client);
  GetWindowRect(children[0], &placed);
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&placed), 2);
  check(client.right == width && client.bottom == height && placed.left == 0 && placed.top == 0,
        when + ": the editor window is " + std::to_string(width) + " x " + std::to_string(height) + " at (0, 0), not " +
            std::to_string(client.right) + " x " + std::to_string(client.bottom));
  return children[0];
}

// The editor at the host's scale of 2 in a window of the host's: its size on screen and its
// pixels, a click at twice a button's place, and the host's return to 1 while it is open.
void checkScaledEditorWindow(vsthost::Library::Entry entry) {
  auto p = startPlugin(entry, hostConfig());
  if (!p) return;
  check(askScale(*p, 2.0f) == 1, "the scale request");
  const std::pair<int, int> size = editorSize(*p);
  check(size == std::pair<int, int>(1244, 544), "effEditGetRect after the scale request: 1244 x 544");
  HWND host = makeHostWindow(1244, 544);
  if (!host) return;
  check(p->dispatch(effEditOpen, 0, 0, host) == 1, "effEditOpen at scale 2");
  runHost(*p, 300);
  HWND child = editorChild(host, 1244, 544, "at scale 2");
  if (!child) return;
  checkScreenshot(child, *p, 1244, 544, "at scale 2");

  // The Hiss Remover's PROCESS button, at twice (94, 241).
  p->clearCalls();
  PostMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(188, 482));
  PostMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(188, 482));
  runHost(*p, 200);
  const std::vector<vsthost::HostCall> automated = p->callsWith(audioMasterAutomate);
  check(automated.size() == 1 && automated[0].index == 21 && automated[0].opt == 0.f,
        "a click at scale 2 on the PROCESS button is automation of parameter 21 to 0");

  check(askScale(*p, 1.0f) == 1, "the scale request back to 1 while open");
  const std::vector<vsthost::HostCall> resized = p->callsWith(audioMasterSizeWindow);
  check(resized.size() == 1 && resized[0].index == 622 && resized[0].value == 272,
        "the host is asked to make the window 622 x 272");
  runHost(*p, 200);
  if (HWND smaller = editorChild(host, 622, 272, "back at scale 1"))
    checkScreenshot(smaller, *p, 622, 272, "back at scale 1");
  p->dispatch(effEditClose);
  DestroyWindow(host);
}

// On a display set for `expected` times 96 dpi, for a host that names no scale: the size the
// host is told, the window at it, and the host's own word over the display's.
void checkDisplayScale(vsthost::Library::Entry entry, int expected) {
  auto p = startPlugin(entry, hostConfig());
  if (!p) return;
  const int width = 622 * expected, height = 272 * expected;
  check(editorSize(*p) == std::pair<int, int>(width, height),
        "effEditGetRect on this display: " + std::to_string(width) + " x " + std::to_string(height));
  HWND host = makeHostWindow(width, height);
  if (!host) return;
  check(p->dispatch(effEditOpen, 0, 0, host) == 1, "effEditOpen on this display");
  runHost(*p, 300);
  if (HWND child = editorChild(host, width, height, "on this display"))
    checkScreenshot(child, *p, width, height, "on this display");
  check(p->callsWith(audioMasterSizeWindow).empty(), "the size told before the window opened holds");
  p->dispatch(effEditClose);
  DestroyWindow(host);
  check(askScale(*p, 1.0f) == 1 && editorSize(*p) == std::pair<int, int>(622, 272),
        "the host's scale of 1 goes before the display's");
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  if (argc == 4 && std::strcmp(argv[1], "--display-scale") == 0) {
    auto library = vsthost::Library::open(argv[3]);
    check(library && library->entryNamed("main"), std::string("loading ") + argv[3]);
    if (library && library->entryNamed("main")) checkDisplayScale(library->entryNamed("main"), std::atoi(argv[2]));
    std::printf("%s: %d failure(s) on a display for scale %s\n", argv[3], failures, argv[2]);
    return failures ? 1 : 0;
  }
#endif
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <plug-in library> <output folder> [module probe DLL]\n"
                 "       %s --display-scale N <plug-in library>   (Windows: the display's scale is N)\n",
                 argv[0], argv[0]);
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
  render(viaMain, 6, true, inL, inR, outDir + "/render-hiss-off-06.f32", false);
  checkLatency(viaMain);

#if defined(_WIN32) && !defined(_WIN64)
  checkMisalignedHostStack(viaMain, inL, inR);
#endif

  writeEditorPicture(viaMain, outDir, 1);
  writeEditorPicture(viaMain, outDir, 2);
#if defined(_WIN32)
  if (argc > 3) {
    if (const BitmapProbe probe = openProbe(argv[3])) writeBitmaps(probe, outDir);
    checkPluginResources(libraryPath, argv[3]);
  } else {
    check(false, "no probe DLL given");
  }
  checkEditorWindow(viaMain);
  checkScaledEditorWindow(viaMain);
#else
  writeBitmaps(probeBitmap, outDir);
#endif

  std::printf("%s: %d failure(s), %d renders in %s\n", libraryPath.c_str(), failures, kFactoryPresets + 2,
              outDir.c_str());
  return failures ? 1 : 0;
}
