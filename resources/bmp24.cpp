// A reader for exactly the BMP files the artwork generator writes, and for nothing it cannot check.
#include "resources/resources.h"

#include <cstring>

namespace {

uint32_t u16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const unsigned char* p) { return u16(p) | u16(p + 2) << 16; }
int64_t i32(const unsigned char* p) { return int32_t(u32(p)); }

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; later versions only extend it
constexpr int64_t kMaxSide = 1 << 15;     // keeps every size computation far from overflow

}  // namespace

bool decodeBmp24(const unsigned char* data, size_t size, std::vector<uint8_t>& bgr, int& width, int& height) {
    if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || data[0] != 'B' || data[1] != 'M')
        return false;
    const unsigned char* info = data + kFileHeaderSize;
    const uint64_t pixelOffset = u32(data + 10);
    const uint32_t infoSize = u32(info);
    const int64_t w = i32(info + 4);
    const int64_t signedH = i32(info + 8);
    const bool topDown = signedH < 0;
    const int64_t h = topDown ? -signedH : signedH;
    if (infoSize < kInfoHeaderSize || u16(info + 12) != 1 || u16(info + 14) != 24 || u32(info + 16) != 0)
        return false;  // one plane, 24 bits, BI_RGB
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || pixelOffset < kFileHeaderSize + infoSize)
        return false;

    const uint64_t rowBytes = uint64_t(w) * 3;
    const uint64_t stride = (rowBytes + 3) & ~uint64_t(3);
    // The last row's padding may be missing in files from other writers; its pixels may not.
    if (pixelOffset + stride * uint64_t(h - 1) + rowBytes > size)
        return false;

    bgr.resize(size_t(rowBytes * uint64_t(h)));
    for (int64_t y = 0; y < h; ++y) {
        const int64_t fileRow = topDown ? y : h - 1 - y;
        std::memcpy(bgr.data() + y * rowBytes, data + pixelOffset + uint64_t(fileRow) * stride, rowBytes);
    }
    width = int(w);
    height = int(h);
    return true;
}
