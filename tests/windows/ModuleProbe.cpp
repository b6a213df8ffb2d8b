// A DLL around the shell's module-handle code: hands back the handle that its DllMain recorded,
// so that the check program can compare it with what LoadLibrary returned.
#include "ModuleHandle.h"

extern "C" __declspec(dllexport) void* recordedModuleHandle() { return pluginModuleHandle(); }
