// The straightforward per-frame sections the fast engine must match bit for bit: the tests'
// reference, never built into the product.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/Biquad.h"

namespace reference {

// Everything a block reads of the parameter quantities, taken once at block start.
struct BlockConstants {
  // Hiss Remover
  float threshold, minCoef, noiseAtten;
  // Each scale and base pair gives a factor, level * scale + base, that multiplies the cutoff once
  // a frame. From lowerThreshold up to just below threshold neither pair applies and the cutoff
  // holds.
  float levelAttack, levelRelease, openScale, openBase, closeScale, closeBase, lowerThreshold;
  // Enhancer
  float enhSlope, midGain, sideGain;
  // Transients
  float slopeMix, tranDampCoef, boostExponent, transientAmount, tranReleaseCoef;
  // 1 blends the first and second differences; any other value blends the signal and its first
  // difference.
  int32_t slopeSecondOrder;
  // Harmonics
  BiquadCoefs bandPass, highPass;
  float driveGain, driveSlope, harmonicAmount;
  // Output
  float outputGain, saturationOn;
  int32_t processOn, hissOn, enhancerOn, transientsOn, harmonicsOn;
};

constexpr int kDelaySize = 256;

struct HissRemover {
  // limit() sets these as a pair that sums to 1. detect() runs before it, so the detectors use the
  // previous frame's pole while the audio stages use the new one.
  float cutCoef = 0.5f, cutPole = 0.5f;  // survive reset
  float detectLow1[2] = {}, detectLow2[2] = {}, audioLow1[2] = {}, audioLow2[2] = {};
  float levelStereo = 0, levelMono = 0;
  float delayLine[2][kDelaySize] = {};
  // With both indices stepping together, a sample stored at 255 is read 255 frames later. The
  // methods here neither store samples nor step the indices; the caller must.
  int32_t delayWrite = 255, delayRead = 0;

  void clearDelay() { std::memset(delayLine, 0, sizeof(delayLine)); }
  void reset() {
    levelStereo = levelMono = 0;
    for (int c = 0; c < 2; ++c) detectLow1[c] = detectLow2[c] = audioLow1[c] = audioLow2[c] = 0;
    delayWrite = 255;
    delayRead = 0;
    clearDelay();
  }

  // Detector stages of one channel; returns the high band.
  float detect(int c, float x, float g) {
    // From a cleared state with cutPole 0.5, x = 1 and g = 0, the stages reach 0.5 and 0.25, so
    // the high band is 0.75.
    detectLow1[c] = (detectLow1[c] - x) * cutPole + x;
    detectLow2[c] = (detectLow2[c] - detectLow1[c]) * cutPole + detectLow1[c] + g;
    return x - detectLow2[c];
  }
  // Audio stages of one channel on the delayed sample.
  float filter(int c, float cutCoef2, float cutPole2, float noiseAtten) {
    const float d = delayLine[c][delayRead];
    // Equal on paper to the form used in detect(), but it rounds differently, so the two can't be
    // swapped without losing bit equality.
    audioLow1[c] = audioLow1[c] * cutPole + d * cutCoef;
    audioLow2[c] = (audioLow2[c] - audioLow1[c]) * cutPole2 + audioLow1[c];
    // noiseAtten 0 leaves the low-pass alone, 1 gives back the delayed sample up to rounding.
    return (d - audioLow2[c]) * noiseAtten + audioLow2[c];
  }
  void limit(float upper, float minCoef, float& cutCoef2, float& cutPole2) {
    if (cutCoef > upper)
      cutCoef = upper;
    else if (cutCoef < minCoef)
      cutCoef = minCoef;
    cutPole = 1.0f - cutCoef;
    cutCoef2 = cutCoef * 1.3f;
    // A cutCoef of 0.5 gives 0.65 and a pole of 0.35. At 0.8 the product 1.04 is cut to 1, which
    // makes the pole 0 instead of negative and lets the second stage pass the first one through.
    if (cutCoef2 > 1.0f) cutCoef2 = 1.0f;
    cutPole2 = 1.0f - cutCoef2;
  }

  void stereo(const BlockConstants& k, float& xL, float& xR, float g) {
    const float hL = detect(0, xL, g);
    const float hR = detect(1, xR, g);
    // Both channels feed one level and so share one cutoff. The small offsets keep the level from
    // settling at 0 in silence.
    const float e = (fabsf(hR) + 0.000001f) + (fabsf(hL) + 0.000001f);
    if (e > levelStereo)
      levelStereo = (e - levelStereo) * k.levelAttack + levelStereo;
    else
      levelStereo = (e - levelStereo) * k.levelRelease + levelStereo;
    const float level = levelStereo;
    // The cutoff is scaled by its own value, so from 0 it could never open again; a positive
    // minCoef in limit() prevents that.
    if (level >= k.threshold)
      cutCoef = (level * k.openScale + k.openBase) * cutCoef;
    else if (level < k.lowerThreshold)
      cutCoef = (level * k.closeScale + k.closeBase) * cutCoef;
    float cutCoef2, cutPole2;
    limit(0.99f, k.minCoef, cutCoef2, cutPole2);
    xL = filter(0, cutCoef2, cutPole2, k.noiseAtten);
    xR = filter(1, cutCoef2, cutPole2, k.noiseAtten);
  }

