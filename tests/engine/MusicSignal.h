// A deterministic music-like stereo test signal: tones with vibrato and slow swells, noise
// bursts, decaying clicks and short gaps, with the two channels partly different.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace testing_support {

struct StereoSignal {
  std::vector<float> left, right;
};

inline StereoSignal musicSignal(size_t frames, float sampleRate = 44100.0f, uint32_t seed = 12345) {
  StereoSignal s;
  s.left.resize(frames);
  s.right.resize(frames);
  uint32_t state = seed;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return (float)(int32_t)state * (1.0f / 2147483648.0f);
  };
  const double twoPi = 6.283185307179586;
  const double tones[4] = {220.0, 659.3, 1760.0, 4186.0};
  double phase[4] = {0, 0, 0, 0};
  float lowL = 0, lowR = 0, click = 0, burst = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = (double)i / sampleRate;
    float toneL = 0, toneR = 0;
    for (int k = 0; k < 4; ++k) {
      const double vibrato = 1.0 + 0.003 * std::sin(twoPi * 5.5 * t + k);
      phase[k] += twoPi * tones[k] * vibrato / sampleRate;
      const float swell = (float)(0.5 + 0.5 * std::sin(twoPi * (0.3 + 0.17 * k) * t));
      const float v = (float)std::sin(phase[k]) * swell * (0.12f / (float)(k + 1));
      toneL += v * (k % 2 ? 0.7f : 1.0f);
      toneR += v * (k % 2 ? 1.0f : 0.6f);
    }
    // A noise burst every 0.37 s, a click every 0.25 s, a short gap every 1.9 s.
    const size_t burstPeriod = (size_t)(0.37 * sampleRate), clickPeriod = (size_t)(0.25 * sampleRate);
    if (i % burstPeriod == 0) burst = 0.3f;
    if (i % clickPeriod == 0) click = 0.8f;
    burst *= 0.9997f;
    click *= 0.995f;
    const float nL = noise(), nR = 0.6f * nL + 0.4f * noise();
    lowL += (nL - lowL) * 0.3f;
    lowR += (nR - lowR) * 0.3f;
    const float clickNoise = noise();
    float l = toneL + burst * (nL - lowL) + click * clickNoise;
    float r = toneR + burst * (nR - lowR) + click * clickNoise * 0.8f;
    if (std::fmod(t, 1.9) > 1.8) l = r = 0.0f;
    s.left[i] = l;
    s.right[i] = r;
  }
  return s;
}

}  // namespace testing_support
