// The batch: plan every output name first, then let the workers take files one at a time, and
// report them in the order they were given.
#include "cli/BatchRender.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace tavl {

namespace {

// Renders many sound files in one run and turns their outcomes into a table or JSON plus an exit
// code. Inputs are expanded to a flat list, each is opened once to fix its output name and frame
// count, and a pool of threads then renders them, each writing only the report slot of the file it
// took. A failure tied to one file travels as text, from the plan into its report, so the other
// files go on, while a bad choice or folder throws before rendering starts. The workers share only
// atomic counters, the plan and the loaded plug-in library.
struct PlannedFile {
  RenderJob job;
  long long frames = 0;
  std::string error;  // set when the file cannot even be planned
};

// Sifts only what a folder holds; a file named on the command line never comes through here. The
// ending is lowered first, so "Kick.WAV" counts.
bool soundExtension(const std::string& name) {
  static const char* const kKnown[] = {"wav", "aif", "aiff", "aifc", "flac", "ogg", "oga", "au",
                                       "snd", "caf", "w64", "rf64", "voc", "paf", "svx", "nist"};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = toLower(name.substr(dot + 1));
  return std::any_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return ext == k; });
}

// An empty folder leaves the name relative; adding the slash there would turn it into a path from
// the root.
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The inputs as given, each folder replaced by its sound files in name order.
std::vector<std::string> expandInputs(const std::vector<std::string>& given) {
  std::vector<std::string> inputs;
  for (const std::string& path : given) {
    struct stat st {};
    // A path that cannot be examined is kept as if it were a file, so that plan() records the
    // error against it and the rest of the batch still runs.
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      inputs.push_back(path);
      continue;
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] != '.' && soundExtension(name)) names.push_back(name);
      }
      closedir(d);
    }
    // readdir promises no order. Sorting makes the report order, and which of two equal names gets
    // the "-2", the same on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) inputs.push_back(joinPath(path, n));
  }
  return inputs;
}

std::string stemOf(const std::string& path) {
  std::string base = baseName(path);
  const size_t dot = base.rfind('.');
  // Only the last ending goes: "take.1.wav" gives "take.1". A dot in first place is part of the
  // name, so ".wav" stays whole.
  if (dot != std::string::npos && dot > 0) base = base.substr(0, dot);
  return base;
}

