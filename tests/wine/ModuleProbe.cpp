// The shell's module-handle code and the editor's bitmap loader in a library of their own: hands
// back the handle that DllMain recorded, and each bitmap as the toolkit loads it, so that the
// check program can compare them with what LoadLibrary returned and with the Linux pixels.
// On Linux the same file is linked into the check program, where the loader reads the
// embedded bitmaps.
#include <cstdint>
#include <vector>

#include "toolkit/CBitmap.h"
#include "resources/ModuleHandle.h"
#include "editor/ResourceBitmaps.h"

#if defined(_WIN32)
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C"
#endif

PROBE_EXPORT void* recordedModuleHandle() { return pluginModuleHandle(); }

// Writes the size of bitmap `id` and, when `capacity` allows, its 0x00RRGGBB pixels top row
// first; returns 0 for a bitmap the loader does not know.
PROBE_EXPORT int probeBitmap(int id, uint32_t* pixels, int capacity, int* width, int* height) {
  installResourceBitmaps();
  CBitmap* bitmap = new CBitmap(id);
  *width = bitmap->getWidth();
  *height = bitmap->getHeight();
  const int count = *width * *height;
  if (count > 0 && count <= capacity) {
    const uint32_t* source = bitmap->getPixels();
    for (int i = 0; i < count; ++i) pixels[i] = source[i];
  }
  bitmap->forget();
  return count > 0;
}
