// One file through the plug-in as render, plot and the batch do it: the checks before any work,
// the render, the warnings about what the output could not hold, and the report as text or JSON.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/Render.h"

namespace tavl {

// What every file of one command line shares.
struct RenderRequest {
  const Args* args = nullptr;
  std::string format, bits, dither;  // as given, "" when not
  bool force = false;
  bool matchLoudness = false;  // scale the output to the input's integrated loudness
  RenderSettings settings;
};

struct RenderJob {
  std::string input;
  std::string output;  // "" for no sound output
  std::string plot;    // "" for no picture
};

struct FileReport {
  RenderJob job;
  bool ok = false;
  std::string error;
  std::string inputDescription;  // "WAV 16-bit, 44100 Hz, stereo, 2.00 s"
  int sampleRate = 0, channels = 0, format = 0;
  Dither dither = Dither::none;
  std::string settings;  // as settingsSummary gives it
  Json settingsJson;
  int latency = 0;  // the plug-in's reported delay, frames
  RenderResult result;
  Loudness loudnessIn, loudnessOut;  // the output as written, after any matching
  bool matched = false;
  double matchGainDb = 0;     // the gain --match-loudness applied
  double unmatchedLufs = 0;   // the output's integrated loudness before matching
  long long clipped = 0;
  bool truncated = false;
  std::vector<std::string> warnings;
};

// The session for a file: made for it, or a worker's instance readied for it.
using SessionFor = std::function<PluginSession&(const vsthost::HostConfig&)>;

// Renders one file; throws CliError for anything the user can fix, before writing where it can.
FileReport renderOne(const RenderJob& job, const RenderRequest& request, const SessionFor& sessionFor);

// The lines render prints after a file (without its warnings), and the same as one JSON object.
std::string reportText(const FileReport& report);
Json reportJson(const FileReport& report);

// Prints the report's warnings on stderr, each as one line, prefixed with `prefix`.
void printWarnings(const FileReport& report, const std::string& prefix);

}  // namespace tavl
