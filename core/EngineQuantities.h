// The engine's parameter-derived quantities, written by one thread at a time (the parameter
// mapping sees to that) and read by the audio thread once per block.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/SharedCoefs.h"
#include "core/SharedValue.h"

struct EngineQuantities {
  // Hiss Remover
  SharedFloat threshold, minFreq, minCoef, openSpeed, closeSpeed, noiseAtten;
  // Transients
  SharedFloat slopeMix;
  SharedInt slopeSecondOrder;
  SharedFloat tranRelease, tranDampCoef, boostExponent, transientAmount;
  // Enhancer
  SharedFloat enhSlope, midGain, sideGain;
  // Harmonics; firstOut is the normalised kFirstOut value the corner was last worked out from.
  SharedFloat harmonicFreq, firstOutFreq, harmonicQ, driveCurve, driveGain, harmonicAmount, firstOut;
  SharedCoefs bandPass, highPass;
  // Output and switches
  SharedFloat saturationOn, outputGain;
  SharedInt processOn, harmonicsOn, enhancerOn, transientsOn, hissOn;
  SharedFloat monoSetting;
  // The normalised values last accepted for the five switches, kProcess .. kProcessHiss.
  SharedFloat switchValues[5];

  // Advanced after every mapping has stored its values: the audio thread takes the
  // quantities again only when it has moved (or the sample rate has).
  std::atomic<uint32_t> changes{0};
};
