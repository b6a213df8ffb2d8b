// The render loop, its progress bar and its report.
#include "cli/Render.h"

#include "vst/TavExtensions.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tavl {

namespace {

// Runs a sound file through the plug-in block by block and words the results for the terminal.
// renderFile splits interleaved input into two channel buffers, processes them, drops the leading
// delay, then hands what remains to the lamps, the observer, the output meter and the sink, in
// that order. Peaks and counts gather in a RenderResult, from which renderReport builds its text.
// The progress bar redraws only when the percentage changes and wipes its line when destroyed.
class ProgressBar {
 public:
  ProgressBar(long long total, bool enabled) : totalFrames(total), on(enabled && total > 0) {}
  ~ProgressBar() {
    // Sixty spaces between two carriage returns cover the 47 columns of the bar and leave the
    // cursor at the line's start.
    if (on) std::fprintf(stderr, "\r%60s\r", "");
  }
  void update(long long done) {
    if (!on) return;
    const int percent = (int)(100 * done / totalFrames);
    if (percent == shown) return;
    shown = percent;
    drawProgressBar(percent);
  }

 private:
  long long totalFrames;
  bool on;
  int shown = -1;
};

// A sample's part in a peak: its magnitude when finite, one more non-finite sample otherwise.
void notePeak(float v, double& peak, long long& nonFinite) {
  if (std::isfinite(v))
    peak = std::max(peak, (double)std::fabs(v));
  else
    ++nonFinite;
}

}  // namespace

// Full scale, 1.0, gives 0 and 0.5 gives about -6.02.
double toDecibels(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY; }

