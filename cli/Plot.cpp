// Chart layout and drawing, through the toolkit's draw context and fonts.
#include "cli/Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "toolkit/CDrawContext.h"
#include "toolkit/Font.h"
#include "cli/Picture.h"

namespace tavl {

namespace {

// Draws one fixed-size chart picture from an Analysis: averaged input and output spectra above,
// peak levels over time below. drawPlot owns the pixels, wraps them in a draw context and a Chart,
// hands that Chart to drawSpectrum and then drawActivity, and saves the result last. Both reduce
// their data to one value per pixel column and use small lambdas to turn levels into y positions.
// Later painting covers earlier painting, so the order of calls matters: panel and border, grid,
// curves, then the legend.
const CColor kBackground{255, 255, 255}, kPanel{247, 248, 250}, kGrid{222, 226, 231}, kGridStrong{196, 201, 208};
const CColor kInk{40, 44, 52}, kMuted{105, 112, 122};
const CColor kInput{86, 124, 178}, kOutput{232, 118, 26}, kOver{206, 38, 38}, kEnhanced{40, 150, 140};

enum class Align { Left, Center, Right };

// The chart's few shapes on the draw context: boxes (x1, y1 exclusive), one-pixel lines with
// both ends included, optionally dashed, lettering in the toolkit's sans face with its top at
// y, and anti-aliased curves.
class Chart {
 public:
  explicit Chart(CDrawContext& context) : dc(context) {}

  void fillRect(int x0, int y0, int x1, int y1, CColor color, float alpha = 1.0f) {
    dc.setFillColor(color);
    dc.fillRect(CRect(x0, y0, x1, y1), (int)std::lround(alpha * 255.0f));
  }
  // Without a dash the step is the whole length, so the loop runs once. With dash 6, a line from
  // 10 to 30 becomes pixels 10..15 and 22..27; min() cuts a dash that would pass x1.
  void hline(int x0, int x1, int y, CColor color, int dash = 0) {
    for (int x = x0; x <= x1; x += dash ? 2 * dash : x1 - x0 + 1)
      fillRect(x, y, dash ? std::min(x + dash, x1 + 1) : x1 + 1, y + 1, color);
  }
  void vline(int x, int y0, int y1, CColor color) { fillRect(x, y0, x + 1, y1 + 1, color); }
  void text(int x, int y, const std::string& s, int size, CColor color, Align align = Align::Left) {
    dc.setFont(toolkit::kNormalFont, size);
    dc.setFontColor(color);
    // The font must be set before this: the width belongs to the current font and decides the
    // shift for centred and right-aligned text.
    const int width = dc.getStringWidth(s.c_str());
    if (align == Align::Center) x -= width / 2;
    if (align == Align::Right) x -= width;
    // Centred in a rectangle a margin larger than the text all round, the text lands exactly
    // at (x, y) and no ink that overhangs its advance is cut off.
    const int margin = size / 2 + 2;
    dc.drawString(s.c_str(), CRect(x - margin, y - margin, x + width + margin, y + size + margin), false, kCenterText);
  }
  void polyline(const std::vector<float>& xs, const std::vector<float>& ys, CColor color, float thickness, int clipX0,
                int clipY0, int clipX1, int clipY1) {
    dc.setFrameColor(color);
    dc.drawPolyline(xs.data(), ys.data(), (int)std::min(xs.size(), ys.size()), thickness,
                    CRect(clipX0, clipY0, clipX1, clipY1));
  }

