// From a parameter's normalised value to the engine quantities behind it.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/EngineQuantities.h"

// Computes the quantities of one parameter from its normalised value `v` at sample rate `sr`,
// and designs the filters they feed. For a caller that is the quantities' only writer (a
// plug-in format whose changes all arrive in its audio callback, a UI's own copy); changes
// from several threads go through ParameterChanges. Index 21 does not clear the lookahead
// ring here: the engine does that.
void mapParameter(EngineQuantities& q, int32_t index, float v, float sr);

// The values every change is held to before it is stored and mapped, whether it comes from a
// host, a preset file or a plug-in format's port: a value below or above its parameter's range
// is held at that end, and NaN takes the parameter's Init default. A range keeps all of 0..1,
// the Drive of 1.16 that the drums preset stores, and every value whose output stays within
// what 0..1 can give; it ends where a formula would reach a pole or the level would grow past
// that:
//   Thresh, MinFreq, the switches, StereoMono   every value
//   Speed     -10 and up (faster still, the cutoff's steps overflow and the output stops)
//   Slope     up to 1 (above, only the release grows, and with it the level), and down to
//             where twice the value stays finite (the step takes its remainder)
//   Freq      0 and up (below 500 Hz the band-pass nears 0 Hz, where its float coefficients
//             let the level grow without bound; above, the rate's limit holds it)
//   Q         -10 and up (below, Q reaches 0 and the band-pass's design divides by it)
//   Drive     0 to 1.16 (the pole of its gain lies at (1/0.85)^4, about 1.916; below 0 its
//             fourth root is NaN)
//   Transients, FirstOut, Harmonics   -1 to 1 (their formulas square the value)
//   NoiseAtten, TranDamp, Boost, EnhSlope, EnhanceS, Output   0 to 1 (EnhanceS's pole lies at
//             1/0.54, about 1.852; Output's fourth root is NaN below 0)
float safeValue(int32_t index, float v);

// The indices whose quantities depend on the sample rate: MinFreq, Slope, Freq, Q, FirstOut.
extern const uint32_t kRateDependentIndices;
// Rates the mapping can design at: finite and above 0. Any other rate is stored as given and
// designs nothing until a parameter is set.
bool designsAtRate(float sr);

// Parameter changes from any number of threads at once, the audio thread among them, mapped
// without a lock: no thread ever waits for another, and every call ends after a bounded amount
// of its own work (lock-free and wait-free).
//
// A writer first stores the new normalised value where the values live, then marks its index
// pending (one atomic OR), then tries to take the turn to map (one atomic exchange, never
// repeated in a wait). The thread that holds the turn maps every pending index from the values
// and the rate as they are stored at that moment, gives the turn back and looks at the pending
// marks again. A writer that finds the turn taken returns at once: its mark was made before its
// try, and the holder looks after its release, so the holder (or whoever takes the turn next)
// maps it. So there is one writer of the quantities at a time, and they always end up mapped
// from the values that stay stored, whatever order the threads come in: two threads changing
// Freq and Q together can no longer leave a band-pass designed from one new and one old value.
//
// A call maps at most kMaxRounds rounds; what is still pending after that, which only changes
// arriving without pause from other threads can cause, waits for the next change or the next
// block start (mapPending on the audio thread), whichever comes first.
class ParameterChanges {
 public:
  static constexpr int kMaxRounds = 4;

  // Any thread: marks indices (one bit each) as changed; mapPending then maps them.
  void mark(uint32_t indices) { pending.fetch_or(indices, std::memory_order_seq_cst); }
  bool hasPending() const { return pending.load(std::memory_order_relaxed) != 0; }
  // Any thread: maps what is pending unless another thread holds the turn. `values` holds the
  // 23 normalised values by index, `rate` the sample rate to design at.
  void mapPending(EngineQuantities& q, const SharedFloat* values, const SharedFloat& rate);

 private:
  std::atomic<uint32_t> pending{0};
  std::atomic<bool> turnTaken{false};
};
