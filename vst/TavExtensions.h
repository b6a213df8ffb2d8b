// Our own vendor-specific requests (effVendorSpecific with index kTavVendorCode): a host that
// knows them can picture the editor without a window, click in it, and read the indicator
// flags. Any other host never sends them and gets the usual 0.
#pragma once
#include <cstdint>

#include "vst/vst2abi.h"

constexpr VstInt32 kTavVendorCode = vstFourCC('T', 'A', 'V', 'l');

// The host request that asks which knob mode the host wants (0 circular, 1 relative
// circular, 2 linear), made when the editor opens. The interface's list of host requests gives
// it no number, so it has one far above every numbered request: a host that does not know it
// answers with the 0 of any unknown request, and no host takes it for another.
constexpr VstInt32 audioMasterGetKnobMode = vstFourCC('K', 'n', 'o', 'b');

enum TavVendorRequest : VstIntPtr {
  kTavRenderEditor = 1,    // ptr: TavEditorPixels; repaints the open editor and copies it
  kTavEditorMouse = 2,     // ptr: TavEditorMouse; as if the window system had reported it
  kTavIndicatorFlags = 3,  // ptr: float[2]; over-enhanced and peak-over flags of the last block
  kTavEditorWheel = 4,     // ptr: TavEditorWheel; as if the window system had reported it
};

// A host buffer of width x height pixels, 0x00RRGGBB, top row first. The editor is copied
// when the sizes match the window's (effEditGetRect: 622 x 272, twice that at a scale of 2);
// the answer is 1 then, 0 otherwise.
struct TavEditorPixels {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
};

struct TavEditorMouse {
  int32_t type;  // 0 down, 1 move, 2 up
  int32_t x, y;  // in the window's pixels, as the window system reports them
  int32_t buttons;    // 1 left, 2 right, 4 middle
  int32_t modifiers;  // 1 shift, 2 control, 4 alt
};

struct TavEditorWheel {
  int32_t x, y;       // in the window's pixels, as for the mouse
  float steps;        // notches, up positive
  int32_t modifiers;  // 1 shift, 2 control, 4 alt
};