  void mono(const BlockConstants& k, float& x, float g) {
    const float h = detect(0, x, g);
    const float e = fabsf(h) + 0.000001f;
    // Mono has fixed rates instead of levelAttack and levelRelease: a jump from 0 to 0.8 moves the
    // level to 0.1 in one frame.
    if (e > levelMono)
      levelMono = levelMono + (e - levelMono) * 0.125f;
    else
      levelMono = levelMono + (e - levelMono) * 0.0025f;
    const float level = levelMono;
    if (level >= k.threshold)
      cutCoef = cutCoef * (k.openBase + k.openScale * (level + 0.00001f));
    else if (level < k.lowerThreshold)
      cutCoef = cutCoef * (k.closeBase + k.closeScale * (level + 0.00001f));
    float cutCoef2, cutPole2;
    limit(1.0f, k.minCoef, cutCoef2, cutPole2);
    x = filter(0, cutCoef2, cutPole2, k.noiseAtten);
  }

 private:
  static float fabsf(float v) { return v < 0 ? -v : v; }
};

struct Enhancer {
  float previous[2] = {}, difference[2] = {};

  void reset() { previous[0] = previous[1] = difference[0] = difference[1] = 0; }

  // Returns 1 when the frame's side part outweighs its mid part.
  int stereo(const BlockConstants& k, float& xL, float& xR, float g) {
    difference[0] = (xL - previous[0]) + g;
    difference[1] = (xR - previous[1]) + g;
    // Must precede the writes to xL and xR below, as the next difference needs the unprocessed
    // input.
    previous[0] = xL;
    previous[1] = xR;
    // enhSlope chooses what gets widened: 0 takes the signal itself, 1 its difference. The rest,
    // rL and rR, bypasses the mid and side gains and is added back at the end.
    const float tL = (difference[0] - xL) * k.enhSlope + xL;
    const float tR = (difference[1] - xR) * k.enhSlope + xR;
    const float rL = xL - tL;
    const float rR = xR - tR;
    const float mid = (tL + tR) * k.midGain;
    const float side = (tL - tR) * k.sideGain;
    // A tie counts as 0, so silence is not reported.
    const int over = magnitude(side) > magnitude(mid) ? 1 : 0;
    xL = (mid + side) + rL;
    xR = (mid - side) + rR;
    return over;
  }

 private:
  static float magnitude(float v) { return v < 0 ? -v : v; }
};

struct Transients {
  float previous[2] = {}, diff1[2] = {}, prevDiff1[2] = {}, diff2[2] = {}, smooth[2] = {}, env[2] = {};

  void reset() {
    for (int c = 0; c < 2; ++c) previous[c] = diff1[c] = prevDiff1[c] = diff2[c] = smooth[c] = env[c] = 0;
  }

  // The smoothed detector signal s of one channel, with the envelope updated; the stereo
  // form adds the guard to the second difference too.
  float detect(const BlockConstants& k, int c, float x, float g, bool stereoForm) {
    diff1[c] = (x - previous[c]) + g;
    previous[c] = x;
    diff2[c] = stereoForm ? (diff1[c] - prevDiff1[c]) + g : diff1[c] - prevDiff1[c];
    prevDiff1[c] = diff1[c];
    float s;
    if (k.slopeSecondOrder == 1)
      s = (diff2[c] - diff1[c]) * k.slopeMix + diff1[c];
    else
      s = (diff1[c] - x) * k.slopeMix + x;
    // A tranDampCoef of 0 passes s through unsmoothed.
    smooth[c] = (smooth[c] - s) * k.tranDampCoef + s;
    s = smooth[c];
    const float a = s < 0 ? -s : s;
    if (a > env[c])
      env[c] = env[c] + (a - env[c]) * 0.35f;
    else
      env[c] = (a - env[c]) * k.tranReleaseCoef + env[c];
    return s;
  }

