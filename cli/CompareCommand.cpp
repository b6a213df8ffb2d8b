// `tavl compare IN --program A --program B ...`: each program's render of IN, brought to the
// input's loudness, side by side: how much louder the program made it, the true peak once matched,
// and how each frequency band changed against the input at equal loudness.
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

#include "cli/Analysis.h"
#include "cli/Json.h"
#include "cli/Loudness.h"
#include "cli/Render.h"

namespace tavl {

namespace {

// A band takes in its low edge and leaves out its high edge, so neighbouring bands share an edge
// without sharing a bin.
struct Band {
  const char* name;
  double low, high;  // Hz
};
// The edges follow on without gaps from 0 upwards, and the infinite last edge lets that band reach
// half of any sample rate.
const Band kBands[] = {{"<200", 0, 200},       {"200-2k", 200, 2000},   {"2k-8k", 2000, 8000},
                       {"8k-16k", 8000, 16000}, {">16k", 16000, INFINITY}};
// Counted from the table, so a new row in kBands also widens Row::bandDb, the loops and both
// reports. The help text in compareCommand names the bands by hand and must be changed with it.
constexpr int kNumBands = (int)(sizeof kBands / sizeof kBands[0]);

// One program's line in the report. The matched figures are calculated from the measured ones by
// adding gainDb; no second render takes place.
struct Row {
  int program;
  std::string name;
  double changeLu;       // the output's loudness against the input's, before matching
  double gainDb;         // what matching applies
  double truePeakDbtp;   // once matched
  double bandDb[kNumBands];  // band level once matched, against the input's; NaN where the input has none
};

// Mean power per band of an averaged spectrum; bins from 1 up, so DC counts nowhere.
std::vector<double> bandPower(const std::vector<double>& power, int rate, int size) {
  // Powers are added up per band, not divided by the number of bins. That is enough here because
  // compare() only uses the ratio of two sums taken over the same bins.
  std::vector<double> bands(kNumBands, 0.0);
  for (size_t k = 1; k < power.size(); ++k) {
    // Bin k lies at k * rate / size Hz. With a rate of 48000 and a size of 4096, bin 17 is 199.2
    // Hz and goes to the first band, while bin 18 is 210.9 Hz and goes to the second.
    const double f = (double)k * rate / size;
    for (int b = 0; b < kNumBands; ++b)
      if (f >= kBands[b].low && f < kBands[b].high) bands[(size_t)b] += power[k];
  }
  return bands;
}

// Programs with a name of their own: the factory presets, without the slots they leave "Init".
std::vector<std::string> namedPrograms(PluginSession& session) {
  // The result holds program numbers as text, the same form a user types after --program, so
  // compare() can treat both lists alike.
  std::vector<std::string> names;
  std::multiset<std::string> seen;
  // All names must be counted before the first is judged, hence two passes. Any name held by two
  // or more slots drops out entirely: the names A, Init, Init give just "0".
  for (int i = 0; i < session.numPrograms(); ++i) seen.insert(session.plugin().programNameIndexed(i));
  for (int i = 0; i < session.numPrograms(); ++i)
    if (seen.count(session.plugin().programNameIndexed(i)) == 1) names.push_back(std::to_string(i));
  return names;
}

// Renders the input once per program, measures while rendering, and keeps one Row for each.
// Printing starts after the last render, so an error thrown on the way leaves no half-written
// report on stdout.
int compare(const Args& args) {
  args.expectPositional(1, 1, "IN");
  const std::string input = args.positional()[0];
  if (input == "-") throw CliError("compare: IN is read once for each program, so it must be a file, not -");
  const std::string report = toLower(args.get("report", "text"));
  // Checked before the plug-in is loaded, so a mistyped report name fails before any rendering.
  if (report != "text" && report != "json")
    throw CliError("unknown --report '" + args.get("report") + "'; choose text or json");
  RenderSettings settings;
  settings.blockSize = args.getInt("block", 512, 1, 65536);
  settings.compensate = true;

  const std::string pluginPath = locatePlugin(args);
  // Loaded once and shared by the sessions below, while the plug-in instance inside each session
  // is new.
  const std::shared_ptr<vsthost::Library> library = PluginSession::loadLibrary(pluginPath);
  std::vector<std::string> programs = args.all("program");
  // This session exists just to read the program names and is gone at the end of the statement;
  // the returned strings are copies and do not depend on it.
  if (programs.empty()) programs = namedPrograms(*std::make_unique<PluginSession>(library, pluginPath, vsthost::HostConfig{}));

  // These three describe the input. The first pass of the loop fills them and later passes read
  // them, so they have to live outside it.
  Loudness in;
  std::string description;
  std::vector<double> inBands;
  std::vector<Row> rows;
  for (const std::string& choice : programs) {
    // Opened again on each pass, because a render reads the file through and the next program has
    // to start at its first frame.
    SoundReader reader(input);
    // A new instance for each program, so each render is what `tavl render` gives.
    PluginSession session(library, pluginPath, hostConfigFor(reader, settings.blockSize));
    session.applyOptions(args, choice);
    // The input is the same for every program: its loudness is measured with the first render alone.
    std::unique_ptr<LoudnessMeter> inputMeter;
    // rows gets its first entry at the end of the first pass, so it is empty exactly then. On
    // later passes the pointer stays null and the input is not metered again.
    if (rows.empty()) inputMeter = std::make_unique<LoudnessMeter>(reader.channels(), reader.sampleRate());
    LoudnessMeter outputMeter(reader.channels(), reader.sampleRate());
    Analysis analysis(reader.sampleRate());
    RenderSettings s = settings;
    s.inputMeter = inputMeter.get();
    s.outputMeter = &outputMeter;
    // The null writer means the rendered sound goes to the meter and the analysis and to no file.
    const RenderResult result = renderFile(session, reader, nullptr, s, &analysis);
    analysis.finish();
    if (inputMeter) {
      in = inputMeter->result();
      // Taken from the same analysis as the first program's output bands. Later programs are
      // compared with this stored copy.
      inBands = bandPower(analysis.inputPower(), reader.sampleRate(), analysis.fftSize());
      char text[200];
      std::snprintf(text, sizeof text, "%s, %d Hz, %s, %.2f s", describeFormat(reader.info().format).c_str(),
                    reader.sampleRate(), reader.channels() == 1 ? "mono" : "stereo",
                    (double)result.frames / reader.sampleRate());
      description = text;
    }
    const Loudness out = outputMeter.result();
    Row row;
    // Asked of the session, not taken from choice, since choice may be a name and the row needs
    // the number.
    row.program = session.selectedProgram();
    row.name = session.plugin().programNameIndexed(row.program);
    row.changeLu = out.integratedLufs - in.integratedLufs;
    // An output at -14 LUFS for an input at -20 LUFS has a change of +6 LU and needs a gain of -6
    // dB.
    row.gainDb = loudnessGainDb(out.integratedLufs, in.integratedLufs);
    // A constant gain moves every sample by the same number of dB, so it can simply be added: a
    // true peak of -1 dBTP with a gain of -6 dB becomes -7 dBTP.
    row.truePeakDbtp = out.truePeakDbtp + row.gainDb;
    const std::vector<double> outBands = bandPower(analysis.outputPower(), reader.sampleRate(), analysis.fftSize());
    for (int b = 0; b < kNumBands; ++b) {
      // A band the input leaves empty (below -120 dB, or above half the rate) has no change to show.
      const double before = inBands[(size_t)b], after = outBands[(size_t)b];
      // The ratio is one of powers, hence 10 and not 20 times the logarithm. A band whose power
      // doubled rose by 3 dB, and with a matching gain of -6 dB it shows as -3 dB. Testing both
      // values first keeps zero out of the division and the logarithm.
      row.bandDb[b] = before > 1e-12 && after > 0 ? 10.0 * std::log10(after / before) + row.gainDb : NAN;
    }
    rows.push_back(row);
  }

  if (report == "json") {
    Json j;
    j["input"] = input;
    j["inputFormat"] = description;
    j["loudness"] = {{"integrated_lufs", jsonNumber(in.integratedLufs)},
                     {"range_lu", jsonNumber(in.rangeLu)},
                     {"true_peak_dbtp", jsonNumber(in.truePeakDbtp)}};
    Json bands = Json::array();
    // The last band's upper edge is infinite, which JSON has no number for, so it goes through
    // jsonNumber while the low edges go in directly.
    for (const Band& b : kBands) bands.push_back({{"name", b.name}, {"low_hz", b.low}, {"high_hz", jsonNumber(b.high)}});
    j["bands"] = bands;
    Json list = Json::array();
    for (const Row& r : rows) {
      Json change = Json::array();
      // Entries stand in the order of the "bands" array, and an empty band keeps its place, so a
      // reader can pair the two arrays by position.
      for (double d : r.bandDb) change.push_back(jsonNumber(d));
      list.push_back({{"program", {{"index", r.program}, {"name", hostText(r.name)}}},
                      {"change_lu", jsonNumber(r.changeLu)},
                      {"match_gain_db", jsonNumber(r.gainDb)},
                      {"true_peak_dbtp", jsonNumber(r.truePeakDbtp)},
                      {"band_change_db", change}});
    }
    j["programs"] = list;
    std::fputs(dumpJson(j, -1).c_str(), stdout);
    return 0;
  }
  std::printf("input: %s (%s): %s LUFS, range %s LU, true peak %s dBTP\n", input.c_str(), description.c_str(),
              figureText(in.integratedLufs, "%.1f").c_str(), figureText(in.rangeLu, "%.1f").c_str(),
              figureText(in.truePeakDbtp, "%+.1f").c_str());
  std::printf("each program's output brought to the input's loudness; change: the loudness before that;\n"
              "bands (Hz): level in dB against the input's\n\n");
  std::printf("%-16s %8s %10s", "program", "change", "true peak");
  for (const Band& b : kBands) std::printf(" %8s", b.name);
  std::printf("\n");
  for (const Row& r : rows) {
    const std::string label = std::to_string(r.program) + " " + r.name;
    // The width pads short labels but does not cut long ones, so a label beyond 16 characters
    // pushes its row to the right.
    std::printf("%-16s %5s LU %5s dBTP", label.c_str(), figureText(r.changeLu, "%+.1f").c_str(),
                figureText(r.truePeakDbtp, "%+.1f").c_str());
    // NaN marks a band without a comparison and must be caught here to appear as '-', as the help
    // promises.
    for (double d : r.bandDb) std::printf(" %8s", std::isnan(d) ? "-" : figureText(d, "%+.1f").c_str());
    std::printf("\n");
  }
  return 0;
}

}  // namespace

// The static is built on the first call and lasts until the program ends, so callers may keep the
// reference. A true after an option's placeholder makes it repeatable.
const Command& compareCommand() {
  static const Command command{
      "compare", "compare programs on one file at equal loudness",
      "Usage: tavl compare IN [--program A --program B ...] [options]\n\n"
      "Renders IN through each program in turn, as `tavl render` does, and brings each output\n"
      "to the input's integrated loudness (EBU R128) before comparing, so that no program wins\n"
      "by being louder. A table gives for each program: the loudness change it made before\n"
      "matching (LU), the true peak once matched (dBTP), and the level change in five bands\n"
      "(below 200 Hz, 200 Hz to 2 kHz, 2 to 8 kHz, 8 to 16 kHz, above 16 kHz) against the\n"
      "input at equal loudness, in dB. A band the input leaves empty shows '-'. No file is\n"
      "written.\n\n"
      "Options:\n"
      "  --program N|NAME   a program to compare; repeatable (default: every program with a\n"
      "                     name of its own, the factory presets)\n"
      "  --preset FILE      load a program or bank file first, as render does\n"
      "  --set NAME=VALUE   set a parameter after each program; repeatable\n"
      "  --block N          frames per processing call, 1..65536 (default 512)\n"
      "  --report text|json  the table as text (default) or as one JSON object\n"
      "  --plugin PATH      the plug-in library (default: $TAVL_PLUGIN, else the TavLustrance.so\n"
      "                     of the build tree or installation that tavl belongs to)\n",
      withCommonOptions({{"program", "N|NAME", true}, {"preset", "FILE"}, {"set", "NAME=VALUE", true}, {"block", "N"},
                         {"report", "text|json"}}),
      compare};
  return command;
}

}  // namespace tavl
