// Writes the bundle's descriptions from the parameter table, the port mapping and the factory
// presets, so that nothing in them is written twice by hand:
//
//   make_ttl DIR [ui|no-ui]   writes DIR/manifest.ttl, DIR/tav-lustrance.ttl and DIR/presets.ttl,
//                             with the UI library or without it (a build without X11)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/Parameters.h"
#include "core/Units.h"
#include "lv2/PortMap.h"
#include "effect/Programs.h"
#include "lv2/Uris.h"

using namespace lv2port;

namespace {

// Each of the three files starts with this block, because Turtle prefixes hold only within the
// document that declares them. A prefix used by one of the describe functions must be listed here,
// or the file it ends up in cannot be parsed.
const char* const kPrefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// One plug-in of the bundle. The mono flag sets how many audio ports are declared and how they are
// named, and keeps the StereoMono choice off generic host panels.
struct Plugin {
  const char* uri;
  const char* name;
  bool mono;
};
const Plugin kPlugins[2] = {{TAV_LV2_STEREO_URI, "TAV Lustrance", false},
                            {TAV_LV2_MONO_URI, "TAV Lustrance Mono", true}};

// A float as a Turtle number that reads back as the same float.
std::string number(float value) {
  char text[32];
  // Nine significant digits are enough to bring any 32-bit float back unchanged: 0.1f is written
  // as 0.100000001. The search below expects a point as the decimal separator, as the C locale
  // gives.
  std::snprintf(text, sizeof text, "%.9g", (double)value);
  std::string s = text;
  // Gives every finite value a decimal point, since Turtle would read a bare 20 as an integer: 20
  // becomes 20.0, and 1e+10 becomes 1.0e+10 with the insertion before the exponent.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  else if (s.find('.') == std::string::npos) s.insert(s.find('e'), ".0");
  return s;
}

// Makes a Turtle string literal, escaping the quote and the backslash that would otherwise end or
// alter it. Other characters pass as they are, so the text must hold no line break, which this
// short form of literal does not allow.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Lower-cases letters, keeps digits and turns each other character into one dash, so "Hi Hat 2"
// gives hi-hat-2. Names that differ only in case or punctuation give the same result, so preset
// names must differ by more than that.
std::string slug(const char* name) {
  std::string s;
  for (const char* p = name; *p; ++p) s += std::isalnum((unsigned char)*p) ? (char)std::tolower(*p) : '-';
  return s;
}

// The plug-in's URI comes first, which keeps a preset of the stereo plug-in apart from its
// namesake in the mono one. Manifest and presets file both take their subject from here; the two
// must agree for a host to connect them.
std::string presetUri(const Plugin& plugin, const char* name) {
  return std::string("<") + plugin.uri + "/preset/" + slug(name) + ">";
}

// Writes the inside of one port's blank node; the caller supplies the brackets. The maximum is
// left without a semicolon, so that each optional property below can begin with its own and the
// node ends properly whether or not any follow.
void describeControl(std::ostream& out, const Plugin& plugin, int32_t index) {
  const PortInfo& port = kPorts[index];
  const Range range = declaredRange(index);
  out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << index << " ;\n"
      << "\t\tlv2:symbol " << quoted(port.symbol) << " ;\n"
      << "\t\tlv2:name " << quoted(port.name) << " ;\n"
      << "\t\trdfs:comment " << quoted(port.comment) << " ;\n"
      << "\t\tlv2:default " << number(range.initial) << " ;\n"
      << "\t\tlv2:minimum " << number(range.minimum) << " ;\n"
      << "\t\tlv2:maximum " << number(range.maximum);
  // The three units written as full URIs are the bundle's own and are defined in describePlugins;
  // renaming one means changing both places. Switches and choices carry no unit.
  switch (unitOf(index)) {
    case Unit::Decibel: out << " ;\n\t\tunits:unit units:db"; break;
    case Unit::Hertz: out << " ;\n\t\tunits:unit units:hz"; break;
    case Unit::Percent: out << " ;\n\t\tunits:unit units:pc"; break;
    case Unit::DecibelPerOctave: out << " ;\n\t\tunits:unit <" TAV_LV2_BASE "#dB-per-octave>"; break;
    case Unit::Q: out << " ;\n\t\tunits:unit <" TAV_LV2_BASE "#q>"; break;
    case Unit::Ratio: out << " ;\n\t\tunits:unit <" TAV_LV2_BASE "#ratio>"; break;
    case Unit::Switch:
    case Unit::Choice: break;
  }
  switch (port.style) {
    case Style::Logarithmic: out << " ;\n\t\tlv2:portProperty pprops:logarithmic"; break;
    case Style::Toggle: out << " ;\n\t\tlv2:portProperty lv2:toggled"; break;
    // The scale points are fixed at -1, 0 and 1, so this style fits only a port with the
    // StereoMono values. The mono plug-in still declares the port, which keeps the port numbering
    // of parameters the same in both, but hides it from generic panels.
    case Style::Choice:
      out << " ;\n\t\tlv2:portProperty lv2:enumeration , lv2:integer";
      if (plugin.mono) out << " , pprops:notOnGUI";
      out << " ;\n\t\tlv2:scalePoint [ rdfs:label \"Auto\" ; rdf:value -1.0 ] ,\n"
          << "\t\t\t[ rdfs:label \"Stereo\" ; rdf:value 0.0 ] ,\n"
          << "\t\t\t[ rdfs:label \"Mono\" ; rdf:value 1.0 ]";
      break;
    case Style::Continuous: break;
  }
  out << "\n";
}

// Carries on the port list that describeControl's caller has begun: each port first closes the one
// before it, so at least one must already be open. The last port is left open for the caller to
// close.
void describeOutputs(std::ostream& out, const Plugin& plugin) {
  // The symbols over_enhanced and peak_over, like sample_rate further down, are named again in
  // describeUi and must be changed together with it.
  const struct {
    uint32_t index;
    const char* symbol;
    const char* name;
    const char* comment;
  } lamps[2] = {{kOverEnhancedPort, "over_enhanced", "Over enhanced",
                 "Lights while the Enhancer's side part outweighs the mid, a sign of too much width."},
                {kPeakOverPort, "peak_over", "Peak over", "Lights while the output peaks above full scale."}};
  for (const auto& lamp : lamps) {
    out << "\t] , [\n"
        << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
        << "\t\tlv2:index " << lamp.index << " ;\n"
        << "\t\tlv2:symbol " << quoted(lamp.symbol) << " ;\n"
        << "\t\tlv2:name " << quoted(lamp.name) << " ;\n"
        << "\t\trdfs:comment " << quoted(lamp.comment) << " ;\n"
        << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
        << "\t\tlv2:portProperty lv2:toggled\n";
  }
  out << "\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << kLatencyPort << " ;\n"
      << "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
      << "\t\trdfs:comment \"The frames by which the output trails the input, for the host's delay compensation.\" ;\n"
      << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 255.0 ;\n"
      << "\t\tunits:unit units:frame ;\n"
      << "\t\tlv2:designation lv2:latency ;\n"
      << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI\n"
      << "\t] , [\n"
      << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << kSampleRatePort << " ;\n"
      << "\t\tlv2:symbol \"sample_rate\" ;\n\t\tlv2:name \"Sample rate\" ;\n"
      << "\t\trdfs:comment \"The rate the plug-in runs at, for the editor's frequency readouts.\" ;\n"
      << "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 768000.0 ;\n"
      << "\t\tunits:unit units:hz ;\n"
      << "\t\tlv2:portProperty pprops:notOnGUI\n";
  const int channels = plugin.mono ? 1 : 2;
  for (int direction = 0; direction < 2; ++direction) {
    for (int c = 0; c < channels; ++c) {
      // Inputs come first, then outputs. In stereo the left output is at kFirstAudioPort + 1 * 2 +
      // 0, two past the first input; in mono the only output is at kFirstAudioPort + 1.
      const uint32_t index = kFirstAudioPort + (uint32_t)(direction * channels + c);
      out << "\t] , [\n"
          << "\t\ta lv2:AudioPort , " << (direction == 0 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
          << "\t\tlv2:index " << index << " ;\n"
          << "\t\tlv2:symbol \"" << (direction == 0 ? "in_" : "out_") << (c + 1) << "\" ;\n"
          << "\t\tlv2:name \"" << (plugin.mono ? "" : c == 0 ? "Left " : "Right ")
          << (direction == 0 ? (plugin.mono ? "In" : "in") : (plugin.mono ? "Out" : "out")) << "\"\n";
    }
  }
}

// Set by main before any text is built; describePlugins and describeManifest both read it, so the
// two files agree on whether there is a UI.
bool withUi = true;

std::string describeUi() {
  std::ostringstream out;
  out << "<" TAV_LV2_UI_URI ">\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:parent ;\n"
      << "\tlv2:optionalFeature ui:noUserResize , ui:resize , ui:touch , ui:idleInterface , opts:options , urid:map ;\n"
      << "\topts:supportedOption ui:scaleFactor ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:showInterface ;\n"
      << "\tui:portNotification";
  bool first = true;
  // By default a host reports only control inputs to a UI, so the lamps and the sample rate have
  // to be requested, once for each plug-in the UI serves: 2 x 3 = 6 entries in one comma-separated
  // list.
  for (const Plugin& plugin : kPlugins) {
    for (const char* symbol : {"over_enhanced", "peak_over", "sample_rate"}) {
      out << (first ? " [\n" : " , [\n") << "\t\tui:plugin <" << plugin.uri << "> ;\n"
          << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
          << "\t\tui:protocol ui:floatProtocol\n\t]";
      first = false;
    }
  }
  out << " .\n\n";
  return out.str();
}

std::string describePlugins(const ProgramRecord* bank) {
  std::ostringstream out;
  out << kPrefixes;
  out << "<" TAV_LV2_BASE "#dB-per-octave>\n\ta units:Unit ;\n\trdfs:label \"decibels per octave\" ;\n"
      << "\tunits:symbol \"dB/oct\" ;\n\tunits:render \"%f dB/oct\" .\n\n"
      << "<" TAV_LV2_BASE "#license>\n\trdfs:label \"TAV proprietary licence\" ;\n"
      << "\trdfs:comment \"All rights reserved by the TAV audio developers; no licence to copy, modify or "
         "distribute is granted except by them in writing.\" .\n\n"
      << "<" TAV_LV2_BASE "#q>\n\ta units:Unit ;\n\trdfs:label \"quality factor\" ;\n"
      << "\tunits:symbol \"Q\" ;\n\tunits:render \"Q %f\" .\n\n"
      << "<" TAV_LV2_BASE "#ratio>\n\ta units:Unit ;\n\trdfs:label \"ratio\" ;\n"
      << "\tunits:symbol \"1:x\" ;\n\tunits:render \"1:%f\" .\n\n";
  for (const Plugin& plugin : kPlugins) {
    out << "<" << plugin.uri << ">\n"
        << "\ta lv2:Plugin , lv2:SpectralPlugin , doap:Project ;\n"
        << "\tdoap:name " << quoted(plugin.name) << " ;\n"
        << "\tdoap:license <" TAV_LV2_BASE "#license> ;\n"
        << "\trdfs:comment \"A treble enhancer and transient processor: hiss remover, stereo enhancer, transients, "
           "harmonics and output, each with its own switch.\" ;\n"
        << "\tdoap:maintainer [\n\t\tfoaf:name \"TAV\" ;\n\t\tfoaf:homepage <http://www.tav-audio.invalid/>\n\t] ;\n"
        << "\tlv2:minorVersion 1 ;\n\tlv2:microVersion 0 ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n";
    // Without the UI library in the bundle this link would send a host to a UI that is not
    // described or present.
    if (withUi) out << "\tui:ui <" TAV_LV2_UI_URI "> ;\n";
    out << "\tlv2:port [\n";
    // The loop position serves as both parameter index and port index, so the controls take 0 to
    // kNumParams - 1 and describeOutputs continues from kNumParams.
    for (int32_t index = 0; index < kNumParams; ++index) {
      if (index > 0) out << "\t] , [\n";
      describeControl(out, plugin, index);
    }
    describeOutputs(out, plugin);
    out << "\t] .\n\n";
  }
  if (withUi) out << describeUi();
  return out.str();
}

std::string describePresets(const ProgramRecord* bank) {
  std::ostringstream out;
  out << kPrefixes;
  for (const Plugin& plugin : kPlugins) {
    for (int p = 0; p < kNumFactoryPresets; ++p) {
      out << presetUri(plugin, bank[p].name) << "\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo <" << plugin.uri << "> ;\n"
          << "\trdfs:label " << quoted(bank[p].name) << " ;\n"
          << "\tlv2:port [\n";
      for (int32_t index = 0; index < kNumParams; ++index) {
        if (index > 0) out << "\t] , [\n";
        // The bank holds normalised values, while a host applies a preset's value to the port as
        // it stands, hence the conversion. Ports are matched by symbol, so renaming a symbol in
        // kPorts also breaks presets that users have saved.
        out << "\t\tlv2:symbol " << quoted(kPorts[index].symbol) << " ;\n"
            << "\t\tpset:value " << number(toPort(index, bank[p].get(index))) << "\n";
      }
      out << "\t] .\n\n";
    }
  }
  return out.str();
}

// The manifest is what a host reads first to discover the bundle. It names the binaries and points
// to the other two files through seeAlso, so the file names here must match those main writes.
std::string describeManifest(const ProgramRecord* bank) {
  std::ostringstream out;
  out << kPrefixes;
  for (const Plugin& plugin : kPlugins) {
    out << "<" << plugin.uri << ">\n"
        << "\ta lv2:Plugin ;\n"
        << "\tlv2:binary <" TAV_LV2_DSP_BINARY "> ;\n"
        << "\trdfs:seeAlso <tav-lustrance.ttl> .\n\n";
  }
  if (withUi) {
    out << "<" TAV_LV2_UI_URI ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tui:binary <" TAV_LV2_UI_BINARY "> ;\n"
        << "\trdfs:seeAlso <tav-lustrance.ttl> .\n\n";
  }
  for (const Plugin& plugin : kPlugins) {
    // Presets are listed here by URI and plug-in only, so a host can find them and read their
    // values from presets.ttl when needed.
    for (int p = 0; p < kNumFactoryPresets; ++p) {
      out << presetUri(plugin, bank[p].name) << "\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo <" << plugin.uri << "> ;\n"
          << "\trdfs:seeAlso <presets.ttl> .\n\n";
    }
  }
  return out.str();
}

// Binary mode keeps line ends as they are on every platform. The directory must already exist: a
// path that cannot be opened leaves the stream failed, and the result is false.
bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return (bool)file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "ui") != 0 && std::strcmp(argv[2], "no-ui") != 0)) {
    std::cerr << "usage: make_ttl DIR [ui|no-ui]\n";
    return 2;
  }
  // Leaving out the second argument means with the UI. This has to come before the describe calls
  // below, which read the flag.
  withUi = argc == 2 || std::strcmp(argv[2], "ui") == 0;
  ProgramRecord bank[kNumFactoryPresets];
  loadFactoryPresets(bank);
  const std::string dir = argv[1];
  // The chain stops at the first file that fails, leaving those written before it in place. The
  // exit status is 1 then, and 2 for wrong arguments, so a build can tell them apart.
  if (!writeFile(dir + "/manifest.ttl", describeManifest(bank)) ||
      !writeFile(dir + "/tav-lustrance.ttl", describePlugins(bank)) ||
      !writeFile(dir + "/presets.ttl", describePresets(bank))) {
    std::cerr << "make_ttl: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
