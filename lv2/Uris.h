// The bundle's names: one URI per plug-in under the project's own domain, and its files.
#pragma once

#define TAV_LV2_BASE "http://www.tav-audio.invalid/lv2/lustrance"
#define TAV_LV2_STEREO_URI TAV_LV2_BASE "/stereo"
#define TAV_LV2_MONO_URI TAV_LV2_BASE "/mono"
#define TAV_LV2_UI_URI TAV_LV2_BASE "/ui"

#define TAV_LV2_BUNDLE "tav-lustrance.lv2"
#define TAV_LV2_DSP_BINARY "tav-lustrance.so"
#define TAV_LV2_UI_BINARY "tav-lustrance-ui.so"