std::string figureText(double value, const char* format) {
  if (!std::isfinite(value)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  // A value that rounds to zero shows no sign of its own ("-0.0" is "+0.0" or "0.0").
  std::string shown = text;
  // Only '-', '0' and '.' in the text means the value rounded to zero. -0.04 becomes "+0.0" with
  // "%+.1f" and "0.0" with "%.1f".
  if (shown[0] == '-' && shown.find_first_not_of("-0.") == std::string::npos)
    shown = std::string(format).find('+') != std::string::npos ? "+" + shown.substr(1) : shown.substr(1);
  return shown;
}

vsthost::HostConfig hostConfigFor(const SoundReader& reader, int blockSize) {
  vsthost::HostConfig config;
  config.sampleRate = (float)reader.sampleRate();
  config.blockSize = blockSize;
  config.secondInputConnected = reader.channels() == 2;
  return config;
}

void drawProgressBar(int percent, const char* tail) {
  const int width = 40, filled = width * percent / 100;
  // The precisions cut both strings to length: at 25 percent, 10 hashes and 30 dashes.
  std::fprintf(stderr, "\r[%.*s%.*s] %3d%%%s", filled, "########################################", width - filled,
               "----------------------------------------", percent, tail);
  std::fflush(stderr);
}

bool wantProgress(const SoundReader& reader) {
  // Only a terminal gets a bar, and only for more than five seconds of audio of known length.
  return isatty(STDERR_FILENO) && reader.lengthKnown() && reader.frames() > 5LL * reader.sampleRate();
}

RenderResult renderFile(PluginSession& session, SoundReader& reader, FrameSink* sink, const RenderSettings& settings,
                        BlockObserver* observer) {
  const int channels = reader.channels();
  const int block = settings.blockSize;
  std::vector<float> interleaved((size_t)block * channels);
  std::vector<float> inL(block), inR(block), outL(block), outR(block);
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  LampMeter lamps;
  RenderResult result;
  ProgressBar progress(reader.frames(), settings.progress);

  const auto start = std::chrono::steady_clock::now();
  vsthost::Plugin& plugin = session.plugin();
  plugin.resume();
  // A negative delay counts as none. The value is read once and holds for the whole run.
  result.latency = std::max<VstInt32>(plugin.latency(), 0);
  result.compensated = settings.compensate;
  // Without compensation both counters start at zero, so nothing is dropped and no silence is fed.
  const long long delay = settings.compensate ? result.latency : 0;
  long long toDrop = delay, silenceToFeed = delay;
  // The input frames whose output has not come out yet, for the observer.
  std::vector<float> heldIn[2];
  for (;;) {
    const long long got = reader.read(interleaved.data(), block);
    int n = 0;
    if (got > 0) {
      n = (int)got;
      for (int i = 0; i < n; ++i) {
        inL[i] = interleaved[(size_t)i * channels];
        inR[i] = channels == 2 ? interleaved[(size_t)i * 2 + 1] : 0.0f;  // an unconnected input stays silent
        for (int c = 0; c < channels; ++c) notePeak(c == 0 ? inL[i] : inR[i], result.peakIn, result.nonFiniteIn);
      }
      if (settings.inputMeter) settings.inputMeter->add(interleaved.data(), (size_t)n);
      if (observer)
        for (int c = 0; c < 2; ++c) heldIn[c].insert(heldIn[c].end(), in[c], in[c] + n);
    } else if (silenceToFeed > 0) {
      // With a delay of 1000 and blocks of 512, the silence goes in as 512 and then 488 frames.
      n = (int)std::min<long long>(block, silenceToFeed);
      silenceToFeed -= n;
      std::fill(inL.begin(), inL.begin() + n, 0.0f);
      std::fill(inR.begin(), inR.begin() + n, 0.0f);
    } else {
      break;
    }
    if (settings.accumulate) {
      // process adds to what the buffers hold, so without clearing them the last block's output
      // would sound again.
      std::fill(outL.begin(), outL.end(), 0.0f);
      std::fill(outR.begin(), outR.end(), 0.0f);
      plugin.process(in, out, n);
    } else {
      plugin.processReplacing(in, out, n);
    }
    float flags[2];
    // flags is uninitialised until the plug-in fills it, so it is used only when the call returns
    // 1; otherwise the lamps get a null pointer.
    const bool flagged = plugin.dispatch(effVendorSpecific, kTavVendorCode, kTavIndicatorFlags, flags) == 1;

    // What this block adds to the aligned output: all of it once the delay is dropped.
    const int skip = (int)std::min<long long>(toDrop, n);
    toDrop -= skip;
    // With a delay of 700 and full blocks of 512, the first block emits nothing and the second
    // drops 188 and emits 324. As many frames are dropped as silent ones are fed, so the output is
    // as long as the input.
    const int emit = n - skip;
    const float* aligned[2] = {outL.data() + skip, outR.data() + skip};
    lamps.block(aligned, channels, emit, flagged ? flags : nullptr);
    if (observer && emit > 0) {
      const float* input[2] = {heldIn[0].data(), heldIn[1].data()};
      observer->block(input, aligned, channels, emit, lamps.lastBlockOver(), lamps.lastBlockOverEnhanced());
      // Input waits in heldIn until its output appears, so the front of the queue always matches
      // aligned. Removing exactly emit frames keeps the two in step; the second channel is queued
      // for mono files too, as zeros.
      for (auto& held : heldIn) held.erase(held.begin(), held.begin() + emit);
    }
    for (int i = 0; i < emit; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float v = aligned[c][i];
        // The input block has been copied out and metered by now, so its buffer is reused for the
        // output.
        interleaved[(size_t)i * channels + c] = v;
        notePeak(v, result.peakOut, result.nonFiniteOut);
      }
    }
    if (emit > 0) {
      if (settings.outputMeter) settings.outputMeter->add(interleaved.data(), (size_t)emit);
      if (sink) sink->write(interleaved.data(), emit);
    }
    // Counts emitted frames, so the bar stands still while the delay is being dropped.
    result.frames += emit;
    progress.update(result.frames);
    if (settings.framesDone) settings.framesDone->fetch_add(emit);
  }
  plugin.suspend();
  // The clock started before resume and stops after suspend, so both are part of the time.
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.lamps = lamps.counts();
  return result;
}

std::string renderReport(const RenderResult& r, int sampleRate) {
  char text[512];
  const double duration = (double)r.frames / sampleRate;
  // Ten seconds of audio rendered in half a second is 20.0x; a run too short to time shows 0
  // instead of dividing by zero.
  const double speed = r.seconds > 0 ? duration / r.seconds : 0;
  // used holds the length so far, so each later snprintf writes over the previous terminating
  // zero.
  int used = std::snprintf(text, sizeof text,
                           "peak in:  %.2f dBFS\npeak out: %.2f dBFS\npeak-over lamp: lit in %lld of %lld blocks\n",
                           toDecibels(r.peakIn), toDecibels(r.peakOut), r.lamps.peakOver, r.lamps.blocks);
  if (r.lamps.overEnhancedKnown)
    used += std::snprintf(text + used, sizeof text - used, "over-enhanced lamp: lit in %lld of %lld blocks\n", r.lamps.overEnhanced,
                          r.lamps.blocks);
  if (r.compensated)
    used += std::snprintf(text + used, sizeof text - used, "latency: %d frames, made good (output aligned with the input)\n",
                          r.latency);
  else
    used += std::snprintf(text + used, sizeof text - used, "latency: %d frames, not made good (output %d frames late)\n",
                          r.latency, r.latency);
  std::snprintf(text + used, sizeof text - used, "time: %.3f s for %.2f s of audio (%.1fx real time)\n", r.seconds,
                duration, speed);
  return text;
}

}  // namespace tavl
