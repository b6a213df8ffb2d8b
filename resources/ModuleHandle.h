// The plug-in library's own module handle, from which the editor loads its bitmaps.
#pragma once

// Windows: the HMODULE that DllMain received when the DLL was loaded (null in a program that
// links the shell statically, where no DllMain runs). Elsewhere: the load address of the
// shared object holding this code, which is also what an HMODULE is on Windows.
void* pluginModuleHandle();
