// Layout rows. Keep one row per line: tools/artwork/layout.py reads them.
#include "editor/EditorLayout.h"

#include <cstring>

#include "core/Indicators.h"
#include "core/Parameters.h"

namespace {

// Describes the editor window as constant data: the file behind each bitmap id, and the name,
// kind, rectangle, index and bitmap of each view. Nothing here creates or draws a view; code that
// needs a single row asks findPlacement for it by name. Controls, readouts and lamps refer to
// parameters and indicators through the enums of core/Parameters.h and core/Indicators.h, so they
// follow a renumbering there. The short constants keep each row on one line.
constexpr ViewKind kLabel = ViewKind::Label, kControl = ViewKind::Control, kReadout = ViewKind::Readout,
                   kLamp = ViewKind::Lamp, kAbout = ViewKind::About;

}  // namespace

// clang-format off
const BitmapFile kEditorBitmaps[kNumBitmaps] = {
  {kBackgroundBitmap, "128_background.bmp"},
  {kKnobHandleBitmap, "129_knob_handle.bmp"},
  {kSliderHandleBitmap, "130_slider_handle.bmp"},
  {kProcessBitmap, "131_process.bmp"},
  {kProcessHissBitmap, "132_process_hiss.bmp"},
  {kProcessTranBitmap, "133_process_tran.bmp"},
  {kProcessEnhBitmap, "134_process_enh.bmp"},
  {kProcessHarmBitmap, "135_process_harm.bmp"},
  {kSaturationBitmap, "136_saturation.bmp"},
  {kOverEnhancedLampBitmap, "137_over_enhanced_lamp.bmp"},
  {kPeakOverLampBitmap, "138_peak_over_lamp.bmp"},
  {kStereoMonoBitmap, "139_stereo_mono.bmp"},
  {kAboutBitmap, "199_about.bmp"},
};

