// Demo signal synthesis. Everything is deterministic, so every run writes the same file.
#include "cli/DemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavl {

namespace {

// A 32-bit xorshift generator: the same seed gives the same sequence. The seed must not be zero,
// because shifts and XORs keep a zero state at zero and the output would stay at -1.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state(seed) {}
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2 to the 31st maps the state to 0..2, and subtracting 1 centres it around zero.
    return (float)((double)state / 2147483648.0 - 1.0);
  }

 private:
  uint32_t state;
};

// A first-order filter whose memory z is the last low-pass output. Both low() and high() advance
// z, so call just one of them per sample on an instance. A cutoff of 900 Hz at 44100 Hz gives a =
// 0.88.
struct OnePole {
  float a, z = 0;
  OnePole(double cutoff, int rate) : a((float)std::exp(-2.0 * M_PI * cutoff / rate)) {}
  float low(float x) { return z = x + a * (z - x); }
  float high(float x) { return x - low(x); }
};

// Note 69 is 440 Hz and twelve steps are an octave, so note 57 gives 220 Hz.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A saw with a first-order band limit at the wrap (polyBLEP), so the highs stay clean.
double saw(double phase, double increment) {
  // Expects phase in 0..1 and the increment per sample. The plain ramp would jump from 1 to -1 at
  // the wrap; the corrections within one increment on either side bring both ends to 0 there.
  double v = 2.0 * phase - 1.0;
  if (phase < increment) {
    const double t = phase / increment;
    v -= t + t - t * t - 1.0;
  } else if (phase > 1.0 - increment) {
    const double t = (phase - 1.0) / increment;
    v -= t * t + t + t + 1.0;
  }
  return v;
}

void addKick(std::vector<float>& l, std::vector<float>& r, size_t start, int rate) {
  double phase = 0;
  // The second condition cuts a hit off at the end of the signal, so a late start cannot write
  // past the buffers.
  for (size_t i = 0; i < (size_t)(0.45 * rate) && start + i < l.size(); ++i) {
    const double t = (double)i / rate;
    // The pitch falls from 140 Hz towards 45 Hz. Because it changes, the phase is summed step by
    // step; sin(2 * pi * f * t) with a moving f would give the wrong pitch.
    phase += (45.0 + 95.0 * std::exp(-t / 0.035)) / rate;
    const double click = t < 0.002 ? 0.5 * (1 - t / 0.002) : 0.0;
    const float v = (float)(0.9 * std::sin(2 * M_PI * phase) * std::exp(-t / 0.16) + click);
    l[start + i] += v;
    r[start + i] += v;
  }
}

void addSnare(std::vector<float>& l, std::vector<float>& r, size_t start, int rate, Noise& noise) {
  OnePole high(900, rate), low(7000, rate);
  for (size_t i = 0; i < (size_t)(0.3 * rate) && start + i < l.size(); ++i) {
    const double t = (double)i / rate;
    const double body = 0.35 * std::sin(2 * M_PI * 190.0 * t) * std::exp(-t / 0.05);
    // High-passed at 900 Hz, then low-passed at 7000 Hz. The noise source is shared with the hats,
    // so adding or moving a hit changes the noise of those after it.
    const double rattle = 0.5 * low.low(high.high(noise.next())) * std::exp(-t / 0.09);
    l[start + i] += (float)(body + rattle);
    r[start + i] += (float)(body + 0.9 * rattle);
  }
}

void addHat(std::vector<float>& l, std::vector<float>& r, size_t start, int rate, Noise& noise, double decay,
            float pan) {
  // Two equal filters in a row cut the lows twice as steeply as one.
  OnePole first(6000, rate), second(6000, rate);
  // After five decay times the envelope is below 1 percent, so stopping there is barely audible.
  for (size_t i = 0; i < (size_t)(5 * decay * rate) && start + i < l.size(); ++i) {
    const double t = (double)i / rate;
    const float v = (float)(0.28 * second.high(first.high(noise.next())) * std::exp(-t / decay));
    // A pan of -0.3 gives the left side 1.3 and the right side 0.7 of the level.
    l[start + i] += v * (1 - pan);
    r[start + i] += v * (1 + pan);
  }
}

