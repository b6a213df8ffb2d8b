// The embedded editor bitmaps: their sizes, the white key of the handles, and that the
// two-state pictures and the text areas fit the background where the editor places them.
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/EditorLayout.h"
#include "core/Parameters.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool white() const { return r == 255 && g == 255 && b == 255; }
    int luma() const { return (299 * r + 587 * g + 114 * b) / 1000; }
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb pixel(const ResourceBitmap& bm, int x, int y) {
    const unsigned char* p = bm.bgr + (size_t(y) * bm.width + x) * 3;
    return {p[2], p[1], p[0]};
}

const ResourceBitmap& bitmap(int id) {
    const ResourceBitmap* bm = findResourceBitmap(id);
    if (bm == nullptr)
        throw std::runtime_error("bitmap " + std::to_string(id) + " is missing");
    return *bm;
}

TEST(ResourceBitmaps, EveryEditorBitmapIsThereWithItsSize) {
    const struct { int id, w, h; } cases[] = {
        {128, 622, 272}, {129, 5, 5},   {130, 25, 15},  {131, 48, 44}, {132, 48, 44},
        {133, 48, 44},   {134, 48, 44}, {135, 48, 44},  {136, 48, 44}, {137, 16, 32},
        {138, 16, 32},   {139, 22, 32}, {199, 312, 110},
    };
    for (const auto& c : cases) {
        const ResourceBitmap* bm = findResourceBitmap(c.id);
        ASSERT_NE(bm, nullptr) << c.id;
        EXPECT_EQ(bm->id, c.id);
        EXPECT_EQ(bm->width, c.w) << c.id;
        EXPECT_EQ(bm->height, c.h) << c.id;
        EXPECT_NE(bm->bgr, nullptr) << c.id;
    }
    for (int id : {0, -1, 127, 140, 198, 200, 1128})
        EXPECT_EQ(findResourceBitmap(id), nullptr) << id;
}

// Both handles are drawn with pure white left unpainted: white corners round them off, and
// nowhere inside may white punch a hole.
TEST(ResourceBitmaps, HandlesAreWhiteOnlyAtTheirCorners) {
    for (int id : {129, 130}) {
        const ResourceBitmap& bm = bitmap(id);
        const int right = bm.width - 1, bottom = bm.height - 1;
        for (auto [x, y] : {std::array<int, 2>{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_TRUE(pixel(bm, x, y).white()) << id << " corner " << x << "," << y;
        for (int y = 1; y < bottom; ++y)
            for (int x = 1; x < right; ++x)
                EXPECT_FALSE(pixel(bm, x, y).white()) << id << " at " << x << "," << y;
    }
    const ResourceBitmap& dot = bitmap(129);
    for (int i = 1; i < 4; ++i)
        for (auto [x, y] : {std::array<int, 2>{i, 0}, {i, 4}, {0, i}, {4, i}})
            EXPECT_FALSE(pixel(dot, x, y).white()) << "knob dot edge " << x << "," << y;
}

// Buttons and lamps are drawn opaque, so each picture must carry the background at its place.
TEST(ResourceBitmaps, TwoStatePicturesMatchTheBackgroundAtTheirPlace) {
    // Every button and lamp of the editor's layout, at the place the editor puts it.
    struct Case { int id, x, y; bool lamp; };
    std::vector<Case> cases;
    for (const ViewPlacement& row : kEditorLayout)
        if ((row.kind == ViewKind::Control && kParameterTable[row.tag].control == ControlKind::Button) ||
            row.kind == ViewKind::Lamp)
            cases.push_back({row.bitmap, row.rect.left, row.rect.top, row.kind == ViewKind::Lamp});
    ASSERT_EQ(cases.size(), 9u);
    const ResourceBitmap& bg = bitmap(128);
    for (const auto& c : cases) {
        const ResourceBitmap& bm = bitmap(c.id);
        const int w = bm.width, h = bm.height / 2;
        bool statesDiffer = false;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                statesDiffer |= !(pixel(bm, x, y) == pixel(bm, x, y + h));
        EXPECT_TRUE(statesDiffer) << c.id;
        if (c.lamp) {  // the background carries the unlit lamp itself
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(pixel(bm, x, y), pixel(bg, c.x + x, c.y + y)) << c.id << " at " << x << "," << y;
            continue;
        }
        for (int half : {0, h})
            for (auto [x, y] : {std::array<int, 2>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
                EXPECT_EQ(pixel(bm, x, y + half), pixel(bg, c.x + x, c.y + y))
                    << c.id << " corner " << x << "," << y << " of picture " << (half ? 1 : 0);
    }
}

int darkestLuma(const ResourceBitmap& bm, int left, int top, int right, int bottom) {
    int darkest = 255;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            darkest = std::min(darkest, pixel(bm, x, y).luma());
    return darkest;
}

// Black 9-pixel texts are drawn straight onto these pieces of background, centred vertically;
// the outer two rows may touch the control next to them.
TEST(ResourceBitmaps, TextAreasStayLightForBlackLettering) {
    const std::array<int, 4> textViews[] = {
        {16, 28, 66, 42},    {16, 210, 66, 224},  {208, 28, 258, 42},  {208, 210, 258, 224},
        {362, 28, 412, 42},  {362, 210, 412, 224}, {458, 28, 508, 42},  {458, 210, 508, 224},
        {275, 104, 345, 120}, {526, 104, 596, 120}, {66, 28, 116, 42},   {66, 76, 116, 90},
        {66, 94, 116, 108},  {66, 142, 116, 156}, {66, 159, 116, 173}, {66, 207, 116, 221},
        {162, 28, 212, 42},  {162, 76, 212, 90},  {162, 94, 212, 108}, {162, 142, 212, 156},
        {162, 159, 212, 173}, {162, 207, 212, 221}, {286, 28, 336, 42},  {286, 76, 336, 90},
        {286, 159, 336, 173}, {286, 207, 336, 221}, {411, 28, 461, 42},  {411, 76, 461, 90},
        {411, 94, 461, 108}, {411, 142, 461, 156}, {411, 159, 461, 173}, {411, 207, 461, 221},
        {536, 159, 586, 173}, {536, 207, 586, 221},
    };
    const ResourceBitmap& bg = bitmap(128);
    for (const auto& r : textViews)
        EXPECT_GE(darkestLuma(bg, r[0], r[1] + 2, r[2], r[3] - 2), 200) << r[0] << "," << r[1];

    const ResourceBitmap& about = bitmap(199);
    for (int top : {16, 34, 52, 78})
        EXPECT_GE(darkestLuma(about, 2, top, about.width - 2, top + 15), 200) << "about line at " << top;
}

// The about view's click rectangle is where users look for the logo.
TEST(ResourceBitmaps, LogoLettersLieUnderTheAboutClickArea) {
    const ResourceBitmap& bg = bitmap(128);
    int lit = 0;
    for (int y = 257; y < 268; ++y)
        for (int x = 242; x < 378; ++x)
            lit += pixel(bg, x, y).luma() > 150;
    EXPECT_GT(lit, 60);
}

}  // namespace
