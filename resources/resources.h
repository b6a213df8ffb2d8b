// The editor's bitmaps by resource id, decoded from the BMP files embedded at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels top row first, three bytes per pixel in the order B, G, R, rows not padded.
struct ResourceBitmap {
    int id;
    int width;
    int height;
    const unsigned char* bgr;
};

// Null for an id the library does not hold. The first call decodes every bitmap; the pointers
// stay valid for the life of the program, and concurrent first calls are safe.
const ResourceBitmap* findResourceBitmap(int id);

// Reads an uncompressed 24-bit BMP (bottom-up or top-down) into top-row-first B,G,R pixels.
// False, leaving the outputs alone, for anything else or for a file cut short.
bool decodeBmp24(const unsigned char* data, size_t size, std::vector<uint8_t>& bgr, int& width, int& height);
