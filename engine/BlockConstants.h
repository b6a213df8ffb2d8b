// What every section reads in a run: the block's constants, taken once at block start, and
// the shape of a run. A run is at most kRunFrames frames and starts on an even frame of the
// block, so the guard of frame i of a run is -1e-8 for even i and +1e-8 for odd i. Stereo
// runs keep their samples interleaved, L then R, so that one SSE register holds a frame (two
// lanes) or two.
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "engine/Biquad.h"

constexpr int kRunFrames = 256;
constexpr float kGuard = 1e-8f;

// The stereo hiss remover's block values as its loop uses them. The cutoff's two clamped
// ends come with their poles ready: most frames the cutoff sits at one of them or does not
// move.
struct HissLanes {
  static constexpr float kUpper = 0.99f;  // the stereo cutoff's upper bound
  __m128 attack, release, openScale, openBase, closeScale, closeBase, atten;
  __m128 upper, upperPole, upperPole2, lower, lowerPole, lowerPole2;
  float threshold, lowerThreshold, upperValue, lowerValue;

  // The second stage's pole for the cutoff c: 1 - min(1, 1.3 c).
  static float secondPole(float c) {
    const float c2 = c * 1.3f;
    return 1.0f - (c2 > 1.0f ? 1.0f : c2);
  }
};

// Everything a block reads of the parameter quantities, taken once at block start.
struct BlockConstants {
  // Hiss Remover
  float threshold, minCoef, noiseAtten;
  float levelAttack, levelRelease, openScale, openBase, closeScale, closeBase, lowerThreshold;
  // Enhancer
  float enhSlope, midGain, sideGain;
  // Transients
  float slopeMix, tranDampCoef, boostExponent, transientAmount, tranReleaseCoef;
  int32_t slopeSecondOrder;
  // Harmonics
  BiquadCoefs bandPass, highPass;
  float driveGain, driveSlope, harmonicAmount;
  // Output
  float outputGain, saturationOn;
  int32_t processOn, hissOn, enhancerOn, transientsOn, harmonicsOn;

  // The values the loops use, in every lane of a register, set with the rest.
  struct Lanes {
    __m128 enhSlope, midGain, sideGain;
    __m128 slopeMix, tranDampCoef, tranReleaseCoef, transientAmount;
    __m128 bandB0, bandA1, bandA2, highB0, highB1, highA1, highA2, twoDriveGain, driveSlope, harmonicAmount;
    __m128 outputGain;
  } lanes;
  HissLanes hissLanes;
  void spread() {
    lanes = {_mm_set1_ps(enhSlope),   _mm_set1_ps(midGain),      _mm_set1_ps(sideGain),        _mm_set1_ps(slopeMix),
             _mm_set1_ps(tranDampCoef), _mm_set1_ps(tranReleaseCoef), _mm_set1_ps(transientAmount),
             _mm_set1_ps(bandPass.b0), _mm_set1_ps(bandPass.a1), _mm_set1_ps(bandPass.a2), _mm_set1_ps(highPass.b0),
             _mm_set1_ps(highPass.b1), _mm_set1_ps(highPass.a1), _mm_set1_ps(highPass.a2),
             _mm_set1_ps(2.0f * driveGain), _mm_set1_ps(driveSlope), _mm_set1_ps(harmonicAmount),
             _mm_set1_ps(outputGain)};
    const float upper = HissLanes::kUpper;
    hissLanes = {_mm_set1_ps(levelAttack),
                 _mm_set1_ps(levelRelease),
                 _mm_set1_ps(openScale),
                 _mm_set1_ps(openBase),
                 _mm_set1_ps(closeScale),
                 _mm_set1_ps(closeBase),
                 _mm_set1_ps(noiseAtten),
                 _mm_set1_ps(upper),
                 _mm_set1_ps(1.0f - upper),
                 _mm_set1_ps(HissLanes::secondPole(upper)),
                 _mm_set1_ps(minCoef),
                 _mm_set1_ps(1.0f - minCoef),
                 _mm_set1_ps(HissLanes::secondPole(minCoef)),
                 threshold,
                 lowerThreshold,
                 upper,
                 minCoef};
  }
};
