// The user's own settings for the editor, from a small text file of `key = value` lines:
// $XDG_CONFIG_HOME/tav-lustrance/editor.conf (~/.config when XDG_CONFIG_HOME is not set; on
// Windows %APPDATA%\tav-lustrance\editor.conf). Only `knob-mode = circular | relative |
// linear` is known. A missing, unreadable or damaged file, an unknown key or value, leaves
// the setting unset: the editor then goes by its defaults.
#pragma once
#include <cstddef>
#include <string>

#include "toolkit/CKnob.h"

struct EditorSettings {
  bool hasKnobMode = false;
  CKnobMode knobMode = kCircularMode;
};

// The settings a file's text gives.
EditorSettings parseEditorSettings(const char* text, size_t length);
// Where the file is looked for; empty when no folder is known.
std::string editorSettingsPath();
// Reads the file (at most a few kilobytes of it, a regular file only, never waiting).
EditorSettings readEditorSettings();

// The knob mode of an editor whose host answers `hostMode` when asked (0 also when it does
// not know the question): the host's 1 or 2 first, then the user's setting, then `fallback`.
CKnobMode chooseKnobMode(long hostMode, const EditorSettings& settings, CKnobMode fallback);