 private:
  CDrawContext& dc;
};

struct Box {
  int x0, y0, x1, y1;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

std::string frequencyLabel(double f) {
  char text[16];
  if (f >= 1000)
    std::snprintf(text, sizeof text, "%gk", f / 1000);
  else
    std::snprintf(text, sizeof text, "%g", f);
  return text;
}

// The spectrum's level in dB at each pixel column of a log axis from low to high hertz.
std::vector<float> columnLevels(const std::vector<double>& power, int fftSize, int rate, double low, double high,
                                int columns) {
  // Width of one FFT bin. At 48000 Hz and 4096 points it is 11.72 Hz, so on a 1090-column axis
  // from 20 Hz the first column spans bins 1.701 to 1.712. No whole bin lies inside: ka is 2, kb
  // is 1, and the interpolating branch takes over.
  const double binHz = (double)rate / fftSize;
  std::vector<float> levels(columns);
  const double span = std::log(high / low);
  for (int x = 0; x < columns; ++x) {
    const double fa = low * std::exp(span * (x - 0.5) / columns), fb = low * std::exp(span * (x + 0.5) / columns);
    const size_t ka = (size_t)std::ceil(fa / binHz), kb = (size_t)std::floor(fb / binHz);
    double value = 0;
    if (kb >= ka && kb < power.size()) {
      // Averages power, before the logarithm, so the result is the level of the mean power and not
      // a mean of levels.
      for (size_t k = ka; k <= kb; ++k) value += power[k];
      value /= (double)(kb - ka + 1);
    } else {
      // Fewer bins than columns at the low end: interpolate between neighbouring bins.
      const double pos = low * std::exp(span * x / columns) / binHz;
      // The cap keeps k + 1 inside the array. In the example above pos is 1.707, which mixes 0.293
      // of bin 1 with 0.707 of bin 2.
      const size_t k = std::min((size_t)pos, power.size() - 2);
      const double t = pos - (double)k;
      value = power[k] * (1 - t) + power[k + 1] * t;
    }
    // Powers at or below 1e-20 are pinned to -200 dB, the level of that limit, which keeps zero
    // out of the logarithm.
    levels[x] = value > 1e-20 ? (float)(10.0 * std::log10(value)) : -200.0f;
  }
  return levels;
}

// The fill leaves out column x1 and row y1, which the border lines then cover. It paints over the
// whole box, so it has to run before grid and curves.
void frame(Chart& r, const Box& b) {
  r.fillRect(b.x0, b.y0, b.x1, b.y1, kPanel);
  r.hline(b.x0, b.x1, b.y0, kGridStrong);
  r.hline(b.x0, b.x1, b.y1, kGridStrong);
  r.vline(b.x0, b.y0, b.y1, kGridStrong);
  r.vline(b.x1, b.y0, b.y1, kGridStrong);
}

void legendEntry(Chart& r, int x, int y, CColor color, const std::string& label, bool area = false) {
  if (area)
    r.fillRect(x, y + 2, x + 22, y + 14, color, 0.35f);
  else
    r.fillRect(x, y + 6, x + 22, y + 9, color);
  r.text(x + 28, y, label, 14, kInk);
}

void drawSpectrum(Chart& r, const Box& b, const Analysis& a) {
  const double low = 20.0, high = a.sampleRate() / 2.0;
  const std::vector<float> in = columnLevels(a.inputPower(), a.fftSize(), a.sampleRate(), low, high, b.width());
  const std::vector<float> out = columnLevels(a.outputPower(), a.fftSize(), a.sampleRate(), low, high, b.width());
  // The floor ignores the lowest 2 % of columns, so a steep fall at the band edge does not
  // squash the rest of the chart.
  std::vector<float> all(in);
  all.insert(all.end(), out.begin(), out.end());
  std::sort(all.begin(), all.end());
  // With 1090 columns the list holds 2180 levels, both curves together, and the floor is the one
  // at index 43.
  const float peak = all.back(), floor = all[all.size() / 50];
  // Ten decibels of room above and below the curves, at most 100 dB in all.
  const float top = std::max(-40.0f, 10.0f * std::ceil(peak / 10.0f + 0.5f));
  // Rounding to tens puts the top at -10 for a peak of -23 dB and the bottom at -100 for a floor
  // of -87 dB. The clamp holds the span between 40 and 100 dB, so yOf never divides by zero.
  const float bottom = std::clamp(10.0f * std::floor(floor / 10.0f - 0.5f), top - 100.0f, top - 40.0f);
  auto yOf = [&](float db) { return b.y0 + (top - db) / (top - bottom) * b.height(); };
  // Uses the same limits and logarithm as columnLevels, so grid and curves share one axis: at a
  // rate of 48000, 1000 Hz lands 601 pixels right of x0.
  auto xOf = [&](double f) { return b.x0 + std::log(f / low) / std::log(high / low) * b.width(); };

  frame(r, b);
  // top and bottom are multiples of ten, so the loop reaches bottom exactly and labels both edges,
  // whose lines the frame has already drawn.
  for (float db = top; db >= bottom; db -= 10) {
    const int y = (int)std::lround(yOf(db));
    if (db < top && db > bottom) r.hline(b.x0 + 1, b.x1 - 1, y, kGrid);
    char label[16];
    std::snprintf(label, sizeof label, "%g", db);
    r.text(b.x0 - 8, y - 8, label, 14, kMuted, Align::Right);
  }
  // Starts at 10 so that 30, 40 and so on are reached. The test drops 20 as well, since it lies on
  // the frame, and its label is written separately below.
  for (double decade = 10; decade < high; decade *= 10)
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      if (f <= low || f >= high) continue;
      const int x = (int)std::lround(xOf(f));
      const bool major = m == 1 || m == 2 || m == 5;
      r.vline(x, b.y0 + 1, b.y1 - 1, major ? kGridStrong : kGrid);
      if (major) r.text(x, b.y1 + 6, frequencyLabel(f), 14, kMuted, Align::Center);
    }
  r.text(b.x0 - 8, b.y1 + 6, "20", 14, kMuted, Align::Left);
  r.text(b.x1, b.y1 + 24, "Hz", 14, kMuted, Align::Right);
  r.text(b.x0 - 8, b.y0 - 30, "dB", 14, kMuted, Align::Right);

