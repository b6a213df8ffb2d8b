// A pass-through VST 2 plug-in that loads the real one and writes every request between it and
// the host to a log, so a test can see what a real host asked and what it was told.
//
// TAV_TRACE_TARGET names the real plug-in (default: the path baked in at build time),
// TAV_TRACE_LOG the log file (appended to; no log when unset). One line per call:
//   D <opcode> <index> <value> <opt> = <result> ["text"]   host -> effect dispatcher
//   H <opcode> <index> <value> <opt> = <result> ["text"]   effect -> host callback
//   S <index> <value>                                       setParameter
//   G <index> = <value>                                     getParameter
//   R <frames> <in-place> <silent>                          processReplacing
//   A <frames> <in-place> <silent>                          process (accumulating)
// where <silent> is 1 when every input sample of the block was zero.
// Floats are written with %a so that the log keeps every bit.
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "vst/vst2abi.h"

#ifndef TAV_TRACE_DEFAULT_TARGET
#define TAV_TRACE_DEFAULT_TARGET ""
#endif

namespace {

std::mutex logMutex;
FILE* logFile = nullptr;
audioMasterCallback hostCallback = nullptr;
AEffect* realEffect = nullptr;
AEffect wrapperEffect;

void openLog() {
  if (logFile) return;
  const char* path = std::getenv("TAV_TRACE_LOG");
  if (path && *path) logFile = std::fopen(path, "a");
}

void writeLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void writeLine(const char* format, ...) {
  std::lock_guard<std::mutex> lock(logMutex);
  openLog();
  if (!logFile) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(logFile, format, args);
  va_end(args);
  std::fputc('\n', logFile);
  std::fflush(logFile);
}

// Quoted, with everything outside printable ASCII (and the quote and backslash) as \xHH.
std::string quoted(const char* text, size_t limit) {
  std::string out = " \"";
  for (size_t i = 0; i < limit && text[i]; ++i) {
    unsigned char c = (unsigned char)text[i];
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

// Opcodes whose pointer argument is a text the effect fills in, and one it reads.
bool effectWritesText(VstInt32 opcode) {
  switch (opcode) {
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effGetProgramNameIndexed:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
      return true;
    default:
      return false;
  }
}
bool effectReadsText(VstInt32 opcode) { return opcode == effCanDo || opcode == effSetProgramName; }
bool hostReadsText(VstInt32 opcode) { return opcode == audioMasterCanDo; }

// The effect copies its record's fields the host may look at after any request.
void mirrorFields() {
  wrapperEffect.numPrograms = realEffect->numPrograms;
  wrapperEffect.numParams = realEffect->numParams;
  wrapperEffect.numInputs = realEffect->numInputs;
  wrapperEffect.numOutputs = realEffect->numOutputs;
  wrapperEffect.flags = realEffect->flags;
  wrapperEffect.initialDelay = realEffect->initialDelay;
  wrapperEffect.uniqueID = realEffect->uniqueID;
  wrapperEffect.version = realEffect->version;
}

VstIntPtr VSTCALLBACK tracedHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
  // The host knows only our record; during the entry call the real one is not known yet.
  AEffect* seen = (effect && effect == realEffect) ? &wrapperEffect : effect;
  // A request such as audioMasterIOChanged tells the host to read the record again.
  if (seen == &wrapperEffect) mirrorFields();
  VstIntPtr result = hostCallback ? hostCallback(seen, opcode, index, value, ptr, opt) : 0;
  std::string text = (hostReadsText(opcode) && ptr) ? quoted((const char*)ptr, 256) : "";
  writeLine("H %d %d %lld %a = %lld%s", opcode, index, (long long)value, (double)opt, (long long)result,
            text.c_str());
  return result;
}

VstIntPtr VSTCALLBACK tracedDispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                       float opt) {
  std::string before = (effectReadsText(opcode) && ptr) ? quoted((const char*)ptr, 256) : "";
  if (opcode == effClose) writeLine("D %d %d %lld %a = ?", opcode, index, (long long)value, (double)opt);
  VstIntPtr result = realEffect->dispatcher(realEffect, opcode, index, value, ptr, opt);
  if (opcode == effClose) return result;  // the real record is gone now
  mirrorFields();
  std::string after = (effectWritesText(opcode) && ptr) ? quoted((const char*)ptr, 256) : before;
  writeLine("D %d %d %lld %a = %lld%s", opcode, index, (long long)value, (double)opt, (long long)result,
            after.c_str());
  return result;
}

void VSTCALLBACK tracedSetParameter(AEffect*, VstInt32 index, float value) {
  writeLine("S %d %a", index, (double)value);
  realEffect->setParameter(realEffect, index, value);
}

float VSTCALLBACK tracedGetParameter(AEffect*, VstInt32 index) {
  float value = realEffect->getParameter(realEffect, index);
  writeLine("G %d = %a", index, (double)value);
  return value;
}

bool inPlace(float** in, float** out, VstInt32 channels) {
  for (VstInt32 c = 0; c < channels; ++c)
    if (in && out && in[c] == out[c]) return true;
  return false;
}

bool silent(float** in, VstInt32 channels, VstInt32 frames) {
  for (VstInt32 c = 0; c < channels; ++c)
    for (VstInt32 i = 0; in && in[c] && i < frames; ++i)
      if (in[c][i] != 0.f) return false;
  return true;
}

void VSTCALLBACK tracedProcessReplacing(AEffect*, float** in, float** out, VstInt32 frames) {
  writeLine("R %d %d %d", frames, inPlace(in, out, realEffect->numInputs) ? 1 : 0,
            silent(in, realEffect->numInputs, frames) ? 1 : 0);
  realEffect->processReplacing(realEffect, in, out, frames);
}

void VSTCALLBACK tracedProcess(AEffect*, float** in, float** out, VstInt32 frames) {
  writeLine("A %d %d %d", frames, inPlace(in, out, realEffect->numInputs) ? 1 : 0,
            silent(in, realEffect->numInputs, frames) ? 1 : 0);
  realEffect->process(realEffect, in, out, frames);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  const char* target = std::getenv("TAV_TRACE_TARGET");
  if (!target || !*target) target = TAV_TRACE_DEFAULT_TARGET;
  void* library = dlopen(target, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    writeLine("# cannot load %s: %s", target, dlerror());
    return nullptr;
  }
  using Entry = AEffect* (*)(audioMasterCallback);
  Entry entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
  if (!entry) entry = reinterpret_cast<Entry>(dlsym(library, "main"));
  if (!entry) {
    writeLine("# no entry in %s", target);
    return nullptr;
  }
  // One effect per process is all the tests need; a second instance would share this record.
  hostCallback = host;
  writeLine("# entry %s", target);
  realEffect = entry(tracedHost);
  if (!realEffect) {
    writeLine("# entry returned null");
    return nullptr;
  }
  writeLine("# record programs=%d params=%d inputs=%d outputs=%d flags=%d id=%d version=%d", realEffect->numPrograms,
            realEffect->numParams, realEffect->numInputs, realEffect->numOutputs, realEffect->flags,
            realEffect->uniqueID, realEffect->version);
  wrapperEffect = *realEffect;
  wrapperEffect.dispatcher = tracedDispatcher;
  wrapperEffect.setParameter = tracedSetParameter;
  wrapperEffect.getParameter = tracedGetParameter;
  wrapperEffect.processReplacing = realEffect->processReplacing ? tracedProcessReplacing : nullptr;
  wrapperEffect.process = realEffect->process ? tracedProcess : nullptr;
  wrapperEffect.processDoubleReplacing = nullptr;
  return &wrapperEffect;
}

// The name hosts looked for before VSTPluginMain; the real plug-in exports this one.
extern "C" __attribute__((visibility("default"))) AEffect* tavTraceMain(audioMasterCallback host) __asm__("main");
extern "C" AEffect* tavTraceMain(audioMasterCallback host) { return VSTPluginMain(host); }
