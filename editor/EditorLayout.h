// The editor's layout: its pictures, and every view it places in creation order, which is the
// drawing order and decides which of two overlapping views gets a click. The artwork generator
// reads the same table (tools/artwork/layout.py parses EditorLayout.cpp), so the rows keep one
// line each in the form written there.
#pragma once
#include <cstdint>

#include "toolkit/CGeometry.h"

// The pictures, by the resource id they are loaded with, and the file each is drawn into.
enum BitmapId : int {
  kBackgroundBitmap = 128,
  kKnobHandleBitmap = 129,
  kSliderHandleBitmap = 130,
  kProcessBitmap = 131,
  kProcessHissBitmap = 132,
  kProcessTranBitmap = 133,
  kProcessEnhBitmap = 134,
  kProcessHarmBitmap = 135,
  kSaturationBitmap = 136,
  kOverEnhancedLampBitmap = 137,
  kPeakOverLampBitmap = 138,
  kStereoMonoBitmap = 139,
  kAboutBitmap = 199,
};

struct BitmapFile {
  int id;
  const char* file;  // in resources/bmp/
};
constexpr int kNumBitmaps = 13;
extern const BitmapFile kEditorBitmaps[kNumBitmaps];

// A control is the slider, knob or button that the parameter table names for its parameter.
enum class ViewKind { Label, Control, Readout, Lamp, About };

struct ViewPlacement {
  const char* name;
  ViewKind kind;
  CRect rect;
  // A control's or readout's parameter, a label's number, a lamp's IndicatorSink control, or
  // the about view's own tag (no parameter).
  int32_t tag;
  int bitmap;  // the view's picture; 0 for text views, which show the background
};
constexpr int kNumViews = 60;
extern const ViewPlacement kEditorLayout[kNumViews];

// Text views: the font (the toolkit's font 5) and centred black text.
constexpr int kTextFont = 5;
// A slider's handle travels between these two tops, in view coordinates.
constexpr int kSliderMinPos = 40, kSliderMaxPos = 196;
// Where the open about box shows its picture, and where its four lines start.
extern const CRect kAboutPanel;
extern const CPoint kAboutTextOrigin;

// The row of a view by name, or null.
const ViewPlacement* findPlacement(const char* name);
