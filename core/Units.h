// A parameter's value in the unit its editor readout shows: dB, Hz, dB/oct, %, the band's Q
// and the 1:x ratio; the switches and StereoMono as their own values. Plug-in formats whose
// controls carry such values (LV2) go through here both ways.
#pragma once
#include <cstdint>

enum class Unit { Decibel, Hertz, DecibelPerOctave, Percent, Q, Ratio, Switch, Choice };

Unit unitOf(int32_t index);

// The value in its unit for the value a readout is given (readoutValueOf), worked out in double
// as the readout's text is and rounded toward zero to a float: a readout, which truncates
// toward zero, then shows every digit of it. A level of 0 or below gives -infinity.
float unitValue(int32_t index, float readoutValue);

// The normalised value whose unit value is `value`, in double: the readout rule undone, then
// the mapping's formula. Exact in real numbers; rounded to a float it can lie a step or two
// from the normalised value whose mapping gives `value` bit for bit, which a caller with the
// mapping at hand looks for close by.
double normalisedForUnit(int32_t index, float value);
