// One file through the plug-in, and what is said about it afterwards.
#include "cli/RenderJob.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "cli/LoudnessMatch.h"
#include "cli/Plot.h"

namespace tavl {

namespace {

// Takes one sound file through the plug-in and gathers what is said about it. renderOne opens the
// input, checks the paths, asks the caller for a session and renders, either straight to the
// output or, for loudness matching, into a spool that is scaled afterwards; then it draws the plot
// and collects warnings. The text, the JSON and the printed warnings are made from the FileReport
// alone, so whatever they show must be stored there first. Failures leave renderOne as exceptions.
std::string describeInput(const SoundReader& reader) {
  char text[160];
  std::snprintf(text, sizeof text, "%s, %d Hz, %s, ", describeFormat(reader.info().format).c_str(),
                reader.sampleRate(), reader.channels() == 1 ? "mono" : "stereo");
  // Stands for streams whose header gives no length and is overwritten otherwise: 88200 frames at
  // 44100 Hz become "2.00 s".
  char length[48] = "length not in its header";
  if (reader.lengthKnown()) std::snprintf(length, sizeof length, "%.2f s", (double)reader.frames() / reader.sampleRate());
  return std::string(text) + length;
}

// Reads the values back from the plug-in, so it must run after applyOptions. "parameters" then
// holds what the render uses, while "set" repeats the texts as typed.
Json settingsJson(PluginSession& session, const RenderRequest& request, Dither dither, bool integerOutput) {
  vsthost::Plugin& p = session.plugin();
  const int program = p.program();
  Json parameters = Json::object();
  // Entries are keyed by name, so the names must differ: a second parameter of the same name would
  // take the place of the first.
  for (int i = 0; i < session.numParams(); ++i)
    parameters[hostText(session.parameterName(i))] = {{"value", jsonNumber(p.parameter(i))},
                                                      {"text", hostText(session.parameterText(i))}};
  Json s;
  s["program"] = {{"index", program}, {"name", hostText(p.programNameIndexed(program))}};
  s["preset"] = session.presetPath().empty() ? Json(nullptr) : Json(session.presetPath());
  s["set"] = request.args ? Json(request.args->all("set")) : Json::array();
  s["parameters"] = parameters;
  s["block"] = request.settings.blockSize;
  s["accumulate"] = request.settings.accumulate;
  s["compensate"] = request.settings.compensate;
  // Dither belongs to rounding to integers, so any other output gets null rather than a name.
  s["dither"] = integerOutput ? Json(ditherName(dither)) : Json(nullptr);
  return s;
}

std::string loudnessTable(const FileReport& report) {
  std::string text = "loudness            integrated     range    true peak\n";
  // The figures arrive as text and are padded as strings, so the columns stay under the heading
  // even where a figure is not a plain number.
  auto row = [&](const char* what, const Loudness& l) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-15s %10s LUFS %5s LU %7s dBTP\n", what,
                  figureText(l.integratedLufs, "%.1f").c_str(), figureText(l.rangeLu, "%.1f").c_str(),
                  figureText(l.truePeakDbtp, "%+.1f").c_str());
    text += line;
  };
  row("input", report.loudnessIn);
  row(report.matched ? "output, matched" : "output", report.loudnessOut);
  if (report.matched) {
    // What the plug-in did before the gain: a render at -14.0 LUFS from an input at -18.0 gives
    // +4.0 LU, and the gain then has to be about -4 dB.
    const double change = report.unmatchedLufs - report.loudnessIn.integratedLufs;
    char line[160];
    std::snprintf(line, sizeof line, "  matched by a gain of %+.2f dB", report.matchGainDb);
    text += line;
    // Not finite when either side has no loudness, being below the gate; the remark is then left
    // out.
    if (std::isfinite(change))
      text += " (the render alone changed the loudness by " + figureText(change, "%+.1f") + " LU)";
    text += "\n";
  }
  return text;
}

}  // namespace

