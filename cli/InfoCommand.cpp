// `tavl info`: what the plug-in says about itself, as text or JSON.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/PluginSession.h"

namespace tavl {

namespace {

// Opens the plug-in at the chosen sample rate, applies the command's options, then collects what
// it reports and prints it. info() gathers the parameter rows, program names, flags and latency
// before it looks at the output format, so both formats show the same readings. The JSON branch
// passes the plug-in's texts through hostText() and returns early; the text branch prints them as
// they come. infoCommand() ties info() to its usage text and option list.
struct FlagName {
  VstInt32 bit;
  const char* name;
};
// Names come out in the order of this table, not in bit order. A flag added here stops being
// listed as a bare bit number.
const FlagName kFlagNames[] = {
    {effFlagsHasEditor, "editor"},       {effFlagsHasClip, "clip"},           {effFlagsHasVu, "vu"},
    {effFlagsCanMono, "mono"},           {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
    {effFlagsIsSynth, "synth"},          {effFlagsNoSoundInStop, "no-sound-in-stop"},
    {effFlagsExtIsAsync, "async"},       {effFlagsExtHasBuffer, "buffer"},
    {effFlagsCanDoubleReplacing, "double-replacing"}};

// Names the set bits found in the table first, then gives the remaining set bits by number, so no
// set bit is dropped. If bit 20 is set and has no row, the list holds "bit20". Zero gives an empty
// list.
std::vector<std::string> flagNames(VstInt32 flags) {
  std::vector<std::string> names;
  VstInt32 known = 0;
  for (const FlagName& f : kFlagNames) {
    // Collected whether or not the flag is set, so that the mask covers the whole table before the
    // second loop uses it.
    known |= f.bit;
    if (flags & f.bit) names.push_back(f.name);
  }
  for (int bit = 0; bit < 32; ++bit)
    if ((flags & ~known) & (1 << bit)) names.push_back("bit" + std::to_string(bit));
  return names;
}

// The cast prints a negative value as its two's complement bits: -1 gives 0xFFFFFFFF. The text has
// ten characters, so the buffer has room for it and the terminator.
std::string hex(VstInt32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", (unsigned)value);
  return text;
}

// Readings of one parameter, copied out so that either output format can use them. A row's
// position in the vector is the parameter's index.
struct ParameterRow {
  std::string name, unit, text;
  float value;
};

int info(const Args& args) {
  args.expectPositional(0, 0, "no file names");
  vsthost::HostConfig config;
  // A float holds whole numbers exactly up to 16777216, so no rate in this range is changed by the
  // cast.
  config.sampleRate = (float)args.getInt("rate", 44100, 8000, 384000);
  PluginSession session(locatePlugin(args), config);
  // Must come before the readings below, or they would describe the plug-in without the user's
  // settings.
  session.applyOptions(args);
  vsthost::Plugin& p = session.plugin();
  AEffect& e = session.effect();
  const int program = p.program();
  std::vector<ParameterRow> params;
  for (int i = 0; i < e.numParams; ++i)
    params.push_back({session.parameterName(i), session.parameterUnit(i), session.parameterText(i), p.parameter(i)});
  std::vector<std::string> programs;
  for (int i = 0; i < e.numPrograms; ++i) programs.push_back(p.programNameIndexed(i));
  const std::vector<std::string> flags = flagNames(e.flags);
  const std::string id = fourCharacters(e.uniqueID);
  const VstIntPtr vendorVersion = p.dispatch(effGetVendorVersion);
  // The delay as a host knows it: read when the effect was made, again on every audioMasterIOChanged.
  const int latency = p.latency();

  if (args.flag("json")) {
    Json j;
    j["plugin"] = hostText(session.path());
    j["effect"] = hostText(p.effectName());
    j["vendor"] = hostText(p.vendorString());
    j["product"] = hostText(p.productString());
    // An empty id has no four-character form to show. JSON then gets null, while the number in the
    // next field still identifies the plug-in.
    j["uniqueId"] = id.empty() ? Json(nullptr) : Json(id);
    j["uniqueIdNumber"] = e.uniqueID;
    j["version"] = e.version;
    j["vendorVersion"] = (long long)vendorVersion;
    j["flags"] = flags;
    j["inputs"] = e.numInputs;
    j["outputs"] = e.numOutputs;
    j["initialDelay"] = latency;
    j["sampleRate"] = jsonNumber(config.sampleRate);
    j["program"] = {{"index", program}, {"name", hostText(p.programName())}};
    // Starting from an empty array makes a plug-in without parameters print [] where an untouched
    // key would print null. The programs below are handled alike.
    j["parameters"] = Json::array();
    for (size_t i = 0; i < params.size(); ++i)
      j["parameters"].push_back({{"index", i},
                                 {"name", hostText(params[i].name)},
                                 {"label", hostText(params[i].unit)},
                                 {"value", jsonNumber(params[i].value)},
                                 {"text", hostText(params[i].text)}});
    j["programs"] = Json::array();
    for (size_t i = 0; i < programs.size(); ++i) j["programs"].push_back({{"index", i}, {"name", hostText(programs[i])}});
    std::fputs(dumpJson(j, 2).c_str(), stdout);
    return 0;
  }

  // The separator goes in front of all names but the first: "editor" and "replacing" become
  // "editor, replacing". An empty text is printed as "none".
  std::string flagText;
  for (const std::string& f : flags) flagText += (flagText.empty() ? "" : ", ") + f;
  std::printf("plug-in:    %s\n", session.path().c_str());
  std::printf("effect:     %s\nvendor:     %s\nproduct:    %s\n", p.effectName().c_str(), p.vendorString().c_str(),
              p.productString().c_str());
  std::printf("unique id:  %s (%s)\n", id.empty() ? "-" : id.c_str(), hex(e.uniqueID).c_str());
  std::printf("version:    %d (vendor version %ld)\n", e.version, (long)vendorVersion);
  std::printf("flags:      %s (%s)\n", flagText.empty() ? "none" : flagText.c_str(), hex(e.flags).c_str());
  std::printf("inputs:     %d\noutputs:    %d\nlatency:    %d frames\n", e.numInputs, e.numOutputs, latency);
  std::printf("program:    %d %s\n\n", program, p.programName().c_str());
  std::printf("parameters (%d), value texts at %g Hz:\n", e.numParams, (double)config.sampleRate);
  std::printf("  %3s  %-12s %-11s %-10s %s\n", "#", "name", "value", "text", "unit");
  // The column widths are minimums, so a long name or text shifts the rest of its row and is not
  // cut.
  for (size_t i = 0; i < params.size(); ++i)
    std::printf("  %3zu  %-12s %-11.6g %-10s %s\n", i, params[i].name.c_str(), (double)params[i].value,
                params[i].text.c_str(), params[i].unit.c_str());
  std::printf("\nprograms (%d):\n", e.numPrograms);
  for (size_t i = 0; i < programs.size(); ++i) std::printf("  %3zu  %s\n", i, programs[i].c_str());
  return 0;
}

}  // namespace

// The command is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const Command& infoCommand() {
  static const Command command{
      "info", "show the plug-in's names, flags, parameters and programs",
      "Usage: tavl info [options]\n\n"
      "Shows the plug-in's effect, vendor and product names, its unique id as four characters,\n"
      "version, flags, inputs and outputs, its latency (the delay it reports, for the program and\n"
      "settings given), every parameter (index, name, current value, value text and unit) and the\n"
      "names of all programs.\n\n"
      "Options:\n"
      "  --program N|NAME   show the values of program N (0..31) or NAME instead of program 0\n"
      "  --preset FILE      load a program file (.fxp) or bank file (.fxb) first, as in `tavl render`\n"
      "  --set NAME=VALUE   change a parameter first, as in `tavl render` (repeatable); shows what\n"
      "                     a setting maps to\n"
      "  --rate HZ          the sample rate the value texts are made at (default 44100)\n"
      "  --json             print JSON instead of text\n"
      "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the one beside tavl)\n",
      withCommonOptions({{"program", "N|NAME"}, {"preset", "FILE"}, {"set", "NAME=VALUE", true}, {"rate", "HZ"}, {"json", nullptr}}),
      info};
  return command;
}

}  // namespace tavl
