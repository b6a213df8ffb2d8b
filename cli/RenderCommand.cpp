// `tavl render IN OUT` and `tavl plot IN OUT.png`: a sound file through the plug-in, to a
// sound file, a picture or both.
#include <cstdio>
#include <memory>

#include "cli/BatchRender.h"
#include "cli/RenderJob.h"

namespace tavl {

namespace {

// Turns the command lines of `render` and `plot` into a RenderRequest plus the paths to write, and
// returns the exit status. Single files from both commands meet in runRender, which gives
// renderOne a callback for making the plug-in session, then prints the report and after it the
// warnings. Several files go to renderBatch with one shared request. The two Command objects tie
// help text, options and handler together, so a new option touches the option list, the help and
// the code that reads it.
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

// Kept apart from kSettingsHelp because each command puts its own options, such as --report,
// between the two.
const char* kCommonHelp =
    "  --force            replace existing output files (never the input)\n"
    "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the TavLustrance.so\n"
    "                     of the build tree or installation that tavl belongs to)\n";

// Stores the address of args, not a copy, so args must outlive the request: renderOne reads it
// again for applyOptions and for the list of --set texts. Format, bits and dither stay as typed
// here, because whether they fit can only be judged against the input file.
RenderRequest requestFrom(const Args& args) {
  RenderRequest request;
  request.args = &args;
  request.format = args.get("format");
  request.bits = args.get("bits");
  request.dither = args.get("dither");
  request.force = args.flag("force");
  request.matchLoudness = args.flag("match-loudness");
  // The help text repeats this default and this range, so change them together.
  request.settings.blockSize = args.getInt("block", 512, 1, 65536);
  request.settings.accumulate = args.flag("accumulate");
  // The option is negative and the setting positive: without the flag compensate is true and the
  // output is aligned with the input.
  request.settings.compensate = !args.flag("no-compensation");
  return request;
}

// A missing option counts as text, and case does not matter, so JSON works like json. Both callers
// ask before anything is rendered, so a misspelt choice costs no work; the error quotes it as
// typed.
bool jsonReport(const Args& args) {
  const std::string choice = toLower(args.get("report", "text"));
  if (choice != "text" && choice != "json") throw CliError("unknown --report '" + args.get("report") + "'; choose text or json");
  return choice == "json";
}

// An empty audioOut means no sound and an empty plotOut no picture. Failures leave as exceptions,
// so reaching the end means 0, even when there were warnings.
int runRender(const Args& args, const std::string& audioOut, const std::string& plotOut) {
  const bool json = jsonReport(args);
  RenderRequest request = requestFrom(args);
  // Only a wish: renderOne drops it again when wantProgress says no for the input.
  request.settings.progress = true;
  // Lives outside the callback because renderOne goes on using the returned reference after the
  // callback has ended, up to the drawing of the plot.
  std::unique_ptr<PluginSession> session;
  // Called by renderOne once the input is open and the output paths are checked, since the
  // configuration depends on the input. A wrong path is therefore reported before the plug-in is
  // looked for.
  const SessionFor make = [&](const vsthost::HostConfig& config) -> PluginSession& {
    session = std::make_unique<PluginSession>(locatePlugin(args), config);
    return *session;
  };
  // Index 0 exists because both callers have already insisted on exactly two positional arguments.
  const FileReport report = renderOne(RenderJob{args.positional()[0], audioOut, plotOut}, request, make);
  // With the sound on stdout, the report goes beside the warnings.
  FILE* to = audioOut == "-" ? stderr : stdout;
  // Both strings are temporaries that live to the end of this statement, so the pointer from
  // c_str() stays valid during the call.
  std::fputs(json ? dumpJson(reportJson(report), -1).c_str() : reportText(report).c_str(), to);
  // Stdout may be buffered; without the flush the warnings could appear ahead of the report when
  // both streams share a terminal.
  std::fflush(to);
  printWarnings(report, "");
  return 0;
}

// Either --out-dir or --jobs selects the batch, even for one input. So `render a.wav b.wav` reads
// a.wav and writes b.wav, while adding `--out-dir out` makes both of them inputs.
int render(const Args& args) {
  if (args.has("out-dir") || args.has("jobs")) {
    // At least one input is needed; the upper figure merely stands for as many as wanted.
    args.expectPositional(1, 1000000, "IN... --out-dir DIR");
    // Without --out-dir only --jobs can have led into this branch, which is why the message speaks
    // of it.
    if (!args.has("out-dir")) throw CliError("render: -j/--jobs renders several files; give --out-dir DIR");
    if (args.has("plot")) throw CliError("render: --plot draws one file; leave it out of a batch");
    // Refused anywhere in the list, even as the only input: a batch names each output after its
    // input, and stdin has no name.
    for (const std::string& in : args.positional())
      if (in == "-") throw CliError("render: - (stdin) is one stream; render it alone, as render - OUT");
    if (args.get("out-dir") == "-") throw CliError("render: --out-dir takes a folder; for stdout, render one file to -");
    return renderBatch(args, requestFrom(args), jsonReport(args));
  }
  args.expectPositional(2, 2, "IN OUT, or IN... --out-dir DIR");
  // Without --plot the third argument is empty, which renderOne takes as no picture.
  return runRender(args, args.positional()[1], args.get("plot"));
}

// Shares the whole render path with an empty sound output: renderOne then opens no writer and
// meters the render itself. As "" is not "-", the report goes to stdout.
int plot(const Args& args) {
  args.expectPositional(2, 2, "IN OUT.png");
  return runRender(args, "", args.positional()[1]);
}

// A nullptr in place of the value's name marks a switch, and the third field marks --set as
// repeatable. The vector is filled during static initialisation, so renderCommand and plotCommand
// must not be called from another source file's static initialiser, which may run earlier.
const std::vector<OptionSpec> kSettingsOptions = {
    {"program", "N|NAME"}, {"preset", "FILE"}, {"set", "NAME=VALUE", true}, {"block", "N"}, {"accumulate", nullptr},
    {"no-compensation", nullptr}, {"force", nullptr}};

// Takes base by value so that it can append in place. The command's own options come first, then
// the shared ones: for plot, report followed by the seven of kSettingsOptions.
std::vector<OptionSpec> plus(std::vector<OptionSpec> base, const std::vector<OptionSpec>& more) {
  base.insert(base.end(), more.begin(), more.end());
  return withCommonOptions(base);
}

}  // namespace

const Command& renderCommand() {
  // Static because the command below receives help.c_str(): the text then lives as long as the
  // command does. It must be initialised before the command, so keep this order.
  static const std::string help = std::string(
                                      "Usage: tavl render IN OUT [options]\n"
                                      "       tavl render IN... --out-dir DIR [-j N] [options]\n\n"
                                      "Runs a sound file through the plug-in at the file's own sample rate and writes\n"
                                      "the result. IN is anything libsndfile reads (WAV, AIFF, FLAC, Ogg, MP3, ...), mono\n"
                                      "or stereo; - reads stdin. OUT - writes stdout (WAV of unknown length, FLAC, Ogg\n"
                                      "or raw samples: the input's container, or --format), and the report goes to\n"
                                      "stderr. A mono file runs the plug-in's mono path (its second input is\n"
                                      "reported unconnected) and gives a mono file; a stereo file gives a stereo file.\n"
                                      "OUT is written to a temporary file beside it and takes its name only once\n"
                                      "complete; its name must fit the format written. At the end a report gives the\n"
                                      "peak levels, in how many blocks the peak-over and over-enhanced lamps lit, the\n"
                                      "time taken and the speed against real time. Warnings (samples clipped by\n"
                                      "integer output, non-finite input samples, an input shorter than its header\n"
                                      "says) go to stderr.\n\n"
                                      "With --out-dir, every IN (a folder stands for the sound files in it) is rendered\n"
                                      "with the same settings into DIR under its own name, on N workers at once, each\n"
                                      "with its own plug-in instance. A file that fails is reported and skipped; a\n"
                                      "table lists every file at the end, and the exit status is 1 when any failed.\n"
                                      "Outputs never replace an input or each other; an existing one needs --force.\n\n"
                                      "Options:\n") +
                                  kSettingsHelp +
                                  "  --format FMT       wav, aiff, flac, ogg or raw (headerless samples, little-endian)\n"
                                  "                     (default: from OUT's extension; in a batch or for stdout,\n"
                                  "                     IN's format)\n"
                                  "  --bits B           16, 24, 32 or float (default: IN's, where FMT holds it)\n"
                                  "  --dither D         none or tpdf: triangular noise of one step added before integer\n"
                                  "                     output is rounded, from a fixed seed so renders repeat exactly\n"
                                  "                     (default: tpdf at 16 bits and below, none above). Samples that\n"
                                  "                     the output holds exactly, such as silence, get none.\n"
                                  "  --match-loudness   scale the output so that its integrated loudness (EBU R128)\n"
                                  "                     equals the input's, as the file written measures, and report\n"
                                  "                     the gain; warns when the true peak then passes -1 dBTP\n"
                                  "  --plot PNG         also draw the picture of `tavl plot` into PNG\n"
                                  "  --report text|json  the report as text (default) or as one JSON object per file,\n"
                                  "                     one line each\n"
                                  "  --out-dir DIR      render every IN into the folder DIR\n"
                                  "  -j, --jobs N       workers for --out-dir (default: the number of cores)\n" +
                                  kCommonHelp;
  // Built on the first call and shared by later ones. The option names must match the strings that
  // render, requestFrom and jsonReport look up; the fourth field of jobs gives it the short form
  // -j.
  static const Command command{
      "render", "run a sound file through the plug-in", help.c_str(),
      plus({{"format", "FMT"}, {"bits", "B"}, {"dither", "none|tpdf"}, {"plot", "PNG"}, {"report", "text|json"},
            {"match-loudness", nullptr}, {"out-dir", "DIR"}, {"jobs", "N", false, 'j'}},
           kSettingsOptions),
      render};
  return command;
}

// Besides the shared options plot offers only --report, so nothing fills the format, bits, dither
// and loudness fields of its request. The shared --force covers the PNG here.
const Command& plotCommand() {
  static const std::string help = std::string(
                                      "Usage: tavl plot IN OUT.png [options]\n\n"
                                      "Runs IN through the plug-in as `tavl render` does, writes no sound, and draws\n"
                                      "what the effect did: the averaged spectra of input and output (Hann window,\n"
                                      "8192-point frames, log frequency axis from 20 Hz to half the sample rate), and\n"
                                      "below it the peak level of every block over time, with the blocks that lit the\n"
                                      "peak-over lamp marked in red.\n\n"
                                      "Options:\n") +
                                  kSettingsHelp + "  --report text|json  the report as text (default) or as one JSON object\n" +
                                  kCommonHelp;
  static const Command command{"plot", "draw input and output spectra and peak activity", help.c_str(),
                               plus({{"report", "text|json"}}, kSettingsOptions), plot};
  return command;
}

}  // namespace tavl