// Rectangles run left, top, right, bottom, and the number after them depends on the kind of view.
// For controls and readouts it is a parameter index, for lamps an IndicatorSink control. Labels
// count in an order of their own: noiseAttenLabel has 1 although kNoiseAtten is 3, so a label's
// number must not be used as a parameter index. Labels and readouts carry 0 in the bitmap column.
// The row count must match kNumViews: too many rows do not compile, and too few leave zeroed rows
// at the end that findPlacement would still visit.
const ViewPlacement kEditorLayout[kNumViews] = {
  {"threshLabel",        kLabel,   {16, 28, 66, 42},     0,           0},
  {"threshSlider",       kControl, {30, 40, 55, 211},    kThresh,     kSliderHandleBitmap},
  {"threshDisplay",      kReadout, {16, 210, 66, 224},   kThresh,     0},
  {"transientsLabel",    kLabel,   {208, 28, 258, 42},   7,           0},
  {"transientsSlider",   kControl, {222, 40, 247, 211},  kTransients, kSliderHandleBitmap},
  {"transientsDisplay",  kReadout, {208, 210, 258, 224}, kTransients, 0},
  {"freqLabel",          kLabel,   {362, 28, 412, 42},   10,          0},
  {"freqSlider",         kControl, {376, 40, 401, 211},  kFreq,       kSliderHandleBitmap},
  {"freqDisplay",        kReadout, {362, 210, 412, 224}, kFreq,       0},
  {"harmonicsLabel",     kLabel,   {458, 28, 508, 42},   14,          0},
  {"harmonicsSlider",    kControl, {472, 40, 497, 211},  kHarmonics,  kSliderHandleBitmap},
  {"harmonicsDisplay",   kReadout, {458, 210, 508, 224}, kHarmonics,  0},
  {"overEnhancedLabel",  kLabel,   {275, 104, 345, 120}, 16,          0},
  {"overEnhancedLamp",   kLamp,    {302, 118, 318, 134}, IndicatorSink::kOverEnhancedLamp, kOverEnhancedLampBitmap},
  {"peakOverLabel",      kLabel,   {526, 104, 596, 120}, 17,          0},
  {"peakOverLamp",       kLamp,    {553, 118, 569, 134}, IndicatorSink::kPeakOverLamp, kPeakOverLampBitmap},
  {"noiseAttenLabel",    kLabel,   {66, 28, 116, 42},    1,           0},
  {"noiseAttenKnob",     kControl, {75, 45, 107, 77},    kNoiseAtten, kKnobHandleBitmap},
  {"noiseAttenDisplay",  kReadout, {66, 76, 116, 90},    kNoiseAtten, 0},
  {"speedLabel",         kLabel,   {66, 94, 116, 108},   2,           0},
  {"speedKnob",          kControl, {75, 111, 107, 143},  kSpeed,      kKnobHandleBitmap},
  {"speedDisplay",       kReadout, {66, 142, 116, 156},  kSpeed,      0},
  {"minFreqLabel",       kLabel,   {66, 159, 116, 173},  3,           0},
  {"minFreqKnob",        kControl, {75, 176, 107, 208},  kMinFreq,    kKnobHandleBitmap},
  {"minFreqDisplay",     kReadout, {66, 207, 116, 221},  kMinFreq,    0},
  {"boostLabel",         kLabel,   {162, 28, 212, 42},   4,           0},
  {"boostKnob",          kControl, {171, 45, 203, 77},   kBoost,      kKnobHandleBitmap},
  {"boostDisplay",       kReadout, {162, 76, 212, 90},   kBoost,      0},
  {"slopeLabel",         kLabel,   {162, 94, 212, 108},  5,           0},
  {"slopeKnob",          kControl, {171, 111, 203, 143}, kSlope,      kKnobHandleBitmap},
  {"slopeDisplay",       kReadout, {162, 142, 212, 156}, kSlope,      0},
  {"tranDampLabel",      kLabel,   {162, 159, 212, 173}, 6,           0},
  {"tranDampKnob",       kControl, {171, 176, 203, 208}, kTranDamp,   kKnobHandleBitmap},
  {"tranDampDisplay",    kReadout, {162, 207, 212, 221}, kTranDamp,   0},
  {"enhSlopeLabel",      kLabel,   {286, 28, 336, 42},   8,           0},
  {"enhSlopeKnob",       kControl, {295, 45, 327, 77},   kEnhSlope,   kKnobHandleBitmap},
  {"enhSlopeDisplay",    kReadout, {286, 76, 336, 90},   kEnhSlope,   0},
  {"enhanceSLabel",      kLabel,   {286, 159, 336, 173}, 9,           0},
  {"enhanceSKnob",       kControl, {295, 176, 327, 208}, kEnhanceS,   kKnobHandleBitmap},
  {"enhanceSDisplay",    kReadout, {286, 207, 336, 221}, kEnhanceS,   0},
  {"qLabel",             kLabel,   {411, 28, 461, 42},   11,          0},
  {"qKnob",              kControl, {420, 45, 452, 77},   kQ,          kKnobHandleBitmap},
  {"qDisplay",           kReadout, {411, 76, 461, 90},   kQ,          0},
  {"driveLabel",         kLabel,   {411, 94, 461, 108},  12,          0},
  {"driveKnob",          kControl, {420, 111, 452, 143}, kDrive,      kKnobHandleBitmap},
  {"driveDisplay",       kReadout, {411, 142, 461, 156}, kDrive,      0},
  {"firstOutLabel",      kLabel,   {411, 159, 461, 173}, 13,          0},
  {"firstOutKnob",       kControl, {420, 176, 452, 208}, kFirstOut,   kKnobHandleBitmap},
  {"firstOutDisplay",    kReadout, {411, 207, 461, 221}, kFirstOut,   0},
  {"outputLabel",        kLabel,   {536, 159, 586, 173}, 15,          0},
  {"outputKnob",         kControl, {545, 176, 577, 208}, kOutput,     kKnobHandleBitmap},
  {"outputDisplay",      kReadout, {536, 207, 586, 221}, kOutput,     0},
  {"saturationButton",   kControl, {541, 53, 589, 75},   kSaturation, kSaturationBitmap},
  {"stereoMonoButton",   kControl, {550, 86, 572, 102},  kStereoMono, kStereoMonoBitmap},
  {"processButton",      kControl, {541, 230, 589, 252}, kProcess,    kProcessBitmap},
  {"processHarmButton",  kControl, {416, 230, 464, 252}, kProcessHarm, kProcessHarmBitmap},
  {"processEnhButton",   kControl, {291, 230, 339, 252}, kProcessEnh, kProcessEnhBitmap},
  {"processTranButton",  kControl, {166, 230, 214, 252}, kProcessTran, kProcessTranBitmap},
  {"processHissButton",  kControl, {70, 230, 118, 252},  kProcessHiss, kProcessHissBitmap},
  {"aboutView",          kAbout,   {242, 257, 378, 268}, 24,          kAboutBitmap},
};
// clang-format on

const CRect kAboutPanel(155, 81, 467, 191);
// Counted from the panel's top left corner, not from the window's. With the panel at (155, 81)
// CAboutView puts its first line at y 97 and the later ones at 115, 133 and 159. The last is 15
// high and ends at 174, inside the panel's bottom edge at 191.
const CPoint kAboutTextOrigin(0, 16);

// Searches the rows from the top and returns the first whose name matches exactly, including case,
// so a second row with the same name would never be found. The name must not be null, since
// std::strcmp reads it. The pointer leads into the constant table itself: it stays valid for the
// whole run and nobody has to free it.
const ViewPlacement* findPlacement(const char* name) {
  for (const ViewPlacement& row : kEditorLayout)
    if (std::strcmp(row.name, name) == 0) return &row;
  // An unknown or misspelt name ends here, so renaming a row also means changing each caller that
  // looks it up. Callers have to test for null before they use the result.
  return nullptr;
}
