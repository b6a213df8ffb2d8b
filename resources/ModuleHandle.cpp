// Records the library's module handle. On Windows the loader hands it to DllMain; this file
// must stay in the same object as DllMain so that linking the DLL always pulls both in.
#include "resources/ModuleHandle.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {
// Written once by the loader thread before any other code of the library runs.
HINSTANCE moduleHandle = nullptr;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    moduleHandle = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

void* pluginModuleHandle() { return moduleHandle; }

#else
#include <dlfcn.h>

void* pluginModuleHandle() {
  // The object that holds this very function is the plug-in library.
  static void* const base = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&pluginModuleHandle), &info) ? info.dli_fbase : nullptr;
  }();
  return base;
}
#endif
