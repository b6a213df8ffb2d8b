// Bitmaps loaded by resource id through a loader that the plug-in registers, drawn opaque or
// with a white key colour; shared between views by reference counting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/CGeometry.h"

class CDrawContext;

// Fills pixels (0x00RRGGBB, top row first, width * height of them) for a resource id; false
// when there is no such bitmap.
using BitmapLoader = bool (*)(int id, std::vector<uint32_t>& pixels, int& width, int& height);
void setBitmapLoader(BitmapLoader loader);

class CBitmap {
 public:
  // A failed load gives a 0 x 0 bitmap that draws nothing.
  explicit CBitmap(int resourceId);

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getResourceId() const { return resourceId; }
  const uint32_t* getPixels() const { return pixels.data(); }

  // Copies a rect-sized block, read from offset in the bitmap, to rect in the context.
  void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());
  // The same, but pure white pixels are left unpainted.
  void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint());

  // A new bitmap holds one reference; the last forget deletes it.
  void remember() { ++references; }
  void forget() {
    if (--references <= 0) delete this;
  }
  int getReferenceCount() const { return references; }

 protected:
  // Only forget may delete: other holders may still draw it.
  virtual ~CBitmap() = default;

 private:
  void copy(CDrawContext* context, const CRect& rect, const CPoint& offset, bool keyed);

  int resourceId;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  int references = 1;
};
