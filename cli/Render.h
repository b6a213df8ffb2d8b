// The block loop shared by render, plot and demo: a sound file through the plug-in, block by
// block, with peaks, lamp counts, an optional writer and an optional observer of every block.
#pragma once
#include <atomic>
#include <string>

#include "cli/AudioFile.h"
#include "cli/Lamps.h"
#include "cli/PluginSession.h"

namespace tavl {

struct RenderSettings {
  int blockSize = 512;
  bool accumulate = false;  // the adding process call on zeroed outputs instead of processReplacing
  bool progress = false;    // a progress bar on stderr
  // Make good the delay the plug-in reports: as many silent frames as the delay follow the
  // input and the first output frames of the delay are dropped, so the output is aligned with
  // the input and as long. Off, the output is the raw stream, late by the delay.
  bool compensate = true;
  // Frames done, added to as the loop runs, for a progress bar shared by several renders.
  std::atomic<long long>* framesDone = nullptr;
  // Where given, these hear the input as read and the output as it leaves the plug-in.
  LoudnessMeter* inputMeter = nullptr;
  LoudnessMeter* outputMeter = nullptr;
};

// Sees every block after processing; inputs and outputs hold `frames` samples per channel,
// the outputs aligned with the inputs when the delay is made good (then the first block may
// hold fewer frames than were processed, or none).
class BlockObserver {
 public:
  virtual ~BlockObserver() = default;
  // The two lamps: whether this block lit the peak-over and the over-enhanced lamp.
  virtual void block(const float* const* inputs, const float* const* outputs, int channels, int frames,
                     bool peakLamp, bool overEnhancedLamp) = 0;
};

struct RenderResult {
  double peakIn = 0, peakOut = 0;  // linear, the largest finite magnitude of any channel
  long long nonFiniteIn = 0, nonFiniteOut = 0;  // NaN or infinite samples, left out of the peaks
  LampCounts lamps;
  long long frames = 0;
  double seconds = 0;  // wall-clock time of the loop
  int latency = 0;     // the delay the plug-in reported, in frames
  bool compensated = false;
};

// The host configuration for a file: its rate, the block size, and the second input reported
// unconnected for a mono file so the plug-in runs its mono path.
vsthost::HostConfig hostConfigFor(const SoundReader& reader, int blockSize);

// Runs the whole file. The session must be set up (program, parameters); this resumes and
// suspends it around the loop. A mono file gives a mono output (the plug-in's first output).
RenderResult renderFile(PluginSession& session, SoundReader& reader, FrameSink* sink, const RenderSettings& settings,
                        BlockObserver* observer);

// The lines of the report that render prints after a run.
std::string renderReport(const RenderResult& result, int sampleRate);

// Whether a run of this length gets a progress bar on this stderr.
bool wantProgress(const SoundReader& reader);
// Draws the bar at `percent` (0..100) over the current stderr line, with `tail` after it.
void drawProgressBar(int percent, const char* tail = "");

double toDecibels(double linear);
// A figure printed with `format` ("%.1f"), or "-inf" where it is not finite.
std::string figureText(double value, const char* format);

}  // namespace tavl
