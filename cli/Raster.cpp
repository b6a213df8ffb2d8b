// Raster drawing and PNG output.
#include "Raster.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Cli.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#include <stb/stb_easy_font.h>

namespace tavl {

namespace {

// Draws shapes and text into an RGB pixel buffer and saves it as a PNG. Lines, rectangles and
// glyphs all end in blend, which ignores pixels outside the image and mixes colours by coverage,
// so callers may pass coordinates beyond the edges. Text uses one font shared by the whole
// process, taken from the first of these files that loads, or a pixel font when none does. text
// and textWidth make the same choice, so alignment fits what is drawn.
const char* kFontFiles[] = {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

// stb_truetype keeps a pointer into the font bytes, so data must stay alive and unchanged for as
// long as info is used.
struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
};

Font& font() {
  // The search runs once, on first use. A failed search is remembered as well, so ok stays false
  // and the files are not tried again.
  static std::unique_ptr<Font> loaded = [] {
    auto f = std::make_unique<Font>();
    for (const char* path : kFontFiles) {
      FILE* file = std::fopen(path, "rb");
      if (!file) continue;
      std::fseek(file, 0, SEEK_END);
      const long size = std::ftell(file);
      std::fseek(file, 0, SEEK_SET);
      // ftell gives -1 on failure; the buffer is then empty, read is false and the next path is
      // tried.
      f->data.resize(size > 0 ? (size_t)size : 0);
      const bool read = size > 0 && std::fread(f->data.data(), 1, f->data.size(), file) == f->data.size();
      std::fclose(file);
      if (read && stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0))) {
        f->ok = true;
        break;
      }
    }
    return f;
  }();
  return *loaded;
}

// The pixel font draws 7-pixel capitals in a 12-pixel line; whole-number scales keep it crisp.
int pixelScale(float size) { return std::max(1, (int)std::lround(size / 11.0f)); }

}  // namespace

// Rows are stored top to bottom without padding, three bytes a pixel. The cast makes the product
// size_t before it can overflow int.
Raster::Raster(int width, int height, Rgb background) : w(width), h(height), pixels((size_t)width * height * 3) {
  for (size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = background.r;
    pixels[i + 1] = background.g;
    pixels[i + 2] = background.b;
  }
}

void Raster::blend(int x, int y, Rgb c, float alpha) {
  if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
  alpha = std::min(alpha, 1.0f);
  uint8_t* p = &pixels[((size_t)y * w + x) * 3];
  // Moves each channel towards the colour by alpha: from 200 towards 100 at 0.25 gives 175.
  p[0] = (uint8_t)std::lround(p[0] + (c.r - p[0]) * alpha);
  p[1] = (uint8_t)std::lround(p[1] + (c.g - p[1]) * alpha);
  p[2] = (uint8_t)std::lround(p[2] + (c.b - p[2]) * alpha);
}

void Raster::fillRect(int x0, int y0, int x1, int y1, Rgb color, float alpha) {
  // Cutting the ranges to the image first saves looping over pixels that blend would reject.
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) blend(x, y, color, alpha);
}

void Raster::hline(int x0, int x1, int y, Rgb color, int dash) {
  // Unlike fillRect's x1, this x1 is drawn. With dash 3, pixels 0 to 2 are drawn, 3 to 5 left out
  // and 6 to 8 drawn, counted from x0; dash 0 is a solid line.
  for (int x = x0; x <= x1; ++x)
    if (!dash || ((x - x0) / dash) % 2 == 0) blend(x, y, color, 1.0f);
}

void Raster::vline(int x, int y0, int y1, Rgb color, int dash) {
  for (int y = y0; y <= y1; ++y)
    if (!dash || ((y - y0) / dash) % 2 == 0) blend(x, y, color, 1.0f);
}

void Raster::polyline(const std::vector<float>& xs, const std::vector<float>& ys, Rgb color, float thickness,
                      int clipX0, int clipY0, int clipX1, int clipY1) {
  // Coverage is gathered as the maximum over all segments, so joints are not drawn twice.
  const int bw = clipX1 - clipX0, bh = clipY1 - clipY0;
  // ys must hold at least as many points as xs, since only the length of xs is checked.
  if (bw <= 0 || bh <= 0 || xs.size() < 2) return;
  std::vector<float> cover((size_t)bw * bh, 0.0f);
  const float half = thickness * 0.5f;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const float ax = xs[i], ay = ys[i], bx = xs[i + 1], by = ys[i + 1];
    // A point that is not finite drops the segments on both its sides, which leaves a gap in the
    // line.
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
    // The margin covers the soft edge, which reaches half a pixel beyond the half thickness.
    const int minX = std::max(clipX0, (int)std::floor(std::min(ax, bx) - half - 1));
    const int maxX = std::min(clipX1 - 1, (int)std::ceil(std::max(ax, bx) + half + 1));
    const int minY = std::max(clipY0, (int)std::floor(std::min(ay, by) - half - 1));
    const int maxY = std::min(clipY1 - 1, (int)std::ceil(std::max(ay, by) + half + 1));
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    for (int y = minY; y <= maxY; ++y)
      for (int x = minX; x <= maxX; ++x) {
        const float px = x + 0.5f - ax, py = y + 0.5f - ay;
        // t is the nearest position along the segment, held to its ends, which rounds the caps. A
        // segment of zero length takes t = 0 and becomes a dot instead of dividing by zero.
        const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
        const float ex = px - t * dx, ey = py - t * dy;
        // Coverage falls from 1 to 0 over one pixel around the edge. At thickness 2, a pixel
        // centre 0.5 away gets 1, one at 1.0 gets 0.5 and one at 1.5 gets 0.
        const float coverage = std::clamp(half + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
        float& c = cover[(size_t)(y - clipY0) * bw + (x - clipX0)];
        c = std::max(c, coverage);
      }
  }
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) blend(clipX0 + x, clipY0 + y, color, cover[(size_t)y * bw + x]);
}

