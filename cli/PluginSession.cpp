// Loading the plug-in, and programs and parameters by the names it reports.
#include "cli/PluginSession.h"

#include "cli/OutputFile.h"
#include "core/Parameters.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavl {

namespace {

// Turns names and value texts from the command line into calls on one loaded VST 2 plug-in. The
// path from locatePlugin goes to loadLibrary, and the constructor creates the effect from that
// library and opens it. The other methods act on this live instance, so a program change made by
// one is seen by the next. applyOptions ties them together: it loads a preset, picks a program
// through findProgram, then sends each --set through findParameter and resolveValue. Names and
// values that do not fit end in a CliError.
const char* kPluginFile = "TavLustrance.so";

std::string executableDir() {
  char buffer[4096];
  // readlink adds no terminating zero, so one byte is kept free for the one written below. When
  // the link cannot be read, the current directory stands in.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = 0;
  std::string path(buffer);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool isReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// Nine significant digits are enough to read a float back unchanged; 0.1f prints as 0.100000001.
std::string numberText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  return buffer;
}

}  // namespace

// A path given by option or environment is returned unchecked, so that loadLibrary reports a bad
// one by name and no other copy is picked silently. An empty TAVL_PLUGIN or HOME counts as unset.
std::string locatePlugin(const Args& args) {
  if (args.has("plugin")) return args.get("plugin");
  if (const char* env = std::getenv("TAVL_PLUGIN"); env && *env) return env;
  const std::string dir = executableDir();
  std::vector<std::string> candidates = {dir + "/../plugin/" + kPluginFile, dir + "/../lib/vst/" + kPluginFile};
  if (const char* home = std::getenv("HOME"); home && *home) candidates.push_back(std::string(home) + "/.vst/" + kPluginFile);
  for (const std::string& c : candidates)
    if (isReadable(c)) return c;
  std::string looked;
  for (const std::string& c : candidates) looked += (looked.empty() ? "" : ", ") + c;
  throw CliError("no plug-in found (looked at " + looked + "); give one with --plugin PATH or TAVL_PLUGIN");
}

std::shared_ptr<vsthost::Library> PluginSession::loadLibrary(const std::string& path) {
  if (!isReadable(path)) throw CliError("cannot load plug-in " + path + ": no such readable file (see --plugin, TAVL_PLUGIN)");
  {
    // A Windows build has the "MZ" of a Windows executable where a Linux library has an ELF header.
    char head[2] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    const size_t got = f ? std::fread(head, 1, 2, f) : 0;
    if (f) std::fclose(f);
    if (got == 2 && head[0] == 'M' && head[1] == 'Z')
      throw CliError("cannot load plug-in " + path + ": it is a Windows library (DLL); on Linux give the .so build, "
                     "e.g. TavLustrance.so");
  }
  std::string error;
  std::shared_ptr<vsthost::Library> loaded = vsthost::Library::open(path, &error);
  if (!loaded) throw CliError("cannot load plug-in " + path + ": " + error);
  return loaded;
}

PluginSession::PluginSession(const std::string& path, const vsthost::HostConfig& config)
    : PluginSession(loadLibrary(path), path, config) {}

PluginSession::PluginSession(std::shared_ptr<vsthost::Library> loaded, const std::string& path,
                             const vsthost::HostConfig& config)
    : libraryPath(path), library(std::move(loaded)) {
  instance = vsthost::Plugin::create(library->entry(), config);
  if (!instance) throw CliError("plug-in " + path + " made no effect (its entry returned nothing)");
  // Checked before the effect is opened. A throw here skips the destructor's body, but members are
  // destroyed in reverse order of declaration, so the instance still goes before the library.
  if (effect().magic != kEffectMagic) throw CliError("plug-in " + path + " returned a record that is not a VST 2 effect");
  instance->open();
  instance->setSampleRate(config.sampleRate);
  instance->setBlockSize((VstInt32)config.blockSize);
}

PluginSession::~PluginSession() {
  instance.reset();  // effClose before the library goes
}

std::string PluginSession::parameterName(int index) { return trim(instance->parameterName(index)); }
std::string PluginSession::parameterUnit(int index) { return trim(instance->parameterLabel(index)); }
std::string PluginSession::parameterText(int index) { return trim(instance->parameterDisplay(index)); }

// Numbers come first: with 32 programs "6" is program 6 and "40" throws, even if a program has
// that name. Text that is not wholly a number is compared by looseName. An empty choice matches
// nothing and ends in the error with the full list.
int PluginSession::findProgram(const std::string& choice) {
  char* end = nullptr;
  const long number = std::strtol(choice.c_str(), &end, 10);
  if (!choice.empty() && *end == 0) {
    if (number >= 0 && number < numPrograms()) return (int)number;
    throw CliError("program " + choice + " does not exist; programs are numbered 0 to " +
                   std::to_string(numPrograms() - 1));
  }
  const std::string wanted = looseName(choice);
  // Runs of equal names (the unused slots) are listed once, as a range.
  std::string choices;
  std::vector<std::string> names;
  for (int i = 0; i < numPrograms();) {
    const std::string name = instance->programNameIndexed(i);
    int last = i;
    while (last + 1 < numPrograms() && instance->programNameIndexed(last + 1) == name) ++last;
    // i is the first slot of the run, so among equal names the lowest number wins.
    if (!wanted.empty() && looseName(name) == wanted) return i;
    choices += (choices.empty() ? "" : ", ") + std::to_string(i) + (last > i ? ".." + std::to_string(last) : "") + " " + name;
    names.push_back(name);
    i = last + 1;
  }
  throw CliError("unknown program '" + choice + "'" + didYouMean(choice, names) + "; programs: " + choices +
                 " (or a number 0.." + std::to_string(numPrograms() - 1) + ")");
}

