// The engine's parameter-derived quantities, written by setParameter on any thread and read
// by the audio thread once per block.
#pragma once
#include <cstdint>

#include "SharedCoefs.h"
#include "SharedValue.h"

struct EngineQuantities {
  // Hiss Remover
  SharedFloat threshold, minFreq, minCoef, openSpeed, closeSpeed, noiseAtten;
  // Transients
  SharedFloat slopeMix;
  SharedInt slopeSecondOrder;
  SharedFloat tranRelease, tranDampCoef, boostExponent, transientAmount;
  // Enhancer
  SharedFloat enhSlope, midGain, sideGain;
  // Harmonics
  SharedFloat harmonicFreq, firstOutFreq, harmonicQ, driveCurve, driveGain, harmonicAmount;
  SharedCoefs bandPass, highPass;
  // Output and switches
  SharedFloat saturationOn, outputGain;
  SharedInt processOn, harmonicsOn, enhancerOn, transientsOn, hissOn;
  SharedFloat monoSetting;
  // The normalised values last accepted for the five switches, kProcess .. kProcessHiss.
  SharedFloat switchValues[5];
};

// Computes the quantities of one parameter from its normalised value `v` at sample rate
// `sr`. `firstOut` is the stored kFirstOut value (used by kFreq). Index 21 does not clear
// the lookahead ring here: the engine does that.
void mapParameter(EngineQuantities& q, int32_t index, float v, float sr, float firstOut);
