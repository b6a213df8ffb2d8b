// Draws the toolkit's fonts into a sample sheet for looking at: every font id on one row, then
// the editor's label and readout look on its grey, and the small fonts again enlarged 4x.
//   font_sheet [OUTDIR]   writes OUTDIR/toolkit-fonts.png and OUTDIR/toolkit-fonts-4x.png
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/CDrawContext.h"
#include "toolkit/Font.h"
#include "toolkit/PngWriter.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: font_sheet [OUTDIR]\n");
    return 2;
  }
  const std::string folder = argc == 2 ? argv[1] : ".";
  const char* sample = "attenuation -6.0dB 2739Hz 84% 6.00dB/oct";
  const int w = 420, rowHeight = 24, rows = toolkit::kNumFonts + 2;
  std::vector<uint32_t> pixels(size_t(w) * rowHeight * rows, 0xFFFFFF);
  CDrawContext context(pixels.data(), w, rowHeight * rows);
  char title[64];
  for (int id = 0; id < rows; ++id) {
    // The two last rows: the label and readout look of the editor, grey background.
    const int font = id < toolkit::kNumFonts ? id : toolkit::kNormalFontVerySmall;
    const CRect row(0, id * rowHeight, w, (id + 1) * rowHeight);
    if (id >= toolkit::kNumFonts) {
      context.setFillColor({192, 188, 180});
      context.fillRect(row);
    }
    std::snprintf(title, sizeof title, "%d %s %d", font, toolkit::getFontName(font), toolkit::getFontOwnSize(font));
    context.setFont(toolkit::kNormalFontVerySmall);
    context.drawString(title, CRect(2, row.top, 90, row.bottom), false, kLeftText);
    context.setFont(font);
    context.drawString(id == rows - 1 ? "threshold speed min.freq filt.slope over enhanced" : sample,
                       CRect(92, row.top, w, row.bottom), false, kLeftText);
  }
  const std::string sheet = folder + "/toolkit-fonts.png", enlarged = folder + "/toolkit-fonts-4x.png";
  if (!writePng(sheet.c_str(), pixels.data(), w, context.getHeight())) {
    std::fprintf(stderr, "font_sheet: cannot write %s\n", sheet.c_str());
    return 1;
  }
  // Enlarged: the small fonts' rows, wide enough for the sample.
  const int scale = 4, cropTop = 4 * rowHeight, cropW = 300, cropH = context.getHeight() - cropTop;
  std::vector<uint32_t> big(size_t(cropW) * scale * cropH * scale);
  for (int y = 0; y < cropH * scale; ++y)
    for (int x = 0; x < cropW * scale; ++x)
      big[size_t(y) * cropW * scale + x] = pixels[size_t(cropTop + y / scale) * w + x / scale];
  if (!writePng(enlarged.c_str(), big.data(), cropW * scale, cropH * scale)) {
    std::fprintf(stderr, "font_sheet: cannot write %s\n", enlarged.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", sheet.c_str(), enlarged.c_str());
  return 0;
}
