// One loaded plug-in instance as the commands use it: finding and loading the library,
// selecting programs and setting parameters by the names the plug-in reports.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/PresetFile.h"
#include "host/VstHost.h"

namespace tavl {

// --plugin, then TAVL_PLUGIN, then the places a build tree or an installation puts it.
std::string locatePlugin(const Args& args);

class PluginSession {
 public:
  // Loads the library and makes one effect, opened, at the given rate and block size.
  // Throws CliError when the library does not load or offers no effect.
  PluginSession(const std::string& path, const vsthost::HostConfig& config);
  // Another instance from a library already loaded, as a batch worker makes one for each file.
  PluginSession(std::shared_ptr<vsthost::Library> loaded, const std::string& path, const vsthost::HostConfig& config);
  // Loads the library; throws CliError with the reason (a missing file, a Windows DLL, ...).
  static std::shared_ptr<vsthost::Library> loadLibrary(const std::string& path);
  const std::shared_ptr<vsthost::Library>& sharedLibrary() const { return library; }
  ~PluginSession();

  vsthost::Plugin& plugin() { return *instance; }
  AEffect& effect() { return *instance->effect(); }
  const std::string& path() const { return libraryPath; }
  int numParams() { return effect().numParams; }
  int numPrograms() { return effect().numPrograms; }

  // A program by number or by name (case-insensitive); throws with the valid choices.
  int findProgram(const std::string& choice);
  // A parameter by its host name (case-insensitive) or index; throws with the valid names.
  int findParameter(const std::string& name);
  // The normalised value that NAME=VALUE asks for: a number 0..1, "on"/"off" for a switch,
  // or a number followed by the parameter's unit, mapped back through its value texts.
  // A percentage (50%) where the editor shows the parameter in %, and a ratio (1:2) for a 1:x label.
  float resolveValue(int index, const std::string& valueText);
  // Whether the editor shows this parameter as a percentage of its normalised value.
  bool showsPercent(int index);

  // What a program or bank file must match to be loaded into this plug-in.
  PresetTarget presetTarget();
  // The current program's name and values.
  ProgramData currentProgramData();
  // All programs; the current program stays selected.
  std::vector<ProgramData> bankData();
  // Writes a name and values into the current program, in the order a program change applies them.
  void loadProgramData(const ProgramData& program);

  // Applies --program, --preset and every --set of the command line. A program file goes into the
  // program --program selects (default 0); a bank file fills the bank, and --program then
  // chooses among its programs (default: the one the bank names as current). A `program` given
  // here stands in for the command line's --program.
  void applyOptions(const Args& args, const std::string& program = "");
  // What applyOptions did, for reports ("program 6 drums, Output=0.482253 (0.000000 dB)").
  std::string settingsSummary() const { return summary + presetSummary + parameterSummary; }
  // The preset file that applyOptions loaded, "" when none.
  const std::string& presetPath() const { return presetFile; }
  // Only the parameters that --set changed, "" when none.
  std::string parameterSettings() const { return parameterSummary.empty() ? "" : parameterSummary.substr(2); }
  int selectedProgram() { return instance->program(); }

  std::string parameterName(int index);
  std::string parameterUnit(int index);  // the label without its blanks
  std::string parameterText(int index);  // the value text without its blanks

 private:
  std::string libraryPath;
  std::shared_ptr<vsthost::Library> library;
  std::unique_ptr<vsthost::Plugin> instance;
  std::string summary, presetSummary, parameterSummary, presetFile;

};

// Reads the number a value text shows: "-48.1647" gives -48.1647, "-oo" minus infinity.
// False when the text is not a number.
bool textNumber(const std::string& text, double& number);

// Searches the normalised value in 0..1 whose value text is closest to `target`.
// Throws CliError when the target lies outside what the parameter can show.
float valueForText(vsthost::Plugin& plugin, int index, double target, const std::string& what);

}  // namespace tavl