void addPluck(std::vector<float>& l, std::vector<float>& r, size_t start, int rate, const int* notes, int count) {
  OnePole toneL(2800, rate), toneR(2800, rate);
  std::vector<double> phases(count, 0.0);
  for (size_t i = 0; i < (size_t)(1.6 * rate) && start + i < l.size(); ++i) {
    const double t = (double)i / rate;
    double sum = 0;
    for (int n = 0; n < count; ++n) {
      const double inc = noteHz(notes[n]) / rate;
      sum += saw(phases[n], inc);
      phases[n] = std::fmod(phases[n] + inc, 1.0);
    }
    // The 3 ms rise starts from zero and avoids a click at the onset.
    const double env = std::exp(-t / 0.45) * std::min(1.0, t / 0.003);
    const float v = (float)(0.09 * sum * env);
    l[start + i] += toneL.low(v) * 0.8f;
    r[start + i] += toneR.low(v) * 1.1f;
  }
}

void addPad(std::vector<float>& l, std::vector<float>& r, size_t start, size_t length, int rate, const int* notes,
            int count) {
  OnePole toneL(1500, rate), toneR(1500, rate);
  std::vector<double> phases(count * 4, 0.0);
  const double detune[4] = {-0.012, 0.009, -0.004, 0.014};  // two voices per side
  for (size_t i = 0; i < length && start + i < l.size(); ++i) {
    const double t = (double)i / rate, rest = (double)(length - i) / rate;
    // Rises over 0.6 s and falls over the last 0.3 s; the smallest of the three wins, so a short
    // pad may never reach 1.
    const double env = std::min({1.0, t / 0.6, rest / 0.3});
    double left = 0, right = 0;
    for (int n = 0; n < count; ++n)
      for (int v = 0; v < 4; ++v) {
        double& phase = phases[n * 4 + v];
        // Voices 0 and 1 go left, 2 and 3 right. For a 220 Hz note the left pair runs at about
        // 217.4 and 222.0 Hz, and the differing pairs make the pad wide.
        const double inc = noteHz(notes[n]) * (1.0 + detune[v]) / rate;
        (v < 2 ? left : right) += saw(phase, inc);
        phase = std::fmod(phase + inc, 1.0);
      }
    l[start + i] += toneL.low((float)(0.035 * left * env));
    r[start + i] += toneR.low((float)(0.035 * right * env));
  }
}

}  // namespace

void makeDemoSignal(int rate, double seconds, std::vector<float>& left, std::vector<float>& right) {
  const size_t total = (size_t)(seconds * rate);
  left.assign(total, 0.0f);
  right.assign(total, 0.0f);
  // The hiss has its own generator, so changes to the drum pattern leave it as it was.
  Noise noise(0x1234567u), hiss(0x89abcdefu);
  const double beat = 0.5;  // 120 beats per minute
  // Turns beats into a sample index: 2.5 beats are 1.25 s, or 55125 at 44100 Hz.
  auto at = [&](double beats) { return (size_t)(beats * beat * rate); };
  // Whole bars only: 6 s at 2 s per bar give 3 bars, and any remainder gets no new notes.
  const int bars = (int)(seconds / (4 * beat));

  const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}, {52, 55, 59, 64}};
  for (int bar = 0; bar < bars; ++bar) {
    const double b = bar * 4.0;
    addKick(left, right, at(b), rate);
    addKick(left, right, at(b + 2), rate);
    if (bar % 2 == 1) addKick(left, right, at(b + 2.5), rate);
    addSnare(left, right, at(b + 1), rate, noise);
    addSnare(left, right, at(b + 3), rate, noise);
    for (int eighth = 0; eighth < 8; ++eighth) {
      const bool open = eighth == 7;
      addHat(left, right, at(b + eighth * 0.5), rate, noise, open ? 0.12 : 0.025, eighth % 2 ? 0.3f : -0.3f);
    }
    addPluck(left, right, at(b), rate, chords[bar % 4], 4);
    addPluck(left, right, at(b + 2.5), rate, chords[bar % 4], 4);
    // The pad takes the first three notes of the chord and lasts four beats, ending where the next
    // bar's pad begins.
    addPad(left, right, at(b), at(4), rate, chords[bar % 4], 3);
  }
  for (size_t i = 0; i < total; ++i) {
    left[i] += 0.002f * hiss.next();
    right[i] += 0.002f * hiss.next();
  }
  float peak = 0;
  // One peak for both sides, so the common gain keeps the stereo balance. A peak of 1.7826 gives a
  // gain of 0.5, and a silent signal keeps a gain of 1 and avoids dividing by zero.
  for (size_t i = 0; i < total; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
  const float gain = peak > 0 ? 0.8913f / peak : 1.0f;  // -1 dBFS
  for (size_t i = 0; i < total; ++i) {
    left[i] *= gain;
    right[i] *= gain;
  }
}

}  // namespace tavl
