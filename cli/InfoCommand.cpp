// `tavl info`: what the plug-in says about itself, as text or JSON.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "PluginSession.h"

namespace tavl {

namespace {

struct FlagName {
  VstInt32 bit;
  const char* name;
};
const FlagName kFlagNames[] = {
    {effFlagsHasEditor, "editor"},       {effFlagsHasClip, "clip"},           {effFlagsHasVu, "vu"},
    {effFlagsCanMono, "mono"},           {effFlagsCanReplacing, "replacing"}, {effFlagsProgramChunks, "chunks"},
    {effFlagsIsSynth, "synth"},          {effFlagsNoSoundInStop, "no-sound-in-stop"},
    {effFlagsExtIsAsync, "async"},       {effFlagsExtHasBuffer, "buffer"},
    {effFlagsCanDoubleReplacing, "double-replacing"}};

std::vector<std::string> flagNames(VstInt32 flags) {
  std::vector<std::string> names;
  VstInt32 known = 0;
  for (const FlagName& f : kFlagNames) {
    known |= f.bit;
    if (flags & f.bit) names.push_back(f.name);
  }
  for (int bit = 0; bit < 32; ++bit)
    if ((flags & ~known) & (1 << bit)) names.push_back("bit" + std::to_string(bit));
  return names;
}

std::string fourCharacters(VstInt32 id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = (char)((id >> shift) & 0xff);
    if (c < 32 || c > 126) return "";
    text += c;
  }
  return text;
}

std::string number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          // Host texts are 8-bit strings of no fixed code page; keep them readable and valid.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += (char)c;
        }
    }
  }
  return out + "\"";
}

std::string hex(VstInt32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", (unsigned)value);
  return text;
}

struct ParameterRow {
  std::string name, unit, text;
  float value;
};

int info(const Args& args) {
  args.expectPositional(0, 0, "no file names");
  vsthost::HostConfig config;
  config.sampleRate = (float)args.getInt("rate", 44100, 8000, 384000);
  PluginSession session(locatePlugin(args), config);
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

  if (args.flag("json")) {
    std::string j = "{\n";
    j += "  \"plugin\": " + jsonString(session.path()) + ",\n";
    j += "  \"effect\": " + jsonString(p.effectName()) + ",\n";
    j += "  \"vendor\": " + jsonString(p.vendorString()) + ",\n";
    j += "  \"product\": " + jsonString(p.productString()) + ",\n";
    j += "  \"uniqueId\": " + (id.empty() ? std::string("null") : jsonString(id)) + ",\n";
    j += "  \"uniqueIdNumber\": " + std::to_string(e.uniqueID) + ",\n";
    j += "  \"version\": " + std::to_string(e.version) + ",\n";
    j += "  \"vendorVersion\": " + std::to_string(vendorVersion) + ",\n";
    j += "  \"flags\": [";
    for (size_t i = 0; i < flags.size(); ++i) j += (i ? ", " : "") + jsonString(flags[i]);
    j += "],\n";
    j += "  \"inputs\": " + std::to_string(e.numInputs) + ",\n";
    j += "  \"outputs\": " + std::to_string(e.numOutputs) + ",\n";
    j += "  \"initialDelay\": " + std::to_string(e.initialDelay) + ",\n";
    j += "  \"sampleRate\": " + number(config.sampleRate) + ",\n";
    j += "  \"program\": {\"index\": " + std::to_string(program) + ", \"name\": " + jsonString(p.programName()) + "},\n";
    j += "  \"parameters\": [\n";
    for (size_t i = 0; i < params.size(); ++i) {
      const ParameterRow& r = params[i];
      j += "    {\"index\": " + std::to_string(i) + ", \"name\": " + jsonString(r.name) + ", \"label\": " +
           jsonString(r.unit) + ", \"value\": " + number(r.value) + ", \"text\": " + jsonString(r.text) + "}" +
           (i + 1 < params.size() ? ",\n" : "\n");
    }
    j += "  ],\n  \"programs\": [\n";
    for (size_t i = 0; i < programs.size(); ++i)
      j += "    {\"index\": " + std::to_string(i) + ", \"name\": " + jsonString(programs[i]) + "}" +
           (i + 1 < programs.size() ? ",\n" : "\n");
    j += "  ]\n}\n";
    std::fputs(j.c_str(), stdout);
    return 0;
  }

  std::string flagText;
  for (const std::string& f : flags) flagText += (flagText.empty() ? "" : ", ") + f;
  std::printf("plug-in:    %s\n", session.path().c_str());
  std::printf("effect:     %s\nvendor:     %s\nproduct:    %s\n", p.effectName().c_str(), p.vendorString().c_str(),
              p.productString().c_str());
  std::printf("unique id:  %s (%s)\n", id.empty() ? "-" : id.c_str(), hex(e.uniqueID).c_str());
  std::printf("version:    %d (vendor version %ld)\n", e.version, (long)vendorVersion);
  std::printf("flags:      %s (%s)\n", flagText.empty() ? "none" : flagText.c_str(), hex(e.flags).c_str());
  std::printf("inputs:     %d\noutputs:    %d\nlatency:    %d frames\n", e.numInputs, e.numOutputs, e.initialDelay);
  std::printf("program:    %d %s\n\n", program, p.programName().c_str());
  std::printf("parameters (%d), value texts at %g Hz:\n", e.numParams, (double)config.sampleRate);
  std::printf("  %3s  %-12s %-11s %-10s %s\n", "#", "name", "value", "text", "unit");
  for (size_t i = 0; i < params.size(); ++i)
    std::printf("  %3zu  %-12s %-11.6g %-10s %s\n", i, params[i].name.c_str(), (double)params[i].value,
                params[i].text.c_str(), params[i].unit.c_str());
  std::printf("\nprograms (%d):\n", e.numPrograms);
  for (size_t i = 0; i < programs.size(); ++i) std::printf("  %3zu  %s\n", i, programs[i].c_str());
  return 0;
}

}  // namespace

const Command& infoCommand() {
  static const Command command{
      "info", "show the plug-in's names, flags, parameters and programs",
      "Usage: tavl info [options]\n\n"
      "Shows the plug-in's effect, vendor and product names, its unique id as four characters,\n"
      "version, flags, inputs and outputs, every parameter (index, name, current value, value text\n"
      "and unit) and the names of all programs.\n\n"
      "Options:\n"
      "  --program N|NAME   show the values of program N (0..31) or NAME instead of program 0\n"
      "  --set NAME=VALUE   change a parameter first, as in `tavl render` (repeatable); shows what\n"
      "                     a setting maps to\n"
      "  --rate HZ          the sample rate the value texts are made at (default 44100)\n"
      "  --json             print JSON instead of text\n"
      "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the one beside tavl)\n",
      withCommonOptions({{"program", "N|NAME"}, {"set", "NAME=VALUE", true}, {"rate", "HZ"}, {"json", nullptr}}),
      info};
  return command;
}

}  // namespace tavl
