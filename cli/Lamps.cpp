// Lamp counts read from the rendered output.
#include "cli/Lamps.h"

#include <cmath>

namespace tavl {

// Counts blocks and lit lamps, taking the plug-in's flags when given and scanning the samples
// otherwise.
void LampMeter::block(const float* const* outputs, int channels, int frames, const float* flags) {
  ++lampCounts.blocks;
  if (flags) {
    lampCounts.overEnhancedKnown = true;
    lastOverEnhanced = flags[0] > 0.5f;
    if (lastOverEnhanced) ++lampCounts.overEnhanced;
    lastOver = flags[1] > 0.5f;
    if (lastOver) ++lampCounts.peakOver;
    return;
  }
  bool over = false;
  // The negated test also catches NaN; exactly 1.0 is not over. One hit settles the block.
  for (int c = 0; c < channels && !over; ++c)
    for (int i = 0; i < frames; ++i)
      if (!(std::fabs(outputs[c][i]) <= 1.0f)) {
        over = true;
        break;
      }
  if (over) ++lampCounts.peakOver;
  lastOver = over;
}

}  // namespace tavl