// The order matters: the input, the format and both paths are checked before sessionFor is called,
// so a mistake there costs neither a plug-in nor a file. The session is only borrowed, and the
// caller must keep it alive until this returns.
FileReport renderOne(const RenderJob& job, const RenderRequest& request, const SessionFor& sessionFor) {
  FileReport report;
  report.job = job;
  SoundReader reader(job.input);
  OutputRequest output{job.output, request.format, request.bits, request.force};
  if (!job.output.empty()) {
    // A folder is caught before the format is chosen, so the user is pointed to --out-dir. A
    // failing stat is the normal case of a new file and passes.
    struct stat st {};
    if (job.output != "-" && stat(job.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw CliError("cannot write " + job.output + ": it is a folder; use --out-dir " + job.output +
                     " to render into it");
    report.format = chooseOutputFormat(reader.info(), output);
    checkOutputPath(job.output, job.input, request.force);
    // Has to follow chooseOutputFormat, because the default depends on the bit depth: tpdf at 16
    // bits and below, none above.
    report.dither = chooseDither(request.dither, report.format);
  } else if (!request.dither.empty()) {
    chooseDither(request.dither, 0);  // still refuse a misspelt choice
  }
  if (!job.plot.empty()) {
    checkOutputPath(job.plot, job.input, request.force);
    checkExtension(job.plot, ".png", "the plot");
    // The plot is drawn after the sound is written, so one name for both would lose the sound.
    if (job.plot == job.output) throw CliError("the plot and the sound output cannot both be " + job.plot);
  }
  report.inputDescription = describeInput(reader);
  report.sampleRate = reader.sampleRate();
  report.channels = reader.channels();

  // A copy, because it will point at meters that live only during this call, while the request is
  // shared by the files of a command line.
  RenderSettings settings = request.settings;
  settings.progress = settings.progress && wantProgress(reader);
  PluginSession& session = sessionFor(hostConfigFor(reader, settings.blockSize));
  // Comes before the summary and the JSON below, which describe the session as the options left
  // it. Without args the session is used just as the caller readied it.
  if (request.args) session.applyOptions(*request.args);
  report.settings = session.settingsSummary();
  report.settingsJson = settingsJson(session, request, report.dither, integerBits(report.format) > 0);

  // A factory rather than a writer: the direct path opens the output before rendering, while
  // matchLoudness gets it only after the render has ended.
  const auto openWriter = [&] {
    return std::make_unique<SoundWriter>(job.output, report.format, reader.channels(), reader.sampleRate(),
                                         report.dither);
  };
  // The spectra cost a window and FFT buffers per file, so only a plot gets them.
  std::unique_ptr<Analysis> analysis;
  if (!job.plot.empty()) analysis = std::make_unique<Analysis>(reader.sampleRate());
  LoudnessMeter inputMeter(reader.channels(), reader.sampleRate());
  settings.inputMeter = &inputMeter;
  // The gain depends on the loudness of the whole render, so no sample can be written until it is
  // over; the spool holds the frames meanwhile. With only a plot there is nothing to scale, and
  // the other branch runs.
  if (request.matchLoudness && !job.output.empty()) {
    FrameSpool spool(reader.channels());
    // Before matching only the integrated loudness counts; the file as written is measured whole.
    LoudnessMeter unmatchedMeter(reader.channels(), reader.sampleRate(), true);
    settings.outputMeter = &unmatchedMeter;
    report.result = renderFile(session, reader, &spool, settings, analysis.get());
    report.loudnessIn = inputMeter.result();
    report.unmatchedLufs = unmatchedMeter.result().integratedLufs;
    const MatchResult m = matchLoudness(spool, reader.channels(), reader.sampleRate(), report.format, report.dither,
                                        report.loudnessIn.integratedLufs, report.unmatchedLufs, openWriter);
    report.matched = true;
    report.matchGainDb = m.gainDb;
    report.loudnessOut = m.output;
    report.clipped = m.clipped;
    // Replaces the peak that renderFile found before the gain, so the report speaks of the matched
    // output.
    report.result.peakOut = m.peak;
  } else {
    LoudnessMeter outputMeter(reader.channels(), reader.sampleRate());
    std::unique_ptr<SoundWriter> writer;
    if (!job.output.empty()) {
      writer = openWriter();
      // The writer feeds the meter when there is a sound output, and renderFile does so otherwise.
      // Only one of them is set, so that no frame is counted twice.
      writer->measure(&outputMeter);
    } else {
      settings.outputMeter = &outputMeter;
    }
    // The writer is null when only a plot is wanted; the meters and the analysis still get their
    // data.
    report.result = renderFile(session, reader, writer.get(), settings, analysis.get());
    if (writer) {
      // Reached only when the whole render has succeeded, since an exception skips it. The output
      // takes its final name only once complete.
      writer->commit();
      report.clipped = writer->clipped();
    }
    report.loudnessIn = inputMeter.result();
    report.loudnessOut = outputMeter.result();
    // No gain was applied, so both figures are the same; the JSON gives this one in either case.
    report.unmatchedLufs = report.loudnessOut.integratedLufs;
  }
  report.latency = report.result.latency;
  // Asked after the render, because only reading to the end shows whether the header promised more
  // frames.
  report.truncated = reader.endedEarly();
  if (analysis) {
    // Must come before drawPlot, which works from the finished analysis.
    analysis->finish();
    const int program = session.selectedProgram();
    drawPlot(*analysis,
             baseName(job.input) + " through " + session.plugin().effectName() + ", program " +
                 std::to_string(program) + " " + session.plugin().programNameIndexed(program),
             report.inputDescription + (session.parameterSettings().empty() ? "" : "; " + session.parameterSettings()),
             job.plot);
  }

  const RenderResult& r = report.result;
  // None of the warnings from here on fails the job: the report still ends with ok set.
  if (report.clipped > 0)
    report.warnings.push_back(std::to_string(report.clipped) +
                              " samples clipped; write float with --format/--bits to keep them");
  if (r.nonFiniteIn > 0)
    report.warnings.push_back("the input holds " + std::to_string(r.nonFiniteIn) +
                              " non-finite samples (NaN or infinite); the peak level leaves them out");
  if (r.nonFiniteOut > 0)
    report.warnings.push_back("the output held " + std::to_string(r.nonFiniteOut) +
                              " non-finite samples (NaN or infinite)");
  if (report.matched) {
    // The two gate cases come first because an infinite loudness has no useful difference from
    // another; only finite figures reach the 0.1 LU comparison.
    const double in = report.loudnessIn.integratedLufs, out = report.loudnessOut.integratedLufs;
    char text[200];
    if (!std::isfinite(in)) {
      report.warnings.push_back("the input stays below the -70 LUFS gate, so it has no loudness to match; the output "
                                "is not scaled");
    } else if (!std::isfinite(report.unmatchedLufs)) {
      report.warnings.push_back("the output stays below the -70 LUFS gate, so it cannot be scaled to the input's loudness");
    } else if (std::fabs(out - in) > 0.1) {
      // With the input at -14.0 and the output at -15.2 it reads "the output measures -15.2 LUFS,
      // -1.2 LU from the input's -14.0 LUFS".
      std::snprintf(text, sizeof text, "the output measures %.1f LUFS, %.1f LU from the input's %.1f LUFS", out,
                    out - in, in);
      report.warnings.push_back(text + std::string(report.clipped > 0 ? ", because integer output clips at full "
                                                                        "scale; write float with --bits float to match"
                                                                      : ""));
    }
    // Outside the chain above, so it can add a second warning. A silent output, with a peak of
    // minus infinity, never triggers it.
    if (report.loudnessOut.truePeakDbtp > -1.0) {
      std::snprintf(text, sizeof text, "after matching, the output's true peak reaches %+.1f dBTP, above -1 dBTP",
                    report.loudnessOut.truePeakDbtp);
      report.warnings.push_back(text);
    }
  }
  if (report.truncated) {
    char text[64];
    // Counts the frames actually rendered, unlike the length in the input's description, which
    // comes from the header: 66150 frames at 44100 Hz give "1.50 s".
    std::snprintf(text, sizeof text, "%.2f s", (double)r.frames / reader.sampleRate());
    report.warnings.push_back(job.input + " ends before the length its header gives; rendered the " + text +
                              " that are there");
  }
  // Set last, so a report counts as good only when every step before it has finished; reportJson
  // chooses its form by it.
  report.ok = true;
  return report;
}

// Does not look at ok or error, so it suits only reports that renderOne has returned; a failed
// file has a form of its own in the JSON alone.
std::string reportText(const FileReport& report) {
  std::string text = "input:  " + (report.job.input == "-" ? std::string("stdin") : report.job.input) + " (" +
                     report.inputDescription + ")\n";
  if (!report.job.output.empty()) {
    text += "output: " + report.job.output + " (" + describeFormat(report.format);
    if (integerBits(report.format) > 0) text += std::string(", dither ") + ditherName(report.dither);
    text += ")\n";
  }
  if (!report.job.plot.empty()) text += "plot:   " + report.job.plot + "\n";
  return text + "settings: " + report.settings + "\n" + renderReport(report.result, report.sampleRate) +
         loudnessTable(report);
}

Json reportJson(const FileReport& report) {
  Json j;
  j["input"] = report.job.input;
  j["output"] = report.job.output.empty() ? Json(nullptr) : Json(report.job.output);
  if (!report.job.plot.empty()) j["plot"] = report.job.plot;
  // A failed report has nothing beyond its job and its error to tell, so the object ends here.
  // Readers must test "ok" before using any other key.
  if (!report.ok) {
    j["ok"] = false;
    j["error"] = report.error;
    return j;
  }
  const RenderResult& r = report.result;
  const double duration = report.sampleRate > 0 ? (double)r.frames / report.sampleRate : 0;
  j["ok"] = true;
  j["inputFormat"] = report.inputDescription;
  j["outputFormat"] = report.job.output.empty() ? Json(nullptr) : Json(describeFormat(report.format));
  j["sampleRate"] = report.sampleRate;
  j["channels"] = report.channels;
  j["frames"] = r.frames;
  j["settings"] = report.settingsJson;
  j["peakInDb"] = jsonNumber(toDecibels(r.peakIn));
  j["peakOutDb"] = jsonNumber(toDecibels(r.peakOut));
  j["peakIn"] = r.peakIn;
  j["peakOut"] = r.peakOut;
  // A null for overEnhanced means the count is not known, which differs from 0, a lamp that stayed
  // dark.
  j["lamps"] = {{"blocks", r.lamps.blocks},
                {"peakOver", r.lamps.peakOver},
                {"overEnhanced", r.lamps.overEnhancedKnown ? Json(r.lamps.overEnhanced) : Json(nullptr)}};
  j["latency"] = {{"frames", report.latency}, {"compensated", r.compensated}};
  j["seconds"] = r.seconds;
  j["audioSeconds"] = duration;
  // Audio time over working time: 120 s rendered in 2 s give 60. A time of zero gives infinity,
  // which JSON cannot write as a number, hence jsonNumber.
  j["speed"] = jsonNumber(r.seconds > 0 ? duration / r.seconds : INFINITY);
  auto loudness = [](const Loudness& l) {
    return Json{{"integrated_lufs", jsonNumber(l.integratedLufs)},
                {"range_lu", jsonNumber(l.rangeLu)},
                {"true_peak_dbtp", jsonNumber(l.truePeakDbtp)}};
  };
  // A null gain tells a render without matching from one matched by 0 dB. Without a sound output,
  // "output" is the loudness of the render itself.
  j["loudness"] = {{"input", loudness(report.loudnessIn)},
                   {"output", loudness(report.loudnessOut)},
                   {"match_gain_db", report.matched ? jsonNumber(report.matchGainDb) : Json(nullptr)},
                   {"unmatched_output_lufs", jsonNumber(report.unmatchedLufs)}};
  j["clipped"] = report.clipped;
  j["nonFiniteInput"] = r.nonFiniteIn;
  j["truncated"] = report.truncated;
  j["warnings"] = report.warnings;
  return j;
}

// Writes to stderr, so warnings never mix with sound or JSON on stdout.
void printWarnings(const FileReport& report, const std::string& prefix) {
  for (const std::string& w : report.warnings) std::fprintf(stderr, "%swarning: %s\n", prefix.c_str(), w.c_str());
}

}  // namespace tavl
