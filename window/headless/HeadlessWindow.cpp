// The back end for builds and tests without a window system: no window, the frame stays pixels only.
#include "window/NativeWindow.h"

namespace window {

int displayScale(void*) { return 1; }

std::unique_ptr<NativeWindow> createNativeWindow(void*, int, int, WindowClient*) { return nullptr; }

}  // namespace window