// An inode number is unique only within its device, so it takes both to tell whether two paths
// reach the same file.
std::pair<dev_t, ino_t> identity(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Output names: the input's own name in DIR, with the output format's extension; a second input
// with the same name gets "-2" and so on, so no two outputs meet.
std::vector<PlannedFile> plan(const std::vector<std::string>& inputs, const std::string& outDir,
                              const RenderRequest& request) {
  // Gathered from all inputs before any name is chosen, since an output could otherwise land on an
  // input that comes later in the list.
  std::set<std::pair<dev_t, ino_t>> inputFiles;
  for (const std::string& in : inputs) {
    struct stat st {};
    if (stat(in.c_str(), &st) == 0) inputFiles.insert(identity(st));
  }
  std::set<std::string> taken;
  std::vector<PlannedFile> files;
  for (const std::string& in : inputs) {
    PlannedFile f;
    f.job.input = in;
    try {
      SoundReader reader(in);
      // An unknown length is reported as a huge frame count, which would swamp the progress total;
      // 0 leaves the file out of it.
      f.frames = reader.lengthKnown() ? reader.frames() : 0;
      const std::string ext = outputExtension(in, request.format, reader.info().format);
      const std::string stem = stemOf(in);
      std::string name = joinPath(outDir, stem + "." + ext);
      // Whole names are compared, ending included: a/kick.wav and b/kick.wav become kick.wav and
      // kick-2.wav, while kick.wav and kick.flac, each keeping its format, need no number.
      for (int n = 2; taken.count(name); ++n) name = joinPath(outDir, stem + "-" + std::to_string(n) + "." + ext);
      taken.insert(name);
      f.job.output = name;
      struct stat st {};
      // Comparing identities rather than text also catches an input reached through a link or
      // another spelling of its path.
      if (stat(name.c_str(), &st) == 0 && inputFiles.count(identity(st)))
        throw CliError("cannot write " + name + ": it is an input of this batch; choose another --out-dir");
    } catch (const CliError& e) {
      f.error = e.what();
    }
    files.push_back(f);
  }
  return files;
}

std::string shortDb(double linear) {
  // Written as a negation so that NaN, as well as zero and negative values, ends here and not in
  // the logarithm.
  if (!(linear > 0)) return "-inf";
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", toDecibels(linear));
  return text;
}

void printTable(const std::vector<FileReport>& reports, double seconds, int workers) {
  size_t width = 4;
  for (const FileReport& r : reports) width = std::max(width, r.job.input.size());
  // The cap bounds the padding, not the text: a longer path prints in full and pushes its own row
  // to the right.
  width = std::min<size_t>(width, 60);
  std::printf("%-*s  %8s  %8s  %8s  %8s  %8s  %9s  %9s  %7s  %s\n", (int)width, "file", "peak in", "peak out",
              "LUFS in", "LUFS out", "dBTP out", "peak-over", "over-enh.", "time", "result");
  long long failed = 0;
  double audio = 0;
  for (const FileReport& r : reports) {
    if (!r.ok) {
      ++failed;
      std::printf("%-*s  %8s  %8s  %8s  %8s  %8s  %9s  %9s  %7s  failed: %s\n", (int)width, r.job.input.c_str(), "", "",
                  "", "", "", "", "", "", r.error.c_str());
      continue;
    }
    const RenderResult& x = r.result;
    // Only rendered files add to the audio time, the numerator of the real-time factor: 120 s of
    // audio in 4 s prints 30.0x.
    audio += (double)x.frames / r.sampleRate;
    char lamps[2][32];
    std::snprintf(lamps[0], sizeof lamps[0], "%lld/%lld", x.lamps.peakOver, x.lamps.blocks);
    if (x.lamps.overEnhancedKnown)
      std::snprintf(lamps[1], sizeof lamps[1], "%lld/%lld", x.lamps.overEnhanced, x.lamps.blocks);
    else
      std::snprintf(lamps[1], sizeof lamps[1], "-");
    std::printf("%-*s  %8s  %8s  %8s  %8s  %8s  %9s  %9s  %6.2fs  %s%s\n", (int)width, r.job.input.c_str(),
                shortDb(x.peakIn).c_str(), shortDb(x.peakOut).c_str(),
                figureText(r.loudnessIn.integratedLufs, "%.1f").c_str(),
                figureText(r.loudnessOut.integratedLufs, "%.1f").c_str(),
                figureText(r.loudnessOut.truePeakDbtp, "%+.1f").c_str(), lamps[0], lamps[1], x.seconds, ("-> " + r.job.output).c_str(),
                r.warnings.empty() ? "" : (" (" + std::to_string(r.warnings.size()) + " warning" +
                                           (r.warnings.size() > 1 ? "s" : "") + ")")
                                              .c_str());
  }
  std::printf("%zu files: %lld rendered, %lld failed; %.2f s on %d worker%s (%.1f files/s, %.1fx real time)\n",
              reports.size(), (long long)reports.size() - failed, failed, seconds, workers, workers == 1 ? "" : "s",
              seconds > 0 ? (double)reports.size() / seconds : 0.0, seconds > 0 ? audio / seconds : 0.0);
}

// One bar for the whole batch, drawn by the main thread while the workers run.
void drawProgress(long long done, long long total, size_t filesDone, size_t files) {
  // Without a frame total the share of finished files stands in, so 3 of 8 gives 37. The clamp
  // holds the bar at 100 when more frames are counted than were planned.
  const int percent = total > 0 ? (int)(100 * std::min(done, total) / total) : (int)(100 * filesDone / files);
  char tail[48];
  std::snprintf(tail, sizeof tail, " %zu/%zu files", filesDone, files);
  drawProgressBar(percent, tail);
}

}  // namespace

