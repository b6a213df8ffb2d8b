// Program (.fxp) and bank (.fxb) files, the form in which VST 2 hosts exchange a plug-in's
// programs: big-endian records tied to the plug-in's unique id and parameter count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavl {

struct ProgramData {
  std::string name;
  std::vector<float> values;  // one per parameter, as getParameter returns them
};

struct PresetContents {
  bool bank = false;
  int32_t pluginId = 0;
  int32_t pluginVersion = 0;
  int currentProgram = 0;  // banks of format version 2 name it; 0 otherwise
  std::vector<ProgramData> programs;  // one for a program file
};

// What the file must match: the plug-in's unique id, parameter and program counts.
struct PresetTarget {
  int32_t pluginId;
  int numParams;
  int numPrograms;
  std::string pluginName;
};

std::vector<uint8_t> encodeProgramFile(int32_t pluginId, int32_t pluginVersion, const ProgramData& program);
std::vector<uint8_t> encodeBankFile(int32_t pluginId, int32_t pluginVersion, int currentProgram,
                                    const std::vector<ProgramData>& programs);

// The bytes of a preset file, refused before reading with one line when it is not a regular file
// (a device, a pipe, a folder) or holds more than a bank of `target` can, so that no file makes
// tavl read without limit.
std::vector<uint8_t> readPresetFile(const std::string& path, const PresetTarget& target);

// Reads either kind. Throws CliError, naming `path`, for a bad magic, an opaque-chunk file,
// another plug-in's id, a wrong parameter or program count, a non-finite value or a file that
// ends early.
PresetContents decodePresetFile(const std::vector<uint8_t>& bytes, const std::string& path, const PresetTarget& target);

// The four characters of a unique id ("QzLv"); "" where any is not printable.
std::string fourCharacters(int32_t id);
// The four characters of a unique id in quotes ("'QzLv'"), or its number where they are not printable.
std::string idText(int32_t id);

}  // namespace tavl
