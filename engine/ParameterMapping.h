// From a parameter's normalised value to the engine quantities behind it.
#pragma once
#include <cstdint>

#include "core/EngineQuantities.h"

// Computes the quantities of one parameter from its normalised value `v` at sample rate `sr`,
// and designs the filters they feed, as one step under q.mapping. Index 21 does not clear the
// lookahead ring here: the engine does that.
void mapParameter(EngineQuantities& q, int32_t index, float v, float sr);
// The same for a caller that is the quantities' only writer, such as a plug-in format whose
// parameter changes all arrive in its audio callback: no lock is taken.
void mapParameterAlone(EngineQuantities& q, int32_t index, float v, float sr);