int renderBatch(const Args& args, const RenderRequest& given, bool json) {
  const std::string outDir = args.get("out-dir");
  struct stat st {};
  if (stat(outDir.c_str(), &st) != 0) {
    if (mkdir(outDir.c_str(), 0777) != 0)
      throw CliError("cannot make the output folder " + outDir + ": " + std::strerror(errno));
  } else if (!S_ISDIR(st.st_mode)) {
    throw CliError("--out-dir " + outDir + " is not a folder");
  }
  // hardware_concurrency may return 0 when it cannot tell.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const int jobs = args.getInt("jobs", (int)cores, 1, 1024);
  const std::vector<std::string> inputs = expandInputs(args.positional());
  if (inputs.empty()) throw CliError("render: no sound files to render in " + args.positional()[0]);
  RenderRequest request = given;
  request.settings.progress = false;
  if (!request.format.empty() || !request.bits.empty() || !request.dither.empty()) {
    // Refuse a misspelt choice once, not once per file.
    SF_INFO probe{};
    probe.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    probe.channels = 2;
    probe.samplerate = 44100;
    // The made-up name takes its ending from --format, because chooseOutputFormat refuses a name
    // and a format that disagree. With only --bits 16 given, "x.wav" supplies the container.
    const int format = chooseOutputFormat(probe, OutputRequest{"x." + (request.format.empty() ? std::string("wav") : toLower(request.format)),
                                                             request.format, request.bits, true});
    // Called only for its exception on an unknown choice; the result is dropped.
    chooseDither(request.dither, format);
  }
  const std::vector<PlannedFile> files = plan(inputs, outDir, request);

  // The plug-in and the settings are checked once, so a bad --program fails the batch at once.
  // Each worker then makes its own instance for every file from the one loaded library: a new
  // instance gives exactly what a single render gives, which a reused one, with the running
  // state the file before left in it, would not.
  const std::string pluginPath = locatePlugin(args);
  const std::shared_ptr<vsthost::Library> library = PluginSession::loadLibrary(pluginPath);
  PluginSession(library, pluginPath, vsthost::HostConfig{}).applyOptions(args);
  const size_t workers = std::min<size_t>((size_t)jobs, files.size());

  std::atomic<long long> framesDone{0};
  std::atomic<size_t> next{0}, finished{0};
  request.settings.framesDone = &framesDone;
  // Sized before the threads start, so no slot moves while workers write to theirs, and no lock is
  // needed.
  std::vector<FileReport> reports(files.size());
  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    // fetch_add hands each index to one worker only. The file counts as finished in the loop's own
    // step, after its report is filled in.
    for (size_t i; (i = next.fetch_add(1)) < files.size(); finished.fetch_add(1)) {
      const PlannedFile& f = files[i];
      FileReport& report = reports[i];
      report.job = f.job;
      try {
        // A planning error joins the path of a render error, so both are reported alike.
        if (!f.error.empty()) throw CliError(f.error);
        // Declared outside the lambda because the lambda returns a reference to it, which must
        // stay valid until renderOne is done.
        std::unique_ptr<PluginSession> session;
        const SessionFor ready = [&](const vsthost::HostConfig& config) -> PluginSession& {
          session = std::make_unique<PluginSession>(library, pluginPath, config);
          return *session;
        };
        report = renderOne(f.job, request, ready);
      } catch (const std::exception& e) {
        report.ok = false;
        report.error = e.what();
      }
      // A failed file's planned frames are credited in full so the bar still reaches the end;
      // frames it had already counted make the sum too high, which drawProgress clamps.
      if (!report.ok) framesDone.fetch_add(f.frames);
    }
  };
  std::vector<std::thread> threads;
  // Starts at 1 because this thread is a worker too, through its own call of work() below: 4
  // workers mean 3 new threads.
  for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  long long totalFrames = 0;
  for (const PlannedFile& f : files) totalFrames += f.frames;
  const bool bar = isatty(STDERR_FILENO) != 0;
  // Drawing needs its own thread, as this one is busy rendering. When stderr is not a terminal the
  // loop ends at once.
  std::thread progress([&] {
    while (bar && finished.load() < files.size()) {
      drawProgress(framesDone.load(), totalFrames, finished.load(), files.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  work();
  // The reports may be read only after these joins.
  for (std::thread& t : threads) t.join();
  progress.join();
  if (bar) std::fprintf(stderr, "\r%70s\r", "");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  bool anyFailed = false;
  for (const FileReport& r : reports) {
    if (!r.ok) {
      anyFailed = true;
      // Many messages already name the file; the path is put in front only where it is absent.
      if (r.error.find(r.job.input) != std::string::npos)
        std::fprintf(stderr, "tavl: %s\n", r.error.c_str());
      else
        std::fprintf(stderr, "tavl: %s: %s\n", r.job.input.c_str(), r.error.c_str());
    }
    printWarnings(r, r.job.input + ": ");
  }
  if (json)
    for (const FileReport& r : reports) std::fputs(dumpJson(reportJson(r), -1).c_str(), stdout);
  else
    printTable(reports, seconds, (int)workers);
  return anyFailed ? 1 : 0;
}

}  // namespace tavl
