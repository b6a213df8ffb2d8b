// The BMP files as the build embedded them, byte for byte; resources.cpp decodes them.
#pragma once

#include <cstddef>

struct EmbeddedBitmapFile {
    int id;
    const unsigned char* bytes;
    size_t size;
};

extern const EmbeddedBitmapFile kEmbeddedBitmapFiles[];
extern const size_t kNumEmbeddedBitmapFiles;
