// How often the plug-in's two lamps lit: the plug-in reports each block's over-enhanced and
// peak-over flags through its own vendor-specific request. A plug-in that does not answer it
// gets the peak-over count from the output (a sample beyond 0 dBFS) and no over-enhanced count.
#pragma once

namespace tavl {

struct LampCounts {
  long long blocks = 0;
  long long peakOver = 0;
  bool overEnhancedKnown = false;
  long long overEnhanced = 0;
};

class LampMeter {
 public:
  // `flags` holds the plug-in's over-enhanced and peak-over flags of the block, or is null.
  void block(const float* const* outputs, int channels, int frames, const float* flags);
  LampCounts counts() const { return lampCounts; }
  bool lastBlockOver() const { return lastOver; }
  bool lastBlockOverEnhanced() const { return lastOverEnhanced; }

 private:
  LampCounts lampCounts;
  bool lastOver = false;
  bool lastOverEnhanced = false;
};

}  // namespace tavl
