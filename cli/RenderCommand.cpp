// `tavl render IN OUT` and `tavl plot IN OUT.png`: a sound file through the plug-in, to a
// sound file, a picture or both.
#include <cstdio>
#include <memory>

#include "Plot.h"
#include "Render.h"

namespace tavl {

namespace {

const char* kSettingsHelp =
    "  --program N|NAME   start from program N (0..31) or the program called NAME, in any case,\n"
    "                     e.g. --program drums (default: program 0)\n"
    "  --preset FILE      load a program file (.fxp) into the program, or a bank file (.fxb)\n"
    "                     into the bank, where --program then picks (default: the bank's own)\n"
    "  --set NAME=VALUE   set a parameter after the program; repeatable. NAME is the parameter's\n"
    "                     name as `tavl info` lists it, in any case. VALUE is a normalised number\n"
    "                     0..1, on/off for a switch, or a value as the plug-in displays it,\n"
    "                     followed by the parameter's unit:\n"
    "                       dB      Thresh, NoiseAtten, Trancients, Harmonics, Output  e.g. Output=-3dB\n"
    "                       Hz      MinFreq, Freq                                      e.g. Freq=4000Hz\n"
    "                       dB/oct  Slope, EnhSlope                                    e.g. Slope=6dB/oct\n"
    "                       Q       Q                                                  e.g. Q=1.5Q\n"
    "                     A value with a unit becomes the normalised value whose displayed text\n"
    "                     is nearest to it: exact to the text's last digit (texts have 8\n"
    "                     characters, e.g. 0.000001 dB or 0.001 Hz). Values beyond what the\n"
    "                     parameter displays at 0 and at 1 are refused, as are numbers without a\n"
    "                     unit outside 0..1. The other parameters take 0..1 only.\n"
    "  --block N          frames per processing call, 1..65536 (default 512)\n"
    "  --accumulate       use the adding process call on zeroed buffers instead of processReplacing\n"
    "  --no-compensation  keep the plug-in's delay: the output is the raw stream, late by the\n"
    "                     latency the plug-in reports (255 frames while the hiss remover runs) and\n"
    "                     missing the input's last frames. By default the delay is made good: the\n"
    "                     output is aligned with the input, sample for sample, and as long\n";

const char* kCommonHelp =
    "  --force            replace existing output files (never the input)\n"
    "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the TavLustrance.so\n"
    "                     of the build tree or installation that tavl belongs to)\n";

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string describeInput(const SoundReader& reader) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, %d Hz, %s, %.2f s", describeFormat(reader.info().format).c_str(),
                reader.sampleRate(), reader.channels() == 1 ? "mono" : "stereo",
                (double)reader.frames() / reader.sampleRate());
  return text;
}

int runRender(const Args& args, const std::string& audioOut, const std::string& plotOut) {
  const std::string input = args.positional()[0];
  SoundReader reader(input);
  OutputRequest request{audioOut, args.get("format"), args.get("bits"), args.flag("force")};
  int format = 0;
  if (!audioOut.empty()) {
    format = chooseOutputFormat(reader.info(), request);
    checkOutputPath(audioOut, input, request.force);
  }
  if (!plotOut.empty()) {
    checkOutputPath(plotOut, input, request.force);
    if (plotOut == audioOut) throw CliError("the plot and the sound output cannot both be " + plotOut);
  }
  RenderSettings settings;
  settings.blockSize = args.getInt("block", 512, 1, 65536);
  settings.accumulate = args.flag("accumulate");
  settings.compensate = !args.flag("no-compensation");
  settings.progress = wantProgress(reader);

  PluginSession session(locatePlugin(args), hostConfigFor(reader, settings.blockSize));
  session.applyOptions(args);

  std::unique_ptr<SoundWriter> writer;
  if (!audioOut.empty()) writer = std::make_unique<SoundWriter>(audioOut, format, reader.channels(), reader.sampleRate());
  Analysis analysis(reader.sampleRate());
  const RenderResult result =
      renderFile(session, reader, writer.get(), settings, plotOut.empty() ? nullptr : &analysis);
  if (writer) writer->commit();
  if (!plotOut.empty()) {
    analysis.finish();
    const int program = session.selectedProgram();
    drawPlot(analysis,
             baseName(input) + " through " + session.plugin().effectName() + ", program " + std::to_string(program) +
                 " " + session.plugin().programNameIndexed(program),
             describeInput(reader) + (session.parameterSettings().empty() ? "" : "; " + session.parameterSettings()),
             plotOut);
  }

  std::printf("input:  %s (%s)\n", input.c_str(), describeInput(reader).c_str());
  if (writer) std::printf("output: %s (%s)\n", audioOut.c_str(), describeFormat(format).c_str());
  if (!plotOut.empty()) std::printf("plot:   %s\n", plotOut.c_str());
  std::printf("settings: %s\n%s", session.settingsSummary().c_str(),
              renderReport(result, reader.sampleRate()).c_str());
  const int subtype = format & SF_FORMAT_SUBMASK;
  if (writer && result.peakOut > 1.0 && subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE)
    std::printf("note: %s clips the samples over 0 dBFS; --bits float keeps them\n", describeFormat(format).c_str());
  return 0;
}

