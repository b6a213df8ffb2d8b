// Bitmap loading and the two copy operations, clipped to the target buffer and to the bitmap,
// each of the bitmap's pixels drawn as a block of the target's scale.
#include "toolkit/CBitmap.h"

#include "toolkit/CDrawContext.h"

namespace {
BitmapLoader registeredLoader = nullptr;
constexpr uint32_t kKeyColour = 0xFFFFFF;
}  // namespace

void setBitmapLoader(BitmapLoader loader) { registeredLoader = loader; }

CBitmap::CBitmap(int id) : resourceId(id) {
  int w = 0, h = 0;
  std::vector<uint32_t> loaded;
  if (registeredLoader && registeredLoader(id, loaded, w, h) && w > 0 && h > 0 &&
      loaded.size() >= size_t(w) * size_t(h)) {
    width = w;
    height = h;
    pixels = std::move(loaded);
  }
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  copy(context, rect, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
  copy(context, rect, offset, true);
}

void CBitmap::copy(CDrawContext* context, const CRect& rect, const CPoint& offset, bool keyed) {
  if (!context || pixels.empty()) return;
  // Where the whole bitmap would land if rect's top left showed offset, in view units; then
  // both in the target's pixels, where each of the bitmap's pixels covers scale x scale.
  const CRect source(rect.left - offset.x, rect.top - offset.y, rect.left - offset.x + width,
                     rect.top - offset.y + height);
  const int scale = context->getScale();
  const CRect sourcePixels = context->toPixels(source);
  const CRect target = context->toPixels(rect)
                           .intersection(sourcePixels)
                           .intersection(CRect(0, 0, context->getWidth(), context->getHeight()));
  if (target.isEmpty()) return;
  uint32_t* out = context->getPixels();
  const int stride = context->getWidth();
  for (int y = target.top; y < target.bottom; ++y) {
    const uint32_t* from = &pixels[size_t((y - sourcePixels.top) / scale) * width];
    uint32_t* to = out + size_t(y) * stride;
    for (int x = target.left; x < target.right; ++x) {
      const uint32_t p = from[(x - sourcePixels.left) / scale] & 0xFFFFFF;
      if (!keyed || p != kKeyColour) to[x] = p;
    }
  }
  context->markDirty(target);
}