  // Knee and output, given k = env^boostExponent. An envelope of exactly 0 has no defined
  // gain; it gets gain 0.
  static float output(const BlockConstants& kc, float x, float s, float envelope, float power) {
    const float kn = power * kc.transientAmount;
    // Dividing by the envelope makes the boost depend on the signal's shape more than its level.
    // With envelope, power and s all 0.5 and transientAmount 1, kn is 0.5, the gain 0.667 and the
    // boost 0.333. An amount of 0 makes both kn and the boost 0.
    const float gain = envelope == 0.0f ? 0.0f : kn / ((kn + 1.0f) * envelope);
    return (s * gain) * kc.transientAmount + x;
  }
};

// The band-passed signal goes through the same high-pass twice, once shaped and once unshaped.
// Subtracting the second from the first leaves what the shaper added, scaled by harmonicAmount.
struct Harmonics {
  BiquadHistory bandPass[2], shapedHighPass[2], linearHighPass[2];

  void reset() {
    for (int c = 0; c < 2; ++c) bandPass[c] = shapedHighPass[c] = linearHighPass[c] = BiquadHistory();
  }

  // o for one channel: x is the signal before the Transients, y their output.
  float process(const BlockConstants& k, const float* expTable, const float* mantissaTable, int c, float x,
                float y, float g, bool stereoForm) {
    const BiquadCoefs& bp = k.bandPass;
    const BiquadCoefs& hp = k.highPass;
    BiquadHistory& h1 = bandPass[c];
    // The numerator is b0 * (x - x2), so h1.x1 has no term here and is only kept to become x2.
    const float b = ((x - h1.x2) * bp.b0 - bp.a1 * h1.y1 - bp.a2 * h1.y2) + g;
    h1.y2 = h1.y1;
    h1.y1 = b;
    h1.x2 = h1.x1;
    h1.x1 = x;

    const float s = shape(k, expTable, mantissaTable, b);

    BiquadHistory& h2 = shapedHighPass[c];
    const float v = ((s + h2.x2) * hp.b0 + hp.b1 * h2.x1 - hp.a1 * h2.y1 - hp.a2 * h2.y2) + g;
    h2.y2 = h2.y1;
    h2.y1 = v;
    h2.x2 = h2.x1;
    h2.x1 = s;
    // The guard is added again for the output only; the history keeps v without it.
    const float hs = g + v;

    BiquadHistory& h3 = linearHighPass[c];
    float in, w;
    if (stereoForm) {
      in = b;
      w = ((in + h3.x2) * hp.b0 + hp.b1 * h3.x1 - hp.a1 * h3.y1 - hp.a2 * h3.y2) + g;
    } else {
      in = b + g;
      // In mono the guard enters through the input and is stored in h3.x1 with it, whereas stereo
      // adds it to the result.
      w = (in + h3.x2) * hp.b0 + hp.b1 * h3.x1 - hp.a1 * h3.y1 - hp.a2 * h3.y2;
    }
    h3.y2 = h3.y1;
    h3.y1 = w;
    h3.x2 = h3.x1;
    h3.x1 = in;

    return ((hs * k.harmonicAmount + y) - w * k.harmonicAmount) * k.outputGain;
  }

  // Asymmetric square-root-law shaper; the square root comes from the float's bits.
  static float shape(const BlockConstants& k, const float* expTable, const float* mantissaTable, float b) {
    uint32_t bits;
    std::memcpy(&bits, &b, 4);
    // Shifting out the sign puts the exponent in the top byte and the leading mantissa bits in the
    // next, so b and -b read the same t. For 0.25 the indices are 125 and 0, and t stands for the
    // square root, 0.5.
    bits <<= 1;
    const float t = expTable[bits >> 24] * mantissaTable[(bits >> 16) & 0xFF];
    if (b >= 0) {
      const float q = (2.0f * k.driveGain * t) / (t * k.driveSlope + 1.0f);
      return q * q;
    }
    // The factor 0.49 bends the negative half less. With driveGain and driveSlope both 1, 0.25
    // becomes 0.444 but -0.25 becomes -0.645. -0.0 takes the positive branch above.
    const float q = (2.0f * k.driveGain * -t) / (t * 0.49f * k.driveSlope + 1.0f);
    return -(q * q);
  }
};

// Output stage: peak test on both channels, then the optional saturation curve.
struct OutputStage {
  static float saturate(float o) {
    uint32_t bits;
    std::memcpy(&bits, &o, 4);
    // Bit 30 is set once the magnitude reaches 2, and also for infinity and NaN, which therefore
    // come out as 1 or -1. The curve meets the limit there: 2 - 4 / 4 = 1, while an input of 1
    // gives 0.75.
    if (bits & 0x80000000u) return (bits & 0x40000000u) ? -1.0f : o + o * o / 4.0f;
    return (bits & 0x40000000u) ? 1.0f : o - o * o / 4.0f;
  }
  static float magnitude(float v) { return v < 0 ? -v : v; }
};

}  // namespace reference
