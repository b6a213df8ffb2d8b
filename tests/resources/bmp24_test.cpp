// The BMP reader on small hand-made files: row order, padding, and what it must refuse.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds one tiny 24-bit BMP in memory and has decodeBmp24 read it whole, trimmed or with one
// thing spoiled. Both row orders and the trimmed file must decode to the same kExpected bytes, so
// a change to the pixel formula in threeByTwo needs the same change there. The spoiling cases
// overwrite header fields at the offsets threeByTwo fills, through the same little-endian helpers.
void put16(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    put16(f, at, v & 0xffff);
    put16(f, at + 2, v >> 16);
}

// 3 x 2 pixels, so each 9-byte row carries 3 bytes of padding. Pixel (x, y) of the picture,
// top row y = 0, has the bytes B = 10 * y + x, G = 100 + B, R = 200 + B.
std::vector<uint8_t> threeByTwo(bool topDown) {
    const int w = 3, h = 2, stride = 12;
    std::vector<uint8_t> f(54 + stride * h, 0xEE);  // padding left as junk on purpose
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, uint32_t(f.size()));
    put32(f, 6, 0);
    put32(f, 10, 54);
    put32(f, 14, 40);
    put32(f, 18, w);
    // A negative height marks rows stored top first; -2 goes in as 0xFFFFFFFE.
    put32(f, 22, uint32_t(topDown ? -h : h));
    put16(f, 26, 1);
    put16(f, 28, 24);
    put32(f, 30, 0);
    put32(f, 34, stride * h);
    // The buffer starts as 0xEE throughout, so the rest of the header has to be cleared by hand.
    for (int i = 38; i < 54; ++i)
        f[i] = 0;
    for (int y = 0; y < h; ++y) {
        // Bottom-up, picture row 0 is file row 1 and starts at byte 54 + 12 = 66.
        const int fileRow = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const uint8_t b = uint8_t(10 * y + x);
            uint8_t* p = &f[54 + fileRow * stride + x * 3];
            p[0] = b;
            p[1] = uint8_t(100 + b);
            p[2] = uint8_t(200 + b);
        }
    }
    return f;
}

const std::vector<uint8_t> kExpected = {0,  100, 200, 1,  101, 201, 2,  102, 202,
                                        10, 110, 210, 11, 111, 211, 12, 112, 212};

TEST(DecodeBmp24, GivesRowsTopFirstWithoutPaddingInEitherFileOrder) {
    for (bool topDown : {false, true}) {
        const std::vector<uint8_t> file = threeByTwo(topDown);
        std::vector<uint8_t> bgr;
        int w = 0, h = 0;
        ASSERT_TRUE(decodeBmp24(file.data(), file.size(), bgr, w, h)) << "topDown " << topDown;
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(bgr, kExpected) << "topDown " << topDown;
    }
}

TEST(DecodeBmp24, AcceptsALastRowWithoutItsPadding) {
    std::vector<uint8_t> file = threeByTwo(false);
    // 78 bytes become 75, exactly where the last row's pixels end: 54 + 12 + 9.
    file.resize(file.size() - 3);
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    ASSERT_TRUE(decodeBmp24(file.data(), file.size(), bgr, w, h));
    EXPECT_EQ(bgr, kExpected);
}

TEST(DecodeBmp24, RefusesFilesItCannotReadAndLeavesOutputsAlone) {
    // Each case spoils a fresh valid file in one way, so a refusal points to that one check. The
    // limits are tight: a pixel offset of 60 needs 60 + 12 + 9 = 81 bytes of the 78 there, and
    // cutting 4 bytes leaves 74 where 75 are needed. Height 0x80000000 is the one negative 32-bit
    // value with no positive counterpart.
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"not BM", [](auto& f) { f[1] = 'A'; }},
        {"core header", [](auto& f) { put32(f, 14, 12); }},
        {"zero width", [](auto& f) { put32(f, 18, 0); }},
        {"negative width", [](auto& f) { put32(f, 18, uint32_t(-3)); }},
        {"zero height", [](auto& f) { put32(f, 22, 0); }},
        {"huge height", [](auto& f) { put32(f, 22, 0x80000000u); }},
        {"two planes", [](auto& f) { put16(f, 26, 2); }},
        {"32 bits", [](auto& f) { put16(f, 28, 32); }},
        {"8 bits", [](auto& f) { put16(f, 28, 8); }},
        {"run-length coded", [](auto& f) { put32(f, 30, 1); }},
        {"pixels inside the header", [](auto& f) { put32(f, 10, 40); }},
        {"pixels past the end", [](auto& f) { put32(f, 10, 60); }},
        {"last pixel cut off", [](auto& f) { f.resize(f.size() - 4); }},
        {"header cut off", [](auto& f) { f.resize(50); }},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = threeByTwo(false);
        c.spoil(file);
        // Start values that neither clearing nor a partial decode would leave behind, so any write
        // to the outputs shows.
        std::vector<uint8_t> bgr = {7};
        int w = -5, h = -6;
        EXPECT_FALSE(decodeBmp24(file.data(), file.size(), bgr, w, h)) << c.what;
        EXPECT_EQ(bgr, std::vector<uint8_t>{7}) << c.what;
        EXPECT_EQ(w, -5) << c.what;
        EXPECT_EQ(h, -6) << c.what;
    }
    std::vector<uint8_t> bgr;
    int w = 0, h = 0;
    // The claimed size exceeds the 54 header bytes, so a length check alone cannot explain the
    // refusal.
    EXPECT_FALSE(decodeBmp24(nullptr, 100, bgr, w, h));
}

}  // namespace
