// The VST 2 binary interface as hosts see it: the interface record, opcodes, flags and the
// records passed through the dispatcher. Written from the published 2.x interface.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// Fixes the memory layout and the numbers that a host and an effect, built separately, must agree
// on. The host calls the effect through the function pointers in AEffect, and the effect calls
// back through audioMasterCallback, which takes the same arguments as the dispatcher. Field order,
// field types and enumerator values are therefore part of the contract, and the static_asserts
// stop a build whose record sizes drift. On 32-bit Windows both sides must also use __cdecl, or
// the stack is left unbalanced after a call; elsewhere the platform's default convention serves.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead because the function types below take a pointer to the record, while the record
// itself holds pointers of those types.
struct AEffect;

using audioMasterCallback = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                     VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr(VSTCALLBACK*)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                       VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc = void(VSTCALLBACK*)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void(VSTCALLBACK*)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
using AEffectSetParameterProc = void(VSTCALLBACK*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float(VSTCALLBACK*)(AEffect* effect, VstInt32 index);

constexpr VstInt32 vstFourCC(char a, char b, char c, char d) {
  // Going through uint8_t keeps a negative char from spreading its sign into the higher bytes, and
  // shifting unsigned avoids signed overflow. 'V','s','t','P' gives 0x56737450, the first letter
  // in the top byte.
  return (VstInt32)(((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) |
                    ((uint32_t)(uint8_t)c << 8) | (uint32_t)(uint8_t)d);
}

constexpr VstInt32 kEffectMagic = vstFourCC('V', 's', 't', 'P');
constexpr VstInt32 kEffectIdentify = vstFourCC('N', 'v', 'E', 'f');

// Hosts read this record directly in memory, so no field may be moved, resized or inserted. With
// 8-byte pointers the compiler pads four bytes after magic and four after flags; with 4-byte
// pointers there is no padding.
struct AEffect {
  VstInt32 magic;
  AEffectDispatcherProc dispatcher;
  // Adds its result to what the output buffers already hold, whereas processReplacing overwrites
  // them.
  AEffectProcessProc process;  // accumulating process
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  VstInt32 flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  // In frames. AudioEffect reads and writes it with relaxed atomic operations, as it can change
  // while audio runs.
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  AEffectProcessProc processReplacing;
  // AudioEffect leaves this null; effFlagsCanDoubleReplacing is the flag that tells a host it may
  // be called.
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// On 64 bits the last pointer ends at byte 136, and 56 reserved bytes make 192; on 32 bits it is
// 88 and 56, which make 144.
static_assert(sizeof(void*) == 8 ? sizeof(AEffect) == 192 : sizeof(AEffect) == 144,
              "AEffect must have the layout hosts expect");
// Catches a shift in the first half that a matching change further on would hide from the size
// check. Two swapped fields of equal size pass both checks.
static_assert(offsetof(AEffect, object) == (sizeof(void*) == 8 ? 96 : 64), "AEffect field offsets");

// Single bits, combined in AEffect::flags. Bits 6 and 7 have no name here, so each shift is
// written out.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,
  effFlagsExtHasBuffer = 1 << 11,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Requests the host makes of the effect.
enum AEffectOpcodes : VstInt32 {
  // Each later name takes the previous number plus one, so position is meaning: effClose is 1 and
  // effMainsChanged 12. Removing or inserting a line would renumber everything after it, so
  // requests that no dispatcher here handles keep their place too.
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,
  effEditSleep,
  effIdentify,
  effGetChunk,
  effSetChunk,
  // Number 25. From here on AudioEffectX's dispatcher does the answering; the base class handles
  // only requests before this one.
  effProcessEvents,
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,
  effGetProgramNameIndexed,
  effCopyProgram,
  effConnectInput,
  effConnectOutput,
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,
  effGetDestinationBuffer,
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,
  effSetBypass,
  effGetEffectName,
  effGetErrorText,
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  // Number 50, a quick check that nothing above has slipped.
  effVendorSpecific,
  effCanDo,
  effGetTailSize,
  effIdle,
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
  effGetSpeakerArrangement,
  effShellGetNextPlugin,
  effStartProcess,
  effStopProcess,
  effSetTotalSampleToProcess,
  effSetPanLaw,
  effBeginLoadBank,
  effBeginLoadProgram,
  effSetProcessPrecision,
  effGetNumMidiInputChannels,
  effGetNumMidiOutputChannels,
};

// Requests the effect makes of the host.
enum AudioMasterOpcodes : VstInt32 {
  audioMasterAutomate = 0,
  audioMasterVersion,
  audioMasterCurrentId,
  audioMasterIdle,
  audioMasterPinConnected,
  // Written out because number 5 is skipped; counting goes on from 6, which makes
  // audioMasterIOChanged 13.
  audioMasterWantMidi = 6,
  audioMasterGetTime,
  audioMasterProcessEvents,
  audioMasterSetTime,
  audioMasterTempoAt,
  audioMasterGetNumAutomatableParameters,
  audioMasterGetParameterQuantization,
  audioMasterIOChanged,
  audioMasterNeedIdle,
  audioMasterSizeWindow,
  audioMasterGetSampleRate,
  audioMasterGetBlockSize,
  audioMasterGetInputLatency,
  audioMasterGetOutputLatency,
  audioMasterGetPreviousPlug,
  audioMasterGetNextPlug,
  audioMasterWillReplaceOrAccumulate,
  audioMasterGetCurrentProcessLevel,
  audioMasterGetAutomationState,
  audioMasterOfflineStart,
  audioMasterOfflineRead,
  audioMasterOfflineWrite,
  audioMasterOfflineGetCurrentPass,
  audioMasterOfflineGetCurrentMetaPass,
  audioMasterSetOutputSampleRate,
  audioMasterGetOutputSpeakerArrangement,
  audioMasterGetVendorString,
  audioMasterGetProductString,
  audioMasterGetVendorVersion,
  audioMasterVendorSpecific,
  audioMasterSetIcon,
  audioMasterCanDo,
  audioMasterGetLanguage,
  audioMasterOpenWindow,
  audioMasterCloseWindow,
  audioMasterGetDirectory,
  audioMasterUpdateDisplay,
  audioMasterBeginEdit,
  audioMasterEndEdit,
};

// Text buffer sizes the interface defines, terminator included.
enum VstStringSizes {
  kVstMaxProgNameLen = 24,
  // As the size given to vstCopyString, this leaves seven characters and the terminator.
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
};

enum VstPinPropertiesFlags : VstInt32 {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

// The caller supplies the record and the effect fills it in through the pointer the dispatcher
// casts. Its size is 64 + 4 + 4 + 8 + 48 = 128 bytes, the same with either pointer size.
struct VstPinProperties {
  char label[kVstMaxLabelLen];
  VstInt32 flags;
  VstInt32 arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};
static_assert(sizeof(VstPinProperties) == 128, "pin record size");

// Editor rectangle handed out by effEditGetRect.
struct ERect {
  // Top comes before left, unlike a Win32 RECT, and the fields are 16 bits wide. An editor of 622
  // x 272 at the origin is 0, 0, 272, 622.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// The scale request that hosts for high-resolution screens send: effVendorSpecific with these
// as index and value, and the factor (1.0, 1.5, 2.0 ...) in opt. A plug-in that takes it
// answers 1 and reports its editor's new size from then on (effEditGetRect).
constexpr VstInt32 kVstScaleRequestIndex = vstFourCC('P', 'r', 'e', 'S');
// Arrives at vendorSpecific, whose default answer of 0 means the scale was not taken. The top bit
// of the code is clear, so widening to 64 bits leaves the value unchanged.
constexpr VstIntPtr kVstScaleRequestValue = vstFourCC('A', 'e', 'C', 's');