int render(const Args& args) {
  args.expectPositional(2, 2, "IN OUT");
  return runRender(args, args.positional()[1], args.get("plot"));
}

int plot(const Args& args) {
  args.expectPositional(2, 2, "IN OUT.png");
  return runRender(args, "", args.positional()[1]);
}

const std::vector<OptionSpec> kSettingsOptions = {
    {"program", "N|NAME"}, {"preset", "FILE"},        {"set", "NAME=VALUE", true}, {"block", "N"},
    {"accumulate", nullptr}, {"no-compensation", nullptr}, {"force", nullptr}};

std::vector<OptionSpec> plus(std::vector<OptionSpec> base, const std::vector<OptionSpec>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return withCommonOptions(base);
}

}  // namespace

const Command& renderCommand() {
  static const std::string help = std::string(
                                      "Usage: tavl render IN OUT [options]\n\n"
                                      "Runs a sound file through the plug-in at the file's own sample rate and writes\n"
                                      "the result. IN is anything libsndfile reads (WAV, AIFF, FLAC, Ogg, ...), mono\n"
                                      "or stereo. A mono file runs the plug-in's mono path (its second input is\n"
                                      "reported unconnected) and gives a mono file; a stereo file gives a stereo file.\n"
                                      "OUT is written to a temporary file beside it and takes its name only once\n"
                                      "complete. At the end a report gives the peak levels, in how many blocks the\n"
                                      "peak-over and over-enhanced lamps lit, the time taken and the speed against\n"
                                      "real time.\n\n"
                                      "Options:\n") +
                                  kSettingsHelp +
                                  "  --format FMT       wav, aiff, flac or ogg (default: from OUT's extension, else\n"
                                  "                     IN's format)\n"
                                  "  --bits B           16, 24, 32 or float (default: IN's, where FMT holds it)\n"
                                  "  --plot PNG         also draw the picture of `tavl plot` into PNG\n" +
                                  kCommonHelp;
  static const Command command{
      "render", "run a sound file through the plug-in", help.c_str(),
      plus({{"format", "FMT"}, {"bits", "B"}, {"plot", "PNG"}}, kSettingsOptions), render};
  return command;
}

const Command& plotCommand() {
  static const std::string help = std::string(
                                      "Usage: tavl plot IN OUT.png [options]\n\n"
                                      "Runs IN through the plug-in as `tavl render` does, writes no sound, and draws\n"
                                      "what the effect did: the averaged spectra of input and output (Hann window,\n"
                                      "8192-point frames, log frequency axis from 20 Hz to half the sample rate), and\n"
                                      "below it the peak level of every block over time, with the blocks that lit the\n"
                                      "peak-over lamp marked in red.\n\n"
                                      "Options:\n") +
                                  kSettingsHelp + kCommonHelp;
  static const Command command{"plot", "draw input and output spectra and peak activity", help.c_str(),
                               plus({}, kSettingsOptions), plot};
  return command;
}

}  // namespace tavl
