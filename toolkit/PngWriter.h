// Saves a pixel buffer (0x00RRGGBB, top row first) as an RGB PNG file: snapshots of the
// headless frame for tests, documentation and bug reports.
#pragma once
#include <cstdint>

bool writePng(const char* path, const uint32_t* pixels, int width, int height);