  std::vector<float> xs(b.width()), yIn(b.width()), yOut(b.width());
  for (int x = 0; x < b.width(); ++x) {
    xs[x] = b.x0 + x + 0.5f;
    // Silent columns may be at -200 dB. Holding them 5 dB under the bottom takes the curve just
    // outside the clip rectangle instead of far below the chart.
    yIn[x] = yOf(std::max(in[x], bottom - 5));
    yOut[x] = yOf(std::max(out[x], bottom - 5));
  }
  r.polyline(xs, yIn, kInput, 2.0f, b.x0 + 1, b.y0 + 1, b.x1, b.y1);
  r.polyline(xs, yOut, kOutput, 2.0f, b.x0 + 1, b.y0 + 1, b.x1, b.y1);
  r.fillRect(b.x1 - 150, b.y0 + 10, b.x1 - 10, b.y0 + 58, kBackground, 0.85f);
  legendEntry(r, b.x1 - 140, b.y0 + 14, kInput, "input");
  legendEntry(r, b.x1 - 140, b.y0 + 34, kOutput, "output");
}

void drawActivity(Chart& r, const Box& b, const Analysis& a) {
  const std::vector<BlockActivity>& blocks = a.activity();
  long long total = 0;
  for (const BlockActivity& block : blocks) total += block.frames;
  const float top = 6.0f, bottom = -60.0f;
  // Levels outside -60..+6 are pinned to the edges, so a peak of +9 dBFS is drawn along the top.
  auto yOf = [&](float db) { return b.y0 + (top - std::clamp(db, bottom, top)) / (top - bottom) * b.height(); };
  frame(r, b);
  for (float db = 0; db >= bottom; db -= 12) {
    const int y = (int)std::lround(yOf(db));
    if (db > bottom) r.hline(b.x0 + 1, b.x1 - 1, y, db == 0 ? kOver : kGrid, db == 0 ? 6 : 0);
    char label[16];
    std::snprintf(label, sizeof label, "%g", db);
    r.text(b.x0 - 8, y - 8, label, 14, kMuted, Align::Right);
  }
  const double seconds = (double)total / a.sampleRate();
  if (seconds > 0) {
    double step = 1;
    // Takes the first step that gives at most 12 intervals: 100 s would need 20 steps of 5 s, so
    // it gets 10 s. When none fits, 3600 s stays.
    for (double s : {0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0}) {
      step = s;
      if (seconds / s <= 12) break;
    }
    // The small allowance keeps the last label when repeated adding of a step such as 0.1 ends
    // slightly above the length.
    for (double t = 0; t <= seconds + 1e-9; t += step) {
      const int x = b.x0 + (int)std::lround(t / seconds * b.width());
      if (t > 0 && x < b.x1) r.vline(x, b.y0 + 1, b.y1 - 1, kGrid);
      char label[16];
      std::snprintf(label, sizeof label, "%g", t);
      r.text(x, b.y1 + 6, label, 14, kMuted, Align::Center);
    }
  }
  r.text(b.x1, b.y1 + 24, "seconds", 14, kMuted, Align::Right);
  r.text(b.x0 - 8, b.y0 - 30, "dBFS", 14, kMuted, Align::Right);

  // Each column holds the loudest block that falls into it.
  const int columns = b.width();
  std::vector<float> peakIn(columns, 0), peakOut(columns, 0);
  std::vector<bool> over(columns, false), enhanced(columns, false), used(columns, false);
  long long position = 0;
  for (const BlockActivity& block : blocks) {
    // First and last column the block touches. With 48000 frames on 1090 columns, the first two
    // blocks of 512 frames cover columns 0..11 and 11..23; column 11 is shared and keeps the
    // larger peak.
    const int x = total > 0 ? std::min(columns - 1, (int)(position * columns / total)) : 0;
    const int x1 = total > 0 ? std::min(columns - 1, (int)((position + block.frames - 1) * columns / total)) : 0;
    for (int c = x; c <= x1; ++c) {
      peakIn[c] = std::max(peakIn[c], block.peakIn);
      peakOut[c] = std::max(peakOut[c], block.peakOut);
      over[c] = over[c] || block.over;
      enhanced[c] = enhanced[c] || block.overEnhanced;
      used[c] = true;
    }
    position += block.frames;
  }
  std::vector<float> xs, ys;
  for (int x = 0; x < columns; ++x) {
    // A single block of 500 frames on 1090 columns ends at column 1087, because its last frame is
    // what gets scaled. Columns 1088 and 1089 stay unused and get neither bar nor curve point.
    if (!used[x]) continue;
    // Peaks are amplitudes, hence 20 log10 where the spectrum's power takes 10. A zero peak goes
    // to the bottom without a logarithm.
    const float dbIn = peakIn[x] > 0 ? 20 * std::log10(peakIn[x]) : bottom;
    r.fillRect(b.x0 + x, (int)std::lround(yOf(dbIn)), b.x0 + x + 1, b.y1, kInput, 0.35f);
    if (over[x]) r.fillRect(b.x0 + x, b.y0 + 1, b.x0 + x + 1, b.y0 + 9, kOver);
    if (enhanced[x]) r.fillRect(b.x0 + x, b.y0 + 10, b.x0 + x + 1, b.y0 + 18, kEnhanced);
    xs.push_back(b.x0 + x + 0.5f);
    ys.push_back(yOf(peakOut[x] > 0 ? 20 * std::log10(peakOut[x]) : bottom));
  }
  r.polyline(xs, ys, kOutput, 1.5f, b.x0 + 1, b.y0 + 1, b.x1, b.y1);
  const int lx = b.x0 + 10;
  r.fillRect(lx - 6, b.y1 + 44, lx + 640, b.y1 + 64, kBackground);
  legendEntry(r, lx, b.y1 + 44, kInput, "input peak", true);
  legendEntry(r, lx + 130, b.y1 + 44, kOutput, "output peak");
  legendEntry(r, lx + 270, b.y1 + 44, kOver, "peak-over lamp lit");
  legendEntry(r, lx + 450, b.y1 + 44, kEnhanced, "over-enhanced lamp lit");
}

}  // namespace

void drawPlot(const Analysis& analysis, const std::string& title, const std::string& subtitle,
              const std::string& path) {
  Picture picture(1200, 860, kBackground.toPixel());
  // The context draws straight into the picture's pixels, so the vector must not be resized while
  // the context is in use.
  CDrawContext context(picture.pixels.data(), picture.width, picture.height);
  Chart r(context);
  r.text(80, 14, title, 22, kInk);
  r.text(80, 42, subtitle, 14, kMuted);
  const Box spectrum{80, 100, 1170, 520};
  r.text(80, 74, "Average spectrum", 16, kInk);
  drawSpectrum(r, spectrum, analysis);
  const Box activity{80, 610, 1170, 760};
  r.text(80, 584, "Peak level per block", 16, kInk);
  drawActivity(r, activity, analysis);
  writePicture(picture, path);
}

}  // namespace tavl
