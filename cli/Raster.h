// A tiny RGB raster for charts: filled rectangles, anti-aliased polylines, text, and PNG output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tavl {

struct Rgb {
  uint8_t r, g, b;
};

enum class Align { Left, Center, Right };

class Raster {
 public:
  Raster(int width, int height, Rgb background);
  int width() const { return w; }
  int height() const { return h; }

  void blend(int x, int y, Rgb color, float alpha);
  void fillRect(int x0, int y0, int x1, int y1, Rgb color, float alpha = 1.0f);  // x1, y1 exclusive
  void hline(int x0, int x1, int y, Rgb color, int dash = 0);
  void vline(int x, int y0, int y1, Rgb color, int dash = 0);
  // A line through the points, `thickness` pixels wide, clipped to the given box.
  void polyline(const std::vector<float>& xs, const std::vector<float>& ys, Rgb color, float thickness, int clipX0,
                int clipY0, int clipX1, int clipY1);

  // Text with its top at y, `size` pixels high. Uses a TrueType font when one loads, else a
  // built-in pixel font.
  void text(int x, int y, const std::string& s, float size, Rgb color, Align align = Align::Left);
  int textWidth(const std::string& s, float size);

  // Throws CliError when the file cannot be written.
  void writePng(const std::string& path) const;

 private:
  int w, h;
  std::vector<uint8_t> pixels;
};

}  // namespace tavl