// Unlike findProgram, names are tried before numbers, so a parameter whose name is made of digits
// can still be reached by it. An alias is first replaced by its host name and then searched like
// any other.
int PluginSession::findParameter(const std::string& name) {
  // Other spellings users reach for, beside the names the host sees.
  static const struct {
    const char* alias;
    const char* hostName;
  } kAliases[] = {{"Transients", "Trancients"}};
  std::string wanted = looseName(name);
  for (const auto& a : kAliases)
    if (wanted == looseName(a.alias)) wanted = looseName(a.hostName);
  std::vector<std::string> names;
  for (int i = 0; i < numParams(); ++i) {
    if (!wanted.empty() && looseName(parameterName(i)) == wanted) return i;
    names.push_back(parameterName(i));
  }
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  if (!name.empty() && *end == 0 && number >= 0 && number < numParams()) return (int)number;
  std::string choices;
  for (int i = 0; i < numParams(); ++i) {
    const std::string n = parameterName(i);
    choices += (choices.empty() ? "" : ", ") + (n.empty() ? "#" + std::to_string(i) : n);
  }
  // Added after the list of choices is built, so aliases can be suggested for a misspelling but
  // are not listed as parameters.
  for (const auto& a : kAliases) names.push_back(a.alias);
  throw CliError("unknown parameter '" + name + "'" + didYouMean(name, names) + "; parameters: " + choices);
}

bool PluginSession::showsPercent(int index) {
  // The editor's readouts are known from our own parameter table, for a plug-in that is ours.
  if (numParams() != kNumParams || index < 0 || index >= kNumParams) return false;
  const ParameterInfo& info = kParameterTable[index];
  return parameterName(index) == info.hostName && info.readout == Readout::Percent &&
         info.readoutOnChange == ReadoutSource::Normalised;
}

// Tries the forms in a fixed order: on/off, ratio, percentage, bare number, number with unit. For
// a parameter in dB, "0.5" is returned as the normalised value itself, while "-6 dB" splits into
// -6 and "dB" and is looked up on the scale the plug-in displays.
float PluginSession::resolveValue(int index, const std::string& valueText) {
  const std::string name = parameterName(index);
  const std::string text = trim(valueText);
  const std::string unit = parameterUnit(index);
  const std::string lower = toLower(text);
  if (toLower(unit) == "off/on" && (lower == "on" || lower == "off")) return lower == "on" ? 1.0f : 0.0f;
  // A ratio as its label writes it: 1:x is "1:2".
  const bool ratio = unit == "1:x";
  const bool ratioForm = ratio && text.compare(0, 2, "1:") == 0;

  // The number, then whatever follows it.
  double number = 0;
  size_t used = 0;
  // strtod does not read "-oo", and the finite check below refuses infinities, so minus infinity
  // is taken here. "-oo dB" uses 3 characters and leaves "dB"; without a unit it fails the 0..1
  // test.
  if (lower.compare(0, 3, "-oo") == 0 || lower.compare(0, 4, "-inf") == 0) {
    number = -INFINITY;
    used = lower[1] == 'o' ? 3 : 4;
  } else {
    const char* begin = text.c_str() + (ratioForm ? 2 : 0);
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // Counted from the start of text, not from begin: for "1:2" it is 3, which leaves no suffix.
    used = (size_t)(end - text.c_str());
    if (end == begin || !std::isfinite(number))
      throw CliError("value '" + valueText + "' for " + name + " is not a number; give 0..1" +
                     (showsPercent(index) ? std::string(" or a percentage, e.g. ") + name + "=50%"
                      : ratio             ? " or a ratio, e.g. " + name + "=1:2"
                      : unit.empty()      ? std::string()
                                          : " or a number with " + unit));
  }
  const std::string suffix = trim(text.substr(used));
  if (ratioForm) {
    if (!suffix.empty()) throw CliError("value '" + valueText + "' for " + name + " is not a ratio such as 1:2");
    return valueForText(*instance, index, number, name + "=" + valueText);
  }
  if (suffix == "%" && showsPercent(index)) {
    // The editor shows 100 times the normalised value, cut to a whole number.
    if (!(number >= 0.0 && number <= 100.0)) throw CliError(name + "=" + valueText + " is outside 0..100%");
    return (float)(number / 100.0);
  }
  if (suffix.empty()) {
    if (!(number >= 0.0 && number <= 1.0)) {
      std::string hint;
      if (showsPercent(index))
        hint = "; for the percentage the editor shows, add %, e.g. " + name + "=" + numberText(number) + "%";
      else if (ratio)
        hint = "; for a ratio as shown, write it 1:x, e.g. " + name + "=1:" + numberText(number);
      else if (!unit.empty() && toLower(unit) != "off/on")
        hint = "; for a value as shown add the unit, e.g. " + name + "=" + numberText(number) + unit;
      throw CliError(name + "=" + valueText + " is outside 0..1" + hint);
    }
    return (float)number;
  }
  // Units are compared without regard to case, so "db" fits "dB".
  if (unit.empty() || toLower(suffix) != toLower(unit)) {
    std::string takes = unit.empty() ? ", which takes only 0..1" : ", whose unit is " + unit;
    if (showsPercent(index)) takes = ", which takes 0..1 or a percentage such as 50%";
    throw CliError("unit '" + suffix + "' does not fit " + name + takes);
  }
  return valueForText(*instance, index, number, name + "=" + valueText);
}

