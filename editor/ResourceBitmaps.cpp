// The toolkit's bitmap loader: on Windows the BITMAP resources of the plug-in's own module, elsewhere
// the bitmaps embedded in the library. Both give the same pixels for the same BMP file.
#include "editor/ResourceBitmaps.h"

#include "toolkit/CBitmap.h"
#include "resources/resources.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

#include "resources/ModuleHandle.h"
#endif

namespace {

void toRgb(const unsigned char* bgr, size_t count, std::vector<uint32_t>& pixels) {
  pixels.resize(count);
  for (size_t i = 0; i < count; ++i, bgr += 3)
    pixels[i] = (uint32_t)bgr[2] << 16 | (uint32_t)bgr[1] << 8 | (uint32_t)bgr[0];
}

#if defined(_WIN32)

// A BITMAP resource is a BMP file without its 14-byte file header. Putting the header back lets
// the one BMP reader we trust check and decode it, rows bottom-up or top-down alike, instead of
// handing the picture to GDI, which would convert it to the screen's format.
bool loadFromModule(int id, std::vector<uint32_t>& pixels, int& width, int& height) {
  HMODULE module = static_cast<HMODULE>(pluginModuleHandle());
  if (!module || id <= 0 || id > 0xffff) return false;
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  if (!info) return false;
  const DWORD size = SizeofResource(module, info);
  HGLOBAL handle = LoadResource(module, info);
  const auto* dib = handle ? static_cast<const unsigned char*>(LockResource(handle)) : nullptr;
  constexpr size_t kFileHeader = 14, kInfoHeader = 40;
  if (!dib || size < kInfoHeader) return false;

  const auto u32 = [dib](size_t at) {
    return uint32_t(dib[at]) | uint32_t(dib[at + 1]) << 8 | uint32_t(dib[at + 2]) << 16 | uint32_t(dib[at + 3]) << 24;
  };
  const uint32_t infoSize = u32(0);
  const uint32_t colours = u32(32);  // biClrUsed: a 24-bit DIB may still carry a colour table
  if (infoSize < kInfoHeader || infoSize > size || colours > (size - infoSize) / 4) return false;
  const uint32_t pixelOffset = uint32_t(kFileHeader) + infoSize + colours * 4;

  std::vector<unsigned char> file(kFileHeader + size);
  const uint32_t fileSize = uint32_t(file.size());
  const auto put32 = [&file](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = (unsigned char)(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, fileSize);
  put32(10, pixelOffset);  // bytes 6 to 9 are reserved and stay 0
  std::memcpy(file.data() + kFileHeader, dib, size);

  std::vector<uint8_t> bgr;
  if (!decodeBmp24(file.data(), file.size(), bgr, width, height)) return false;
  toRgb(bgr.data(), size_t(width) * size_t(height), pixels);
  return true;
}

#else

bool loadEmbedded(int id, std::vector<uint32_t>& pixels, int& width, int& height) {
  const ResourceBitmap* bitmap = findResourceBitmap(id);
  if (!bitmap) return false;
  width = bitmap->width;
  height = bitmap->height;
  toRgb(bitmap->bgr, size_t(width) * size_t(height), pixels);
  return true;
}

#endif

}  // namespace

#if defined(_WIN32)
void installResourceBitmaps() { setBitmapLoader(loadFromModule); }
#else
void installResourceBitmaps() { setBitmapLoader(loadEmbedded); }
#endif
