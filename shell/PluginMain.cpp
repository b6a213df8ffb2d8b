// The library's entry: the host's version check, one effect, its interface record.
#include <new>

#include "shell/TrebleEnhancerEdit.h"

#if defined(_WIN32)
// TavLustrance.def lists the exports, main among them as a second name of VSTPluginMain.
#define TAV_EXPORT extern "C"
#else
#define TAV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

AEffect* createEffect(audioMasterCallback audioMaster) {
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
  TrebleEnhancerEdit* effect = new (std::nothrow) TrebleEnhancerEdit(audioMaster);
  if (!effect) return nullptr;
  if (outOfMemory || !effect->isUsable()) {
    delete effect;
    return nullptr;
  }
  return effect->getAeffect();
}

}  // namespace

TAV_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) { return createEffect(audioMaster); }

#if !defined(_WIN32) && !defined(TAV_NO_MAIN_ALIAS)  // a test program has a main of its own
// C++ reserves the name main for the program's entry, so the plug-in's main is an alias.
TAV_EXPORT AEffect* tavPluginMain(audioMasterCallback audioMaster) __asm__("main");
TAV_EXPORT AEffect* tavPluginMain(audioMasterCallback audioMaster) { return createEffect(audioMaster); }
#endif
