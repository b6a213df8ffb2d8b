// Looks bitmaps up by id, decoding the embedded files once, on first use.
#include "resources/resources.h"

#include "resources/embedded_bitmaps.h"

namespace {

struct DecodedBitmap {
    ResourceBitmap bitmap;
    std::vector<uint8_t> pixels;
};

const std::vector<DecodedBitmap>& decodedBitmaps() {
    // A function-local static: built once, and safely even if two threads ask first together.
    static const std::vector<DecodedBitmap> all = [] {
        std::vector<DecodedBitmap> out;
        out.reserve(kNumEmbeddedBitmapFiles);
        for (size_t i = 0; i < kNumEmbeddedBitmapFiles; ++i) {
            const EmbeddedBitmapFile& file = kEmbeddedBitmapFiles[i];
            DecodedBitmap d{{file.id, 0, 0, nullptr}, {}};
            if (decodeBmp24(file.bytes, file.size, d.pixels, d.bitmap.width, d.bitmap.height))
                out.push_back(std::move(d));
        }
        // Point into the pixel buffers only once the vector no longer moves them.
        for (DecodedBitmap& d : out)
            d.bitmap.bgr = d.pixels.data();
        return out;
    }();
    return all;
}

}  // namespace

const ResourceBitmap* findResourceBitmap(int id) {
    for (const DecodedBitmap& d : decodedBitmaps())
        if (d.bitmap.id == id)
            return &d.bitmap;
    return nullptr;
}
