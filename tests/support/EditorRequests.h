// A host's requests about the editor's window, through the test host: the scale request that
// hosts for large screens send, and the size effEditGetRect reports.
#pragma once
#include <utility>

#include "host/VstHost.h"

namespace testing_support {

// 1 when the plug-in takes the factor.
inline VstIntPtr askScale(vsthost::Plugin& plugin, float factor) {
  return plugin.dispatch(effVendorSpecific, kVstScaleRequestIndex, kVstScaleRequestValue, nullptr, factor);
}

// Width and height; (0, 0) without an answer.
inline std::pair<int, int> editorSize(vsthost::Plugin& plugin) {
  ERect* rect = nullptr;
  if (plugin.dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) return {0, 0};
  return {rect->right - rect->left, rect->bottom - rect->top};
}

}  // namespace testing_support