PresetTarget PluginSession::presetTarget() {
  return PresetTarget{effect().uniqueID, numParams(), numPrograms(), instance->effectName()};
}

ProgramData PluginSession::currentProgramData() {
  ProgramData p;
  p.name = instance->programNameIndexed(instance->program());
  for (int i = 0; i < numParams(); ++i) p.values.push_back(instance->parameter(i));
  return p;
}

// Values are read from the live instance, so each program has to be selected in turn; the
// selection is put back at the end.
std::vector<ProgramData> PluginSession::bankData() {
  const int current = instance->program();
  std::vector<ProgramData> bank;
  for (int i = 0; i < numPrograms(); ++i) {
    instance->setProgram(i);
    bank.push_back(currentProgramData());
  }
  instance->setProgram(current);
  return bank;
}

void PluginSession::loadProgramData(const ProgramData& program) {
  // The buffer bounds the name: snprintf cuts a longer one to kVstMaxProgNameLen characters and
  // ends it with a zero.
  char name[kVstMaxProgNameLen + 1] = {};
  std::snprintf(name, sizeof name, "%s", program.name.c_str());
  instance->dispatch(effSetProgramName, 0, 0, name);
  // The order a program change applies its values in, so that a loaded program ends in the
  // state selecting it would give.
  std::vector<bool> applied(program.values.size(), false);
  // Indices beyond the given values are skipped, so a short list is accepted. The flags keep the
  // second loop, which sends the rest in index order, from setting these again.
  for (int index : kProgramApplyOrder)
    if (index < (int)program.values.size()) {
      instance->setParameter(index, program.values[(size_t)index]);
      applied[(size_t)index] = true;
    }
  for (size_t i = 0; i < program.values.size(); ++i)
    if (!applied[i]) instance->setParameter((VstInt32)i, program.values[i]);
}

// The order is preset, program, then --set, so single settings win over both. The summaries are
// cleared first, which lets the method be called again on the same session.
void PluginSession::applyOptions(const Args& args, const std::string& program) {
  const std::string programChoice = program.empty() ? args.get("program") : program;
  summary.clear();
  presetSummary.clear();
  parameterSummary.clear();
  presetFile.clear();
  PresetContents preset;
  if (args.has("preset")) {
    presetFile = args.get("preset");
    // The file is read and decoded before any call changes the instance.
    preset = decodePresetFile(readPresetFile(presetFile, presetTarget()), presetFile, presetTarget());
    presetSummary = ", " + std::string(preset.bank ? "bank " : "program file ") + presetFile;
  }
  if (preset.bank) {
    for (size_t i = 0; i < preset.programs.size(); ++i) {
      instance->setProgram((VstInt32)i);
      loadProgramData(preset.programs[i]);
    }
    // The bank is already in place, so a name is looked up among the bank's programs. The loop has
    // left the last one selected, hence a program is set in either case.
    instance->setProgram(!programChoice.empty() ? findProgram(programChoice) : preset.currentProgram);
  } else {
    // The other way round for a program file: select first, because loadProgramData overwrites
    // whichever program is current.
    if (!programChoice.empty()) instance->setProgram(findProgram(programChoice));
    if (!preset.programs.empty()) loadProgramData(preset.programs[0]);
  }
  const int selected = instance->program();
  summary = "program " + std::to_string(selected) + " " + instance->programNameIndexed(selected);
  for (const std::string& setting : args.all("set")) {
    // Splits at the first "=". A later --set for the same parameter overrides an earlier one.
    const size_t eq = setting.find('=');
    if (eq == std::string::npos) throw CliError("--set needs NAME=VALUE, not '" + setting + "'");
    const int index = findParameter(setting.substr(0, eq));
    const float value = resolveValue(index, setting.substr(eq + 1));
    instance->setParameter(index, value);
    const std::string unit = parameterUnit(index);
    // The text is read back after the change, so the report shows what the plug-in made of the
    // value. parameterSettings() relies on the leading ", " being two characters.
    parameterSummary += ", " + parameterName(index) + "=" + numberText(value) + " (" + parameterText(index) +
               (unit.empty() || toLower(unit) == "off/on" ? "" : " " + unit) + ")";
  }
}

}  // namespace tavl
