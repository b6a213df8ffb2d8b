// Loudness measurement through libebur128.
#include "cli/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace tavl {

LoudnessMeter::LoudnessMeter(int channels, int sampleRate, bool integratedOnly) : channelCount(channels) {
  // Gating keeps every 400 ms block rather than a histogram of them, whose bins would cost the
  // integrated figure up to a twentieth of a LU.
  state = ebur128_init((unsigned)channels, (unsigned long)sampleRate,
                       integratedOnly ? EBUR128_MODE_I : EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  if (!state) throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() { ebur128_destroy(&state); }

void LoudnessMeter::add(const float* interleaved, size_t frames) {
  const size_t count = frames * (size_t)channelCount;
  const float* samples = interleaved;
  if (std::any_of(interleaved, interleaved + count, [](float v) { return !std::isfinite(v); })) {
    finite.assign(interleaved, interleaved + count);
    for (float& v : finite)
      if (!std::isfinite(v)) v = 0.0f;
    samples = finite.data();
  }
  if (ebur128_add_frames_float(state, samples, frames) != EBUR128_SUCCESS) throw std::bad_alloc();
}

Loudness LoudnessMeter::result() const {
  Loudness l;
  double value = 0;
  if (ebur128_loudness_global(state, &value) == EBUR128_SUCCESS && std::isfinite(value)) l.integratedLufs = value;
  if (ebur128_loudness_range(state, &value) == EBUR128_SUCCESS && std::isfinite(value)) l.rangeLu = value;
  double peak = 0;
  for (int c = 0; c < channelCount && (state->mode & EBUR128_MODE_TRUE_PEAK) == EBUR128_MODE_TRUE_PEAK; ++c)
    if (ebur128_true_peak(state, (unsigned)c, &value) == EBUR128_SUCCESS) peak = std::max(peak, value);
  l.truePeakDbtp = peak > 0 ? 20.0 * std::log10(peak) : -INFINITY;
  return l;
}

double loudnessGainDb(double fromLufs, double toLufs) {
  return std::isfinite(fromLufs) && std::isfinite(toLufs) ? toLufs - fromLufs : 0.0;
}

}  // namespace tavl
