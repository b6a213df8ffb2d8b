// `tavl demo [OUTDIR]`: makes a demo signal, runs it through every factory program and draws
// the plot, so the effect can be heard and seen without any material of one's own.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/DemoSignal.h"
#include "cli/Plot.h"
#include "cli/Render.h"
#include "cli/Snapshot.h"

namespace tavl {

namespace {

// The plot caption in demo() and the help text state this rate and the length below as plain text,
// so they must be changed together.
const int kDemoRate = 44100;
const double kDemoSeconds = 6.0;

// Makes each missing folder along the path, from the outermost inwards: "a/b/c" tries "a", "a/b"
// and then "a/b/c". Folders that already exist are left as they are.
void makeFolder(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 steps over a leading '/', so "/tmp/x" begins with "/tmp". When no
    // slash is left, pos becomes npos, substr returns the whole path and the loop ends after this
    // round.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    struct stat st{};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (stat(partial.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) throw CliError("cannot make folder " + path + ": " + partial + " is a file");
      continue;
    }
    if (mkdir(partial.c_str(), 0777) != 0) throw CliError("cannot make folder " + path + ": " + std::strerror(errno));
  }
}

// Program names become file names: letters, digits, '-' and '.' stay, anything else is '_'.
std::string fileNameFor(int index, const std::string& name) {
  // Room for six digits, the '-' and the closing zero.
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02d-", index);
  std::string safe;
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for bytes beyond ASCII. Index 3 with "Acc Guitar1" gives "03-Acc_Guitar1.wav"; the index keeps
  // two names apart even when they become equal here.
  for (char c : name) safe += (std::isalnum((unsigned char)c) || c == '-' || c == '.') ? c : '_';
  return prefix + safe + ".wav";
}

void writeDemoInput(const std::string& path) {
  std::vector<float> left, right;
  makeDemoSignal(kDemoRate, kDemoSeconds, left, right);
  // Frame i takes places 2i (left) and 2i + 1 (right). Six seconds at 44100 Hz are 264600 frames,
  // so 529200 values.
  std::vector<float> interleaved(left.size() * 2);
  for (size_t i = 0; i < left.size(); ++i) {
    interleaved[2 * i] = left[i];
    interleaved[2 * i + 1] = right[i];
  }
  SoundWriter writer(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, kDemoRate);
  // The length is given in frames, not in single values, so it is left.size() and not
  // interleaved.size().
  writer.write(interleaved.data(), (long long)left.size());
  writer.commit();
}

// Reads the program names, checks the output paths, writes the input file and then renders that
// file once per factory program. The renders read the signal back from disk, so the input must be
// committed before the loop.
int demo(const Args& args) {
  args.expectPositional(0, 1, "at most one folder");
  // Trailing slashes are removed so that joined paths have one separator; the size test keeps "/"
  // itself from becoming empty.
  std::string folder = args.positional().empty() ? "tavl-demo" : args.positional()[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string pluginPath = locatePlugin(args);
  makeFolder(folder);

  // Which slots hold factory programs is read from the plug-in: the ones not named "Init".
  std::vector<std::pair<int, std::string>> factory;
  {
    // The block closes this session before the rendering starts; just the numbers and names in
    // factory are kept.
    vsthost::HostConfig config;
    config.sampleRate = (float)kDemoRate;
    PluginSession session(pluginPath, config);
    for (int i = 0; i < session.numPrograms(); ++i) {
      const std::string name = session.plugin().programNameIndexed(i);
      if (name != "Init") factory.emplace_back(i, name);
    }
  }
  // Every file the demo writes is checked before the first is written.
  const std::string input = folder + "/demo-input.wav";
  // A file added to the demo has to be listed here too, or it escapes the check that runs before
  // anything is written.
  std::vector<std::string> outputs = {input, folder + "/plot.png", folder + "/editor.png"};
  for (const auto& [index, name] : factory) outputs.push_back(folder + "/" + fileNameFor(index, name));
  for (const std::string& out : outputs) checkOutputPath(out, "", args.flag("force"));

  writeDemoInput(input);
  std::printf("%s: %.1f s demo signal, %d Hz stereo\n", input.c_str(), kDemoSeconds, kDemoRate);

  for (const auto& [index, name] : factory) {
    SoundReader reader(input);
    // A new session per program keeps reverberating state or parameters of one render out of the
    // next.
    PluginSession session(pluginPath, hostConfigFor(reader, 512));
    session.plugin().setProgram(index);
    const std::string out = folder + "/" + fileNameFor(index, name);
    SoundWriter writer(out, SF_FORMAT_WAV | SF_FORMAT_PCM_24, reader.channels(), reader.sampleRate());
    Analysis analysis(reader.sampleRate());
    RenderSettings settings;
    // Only the first factory program is analysed, since one plot is drawn; the others pass null.
    // front() is valid because the loop body runs only when factory has an entry.
    const RenderResult result = renderFile(session, reader, &writer, settings, index == factory.front().first ? &analysis : nullptr);
    writer.commit();
    std::printf("%s: peak out %.2f dBFS, peak-over lamp lit in %lld of %lld blocks\n", out.c_str(), toDecibels(result.peakOut),
                result.lamps.peakOver, result.lamps.blocks);
    if (index == factory.front().first) {
      analysis.finish();
      const std::string plotPath = folder + "/plot.png";
      drawPlot(analysis, "demo-input.wav through " + session.plugin().effectName() + ", program " +
                             std::to_string(index) + " " + name,
               "synthesised drums, chord, stereo pad and hiss; 44100 Hz, stereo, 6.00 s", plotPath);
      std::printf("%s: spectra and peak activity for program %d\n", plotPath.c_str(), index);
    }
  }
  std::string reason;
  const std::string editorPath = folder + "/editor.png";
  // A missing editor picture is reported with its reason but does not fail the command, which
  // still returns 0.
  if (writeEditorSnapshot(pluginPath, editorPath, reason))
    std::printf("%s: the editor\n", editorPath.c_str());
  else
    std::printf("editor picture skipped: %s\n", reason.c_str());
  return 0;
}

}  // namespace

const Command& demoCommand() {
  static const Command command{
      "demo", "render a built-in demo signal through every factory program",
      "Usage: tavl demo [OUTDIR] [options]\n\n"
      "Makes a 6 s demo signal at 44100 Hz stereo (a drum pattern with kick, snare and hats, a\n"
      "plucked chord, a wide stereo pad and some hiss), writes it to OUTDIR/demo-input.wav, runs it\n"
      "through each factory program into OUTDIR/NN-NAME.wav (24-bit WAV, e.g. 00-Universal1.wav,\n"
      "06-drums.wav) and draws OUTDIR/plot.png for program 0. OUTDIR (default ./tavl-demo) is made\n"
      "when missing. Files of an earlier run are replaced only with --force.\n\n"
      "Options:\n"
      "  --force            replace the files of an earlier run\n"
      "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the one beside tavl)\n",
      withCommonOptions({{"force", nullptr}}), demo};
  return command;
}

}  // namespace tavl
