// A picture of the plug-in's editor, for `tavl snapshot` and the demo.
#pragma once
#include <string>

namespace tavl {

// Writes the editor's picture as a PNG. False, with the reason, when this build cannot.
bool writeEditorSnapshot(const std::string& pluginPath, const std::string& pngPath, std::string& reason);

}  // namespace tavl
