// The demo's test signal, made in code: a drum pattern (kick, snare, hats), a plucked chord, a
// wide stereo pad and a little hiss, about the material the effect is meant for.
#pragma once
#include <vector>

namespace tavl {

void makeDemoSignal(int sampleRate, double seconds, std::vector<float>& left, std::vector<float>& right);

}  // namespace tavl
