// Pictures that tavl writes (the plot, editor snapshots): 32-bit pixels (0x00RRGGBB, top row
// first) saved as PNG through the toolkit's writer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavl {

struct Picture {
  Picture(int w, int h, uint32_t background = 0) : width(w), height(h), pixels((size_t)w * h, background) {}
  int width, height;
  std::vector<uint32_t> pixels;
};

// Written under a temporary name beside `path` and renamed when complete; throws CliError when
// the file cannot be written.
void writePicture(const Picture& picture, const std::string& path);

}  // namespace tavl
