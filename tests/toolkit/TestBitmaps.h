// Tiny bitmaps for the toolkit's tests, served by id through the bitmap loader.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/CBitmap.h"

namespace testbitmaps {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

enum Id {
  kRamp = 1,        // 4 x 3, every pixel different: 0x10 + x * 0x010000 + y * 0x000100
  kKeyed = 2,       // 3 x 2: white red white / green white blue
  kKnobHandle = 3,  // 5 x 5 red dot, white corners
  kSliderHandle = 4,  // 25 x 15 blue, white left column
  kBackground = 5,  // 622 x 272 grey ramp
  kButton = 6,      // 4 x 4: red above, green below
  kPanel = 7,       // 20 x 10 blue
};

inline uint32_t rampPixel(int x, int y) { return 0x10u + uint32_t(x) * 0x010000u + uint32_t(y) * 0x000100u; }
inline uint32_t backgroundPixel(int x, int y) { return 0x202020u + uint32_t((x + y) & 0x3F); }

inline bool load(int id, std::vector<uint32_t>& pixels, int& width, int& height) {
  auto fill = [&](int w, int h, auto colourAt) {
    width = w;
    height = h;
    pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = colourAt(x, y);
    return true;
  };
  switch (id) {
    case kRamp: return fill(4, 3, rampPixel);
    case kKeyed: {
      const uint32_t p[6] = {kWhite, kRed, kWhite, kGreen, kWhite, kBlue};
      return fill(3, 2, [&](int x, int y) { return p[y * 3 + x]; });
    }
    case kKnobHandle:
      return fill(5, 5, [](int x, int y) { return (x == 0 || x == 4) && (y == 0 || y == 4) ? kWhite : kRed; });
    case kSliderHandle: return fill(25, 15, [](int x, int) { return x == 0 ? kWhite : kBlue; });
    case kBackground: return fill(622, 272, backgroundPixel);
    case kButton: return fill(4, 4, [](int, int y) { return y < 2 ? kRed : kGreen; });
    case kPanel: return fill(20, 10, [](int, int) { return kBlue; });
    default: return false;
  }
}

struct Registered {
  Registered() { setBitmapLoader(load); }
};

}  // namespace testbitmaps
