// The hiss remover over a run. The cutoff of each frame depends on the frame before, so the
// run goes frame by frame, with the whole state in locals; left and right share each step.
#include "Sections.h"

namespace {

// The clamp of the cutoff and the coefficients that follow from it.
inline void limit(float upper, float minCoef, float& cutCoef, float& cutPole, float& cutCoef2, float& cutPole2) {
  // The upper bound is tested first, so if minCoef lies above it, a cutoff over upper still ends
  // at upper. A NaN fails both tests and passes through.
  if (cutCoef > upper)
    cutCoef = upper;
  else if (cutCoef < minCoef)
    cutCoef = minCoef;
  cutPole = 1.0f - cutCoef;
  cutCoef2 = cutCoef * 1.3f;
  // Without this cap the second pole would go negative: a cutoff of 0.9 gives 1.17, capped to 1,
  // so pole 0; 0.5 gives 0.65 and pole 0.35.
  if (cutCoef2 > 1.0f) cutCoef2 = 1.0f;
  cutPole2 = 1.0f - cutCoef2;
}

}  // namespace

void HissRemover::stereo(const BlockConstants& k, float* xy, int n) {
  // The pole is carried between runs as well as the cutoff, because the first frame's detector
  // uses it before limit() derives a new one.
  float cc = cutCoef, cp = cutPole, level = levelStereo;
  float d1L = detectLow1[0], d1R = detectLow1[1], d2L = detectLow2[0], d2R = detectLow2[1];
  float a1L = audioLow1[0], a1R = audioLow1[1], a2L = audioLow2[0], a2R = audioLow2[1];
  int32_t w = delayWrite, r = delayRead;
  const float threshold = k.threshold, lower = k.lowerThreshold, minCoef = k.minCoef, atten = k.noiseAtten;
  for (int i = 0; i < n; ++i) {
    const float g = guardAt(i);
    const float xL = xy[2 * i], xR = xy[2 * i + 1];
    delayLine[0][w] = xL;
    delayLine[1][w] = xR;
    d1L = (d1L - xL) * cp + xL;
    d1R = (d1R - xR) * cp + xR;
    // The detector stages still run on the pole of the frame before; this frame's cutoff depends
    // on their result.
    d2L = (d2L - d1L) * cp + d1L + g;
    d2R = (d2R - d1R) * cp + d1R + g;
    const float e = (magnitudeOf(xR - d2R) + 0.000001f) + (magnitudeOf(xL - d2L) + 0.000001f);
    level = (e - level) * selectGreater(e, level, k.levelAttack, k.levelRelease) + level;
    // A level from lower up to threshold leaves the cutoff as it was; outside that band it is
    // multiplied, so its changes compound from frame to frame.
    if (level >= threshold)
      cc = (level * k.openScale + k.openBase) * cc;
    else if (level < lower)
      cc = (level * k.closeScale + k.closeBase) * cc;
    float cc2, cp2;
    limit(0.99f, minCoef, cc, cp, cc2, cp2);
    // With the read slot one past the write slot, this is the oldest frame in the ring, written
    // 255 frames earlier.
    const float dL = delayLine[0][r], dR = delayLine[1][r];
    a1L = a1L * cp + dL * cc;
    a1R = a1R * cp + dR * cc;
    a2L = (a2L - a1L) * cp2 + a1L;
    a2R = (a2R - a1R) * cp2 + a1R;
    // noiseAtten scales only what lies above the low band: delayed 0.5, low band 0.3 and factor
    // 0.25 give 0.35.
    xy[2 * i] = (dL - a2L) * atten + a2L;
    xy[2 * i + 1] = (dR - a2R) * atten + a2R;
    w = (w + 1) & 255;
    r = (r + 1) & 255;
  }
  cutCoef = cc;
  cutPole = cp;
  levelStereo = level;
  detectLow1[0] = d1L, detectLow1[1] = d1R, detectLow2[0] = d2L, detectLow2[1] = d2R;
  audioLow1[0] = a1L, audioLow1[1] = a1R, audioLow2[0] = a2L, audioLow2[1] = a2R;
  delayWrite = w;
  delayRead = r;
}

// Shares the cutoff and the left channel's filter state with stereo(), but follows its own level;
// the right channel's state stays untouched.
void HissRemover::mono(const BlockConstants& k, float* x, int n) {
  float cc = cutCoef, cp = cutPole, level = levelMono;
  float d1 = detectLow1[0], d2 = detectLow2[0], a1 = audioLow1[0], a2 = audioLow2[0];
  int32_t w = delayWrite, r = delayRead;
  const float threshold = k.threshold, lower = k.lowerThreshold, minCoef = k.minCoef, atten = k.noiseAtten;
  for (int i = 0; i < n; ++i) {
    const float g = guardAt(i);
    const float xi = x[i];
    delayLine[0][w] = xi;
    d1 = (d1 - xi) * cp + xi;
    d2 = (d2 - d1) * cp + d1 + g;
    const float e = magnitudeOf(xi - d2) + 0.000001f;
    // A rise moves an eighth of the way, a fall 0.0025 of it: from 0, an e of 0.8 gives 0.1.
    level = level + (e - level) * selectGreater(e, level, 0.125f, 0.0025f);
    if (level >= threshold)
      cc = cc * (k.openBase + k.openScale * (level + 0.00001f));
    else if (level < lower)
      cc = cc * (k.closeBase + k.closeScale * (level + 0.00001f));
    float cc2, cp2;
    limit(1.0f, minCoef, cc, cp, cc2, cp2);
    const float d = delayLine[0][r];
    a1 = a1 * cp + d * cc;
    a2 = (a2 - a1) * cp2 + a1;
    x[i] = (d - a2) * atten + a2;
    w = (w + 1) & 255;
    r = (r + 1) & 255;
  }
  cutCoef = cc;
  cutPole = cp;
  levelMono = level;
  detectLow1[0] = d1, detectLow2[0] = d2, audioLow1[0] = a1, audioLow2[0] = a2;
  delayWrite = w;
  delayRead = r;
}

void HissRemover::writeOnlyStereo(const float* xy, int n) {
  int32_t w = delayWrite;
  for (int i = 0; i < n; ++i) {
    delayLine[0][w] = xy[2 * i];
    delayLine[1][w] = xy[2 * i + 1];
    w = (w + 1) & 255;
  }
  delayWrite = w;
  // Derived from the write slot rather than advanced, which sets the 255-frame distance even when
  // n is 0.
  delayRead = (w + 1) & 255;
}

void HissRemover::writeOnlyMono(const float* x, int n) {
  int32_t w = delayWrite;
  for (int i = 0; i < n; ++i) {
    delayLine[0][w] = x[i];
    w = (w + 1) & 255;
  }
  delayWrite = w;
  delayRead = (w + 1) & 255;
}