int Raster::textWidth(const std::string& s, float size) {
  Font& f = font();
  if (!f.ok) return stb_easy_font_width(const_cast<char*>(s.c_str())) * pixelScale(size);
  const float scale = stbtt_ScaleForPixelHeight(&f.info, size);
  float width = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    int advance = 0, bearing = 0;
    // Each byte counts as one code point; the unsigned cast keeps bytes from 0x80 up from turning
    // negative.
    stbtt_GetCodepointHMetrics(&f.info, (unsigned char)s[i], &advance, &bearing);
    width += advance * scale;
    if (i + 1 < s.size()) width += scale * stbtt_GetCodepointKernAdvance(&f.info, (unsigned char)s[i], (unsigned char)s[i + 1]);
  }
  // Rounded up once at the end, so fractions do not add up glyph by glyph.
  return (int)std::ceil(width);
}

void Raster::text(int x, int y, const std::string& s, float size, Rgb color, Align align) {
  const int width = textWidth(s, size);
  if (align == Align::Center) x -= width / 2;
  if (align == Align::Right) x -= width;
  Font& f = font();
  if (!f.ok) {
    // stb_easy_font gives quads of 4 vertices (x, y, z, colour) per lit stroke.
    static char buffer[64000];
    // A quad takes 64 bytes, so the buffer holds 1000 of them and text beyond that is not drawn.
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buffer, sizeof buffer);
    const int k = pixelScale(size);
    const float* v = reinterpret_cast<const float*>(buffer);
    // A quad is 16 floats; v[0], v[1] and v[8], v[9] are the x and y of two opposite corners.
    for (int q = 0; q < quads; ++q, v += 16)
      fillRect(x + (int)v[0] * k, y + (int)v[1] * k, x + (int)v[8] * k, y + (int)v[9] * k, color);
    return;
  }
  const float scale = stbtt_ScaleForPixelHeight(&f.info, size);
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&f.info, &ascent, &descent, &gap);
  const float baseline = y + ascent * scale;
  float pen = (float)x;
  for (size_t i = 0; i < s.size(); ++i) {
    const int cp = (unsigned char)s[i];
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, cp, &advance, &bearing);
    // The fraction of the pen position goes into the glyph's rasterising and the whole part into
    // its placement: at 10.3 the glyph is shifted by 0.3 and placed from column 10. This keeps
    // spacing even at small sizes.
    const float shift = pen - std::floor(pen);
    int gw = 0, gh = 0, ox = 0, oy = 0;
    unsigned char* glyph = stbtt_GetCodepointBitmapSubpixel(&f.info, scale, scale, shift, 0, cp, &gw, &gh, &ox, &oy);
    const int left = (int)std::floor(pen) + ox, top = (int)std::lround(baseline) + oy;
    for (int gy = 0; gy < gh; ++gy)
      for (int gx = 0; gx < gw; ++gx) blend(left + gx, top + gy, color, glyph[gy * gw + gx] / 255.0f);
    stbtt_FreeBitmap(glyph, nullptr);
    pen += advance * scale;
    if (i + 1 < s.size()) pen += scale * stbtt_GetCodepointKernAdvance(&f.info, cp, (unsigned char)s[i + 1]);
  }
}

void Raster::writePng(const std::string& path) const {
  // Written beside the target and renamed when complete, like the sound files.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // The temporary file lies in the target's folder so that rename stays within one file system:
  // "out/a.png" gives "out/.a.png.tavl-XXXXXX", where mkstemp replaces the X's.
  const std::string pattern = folder + "." + path.substr(folder.size()) + ".tavl-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  if (fd < 0) throw CliError("cannot write picture " + path + ": " + std::strerror(errno));
  // umask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // private to its owner; with a mask of 022 the picture gets the usual 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "wb");
  // The callback cannot report failure to stb, so a failed fwrite shows only in the stream's error
  // flag, which is tested below.
  auto sink = [](void* context, void* data, int size) { std::fwrite(data, 1, (size_t)size, (FILE*)context); };
  const bool written = file && stbi_write_png_to_func(sink, file, w, h, 3, pixels.data(), w * 3);
  const bool flushed = file && !std::ferror(file) && std::fclose(file) == 0;
  if (!file) close(fd);
  if (!written || !flushed || std::rename(name.data(), path.c_str()) != 0) {
    // The reason is taken before unlink, which may change errno.
    const std::string why = std::strerror(errno);
    unlink(name.data());
    throw CliError("cannot write picture " + path + ": " + why);
  }
}

}  // namespace tavl
