// The toolkit's bitmap loader over the bitmaps embedded in the library.
#include "ResourceBitmaps.h"

#include "CBitmap.h"
#include "resources/resources.h"

namespace {

bool loadEmbedded(int id, std::vector<uint32_t>& pixels, int& width, int& height) {
  const ResourceBitmap* bitmap = findResourceBitmap(id);
  if (!bitmap) return false;
  width = bitmap->width;
  height = bitmap->height;
  pixels.resize((size_t)width * (size_t)height);
  const unsigned char* bgr = bitmap->bgr;
  for (size_t i = 0; i < pixels.size(); ++i, bgr += 3)
    pixels[i] = (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | (uint32_t)bgr[0];
  return true;
}

}  // namespace

void installResourceBitmaps() { setBitmapLoader(loadEmbedded); }
