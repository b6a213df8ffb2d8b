// The one place that compiles the PNG encoder.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include "toolkit/PngWriter.h"

#include <stb/stb_image_write.h>

#include <vector>

// Repacks each pixel into three bytes, red first, and drops the top byte: 0x00C0BCB4 becomes C0,
// BC, B4.
bool writePng(const char* path, const uint32_t* pixels, int width, int height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  // The cast comes first so that the product is worked out in size_t, not int.
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    rgb[i * 3] = (pixels[i] >> 16) & 0xFF;
    rgb[i * 3 + 1] = (pixels[i] >> 8) & 0xFF;
    rgb[i * 3 + 2] = pixels[i] & 0xFF;
  }
  return stbi_write_png(path, width, height, 3, rgb.data(), width * 3) != 0;
}
