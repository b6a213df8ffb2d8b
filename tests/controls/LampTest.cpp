// The indicator lamp's two pictures, its size from the bitmap, and its passivity.
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/CFrame.h"
#include "controls/CLamp.h"

namespace {

// Lamp bitmaps of any height: rows above the middle red, the rest green.
int lampHeight = 32;
// Each lamp pixel encodes its own position, 0x0100 * row + column, so a colour read from the frame
// tells which bitmap row was drawn: row 16, column 3 is 0x1003. The tallest bitmap used, 33 rows,
// ends at 0x200F, so no lamp pixel equals the background.
bool loadLamp(int id, std::vector<uint32_t>& pixels, int& width, int& height) {
  if (id == 200) {  // a plain background
    width = 64;
    height = 64;
    pixels.assign(64 * 64, 0x101010);
    return true;
  }
  width = 16;
  height = lampHeight;
  pixels.resize((size_t)width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[(size_t)y * width + x] = 0x0100u * (uint32_t)y + (uint32_t)x;
  return true;
}

struct LampFrame {
  explicit LampFrame(int bitmapHeight) {
    // Set before the bitmaps are created, because loadLamp takes the height from this global.
    lampHeight = bitmapHeight;
    setBitmapLoader(loadLamp);
    background = new CBitmap(200);
    bitmap = new CBitmap(137);
    frame = new CFrame(CRect(0, 0, 64, 64), nullptr, nullptr);
    frame->setBackground(background);
    lamp = new CLamp(CRect(10, 20, 99, 99), bitmap);  // right and bottom are ignored
    frame->addView(lamp);
    frame->renderAll();
  }
  ~LampFrame() {
    // The frame goes first, while the bitmaps it draws with are still held here. The lamp was
    // handed over by addView and is not deleted separately.
    delete frame;
    bitmap->forget();
    background->forget();
  }
  uint32_t at(int x, int y) const { return frame->getPixels()[y * 64 + x]; }
  CBitmap* background;
  CBitmap* bitmap;
  CFrame* frame;
  CLamp* lamp;
};

}  // namespace

TEST(Lamp, ShowsTheUpperPictureUpToOneHalfAndTheLowerAbove) {
  const struct {
    int bitmapHeight, pictureRows;
  } sizes[] = {{32, 16}, {33, 16}, {7, 3}};
  // Odd heights halve downwards: of 7 rows, 0 to 2 form the upper picture, 3 to 5 the lower, and
  // row 6 is never shown.
  for (const auto& size : sizes) {
    LampFrame f(size.bitmapHeight);
    EXPECT_EQ(f.lamp->getDrawRect(), CRect(10, 20, 26, 20 + size.pictureRows));
    for (float value : {0.0f, 0.5f, 0.50001f, 1.0f}) {
      f.lamp->setValue(value);
      f.frame->renderAll();
      const int firstRow = value > 0.5f ? size.pictureRows : 0;
      // Frame column 13 is lamp column 3, as the lamp starts at 10; hence the 3 in the expected
      // colour.
      for (int y = 0; y < size.pictureRows; ++y)
        EXPECT_EQ(f.at(13, 20 + y), 0x0100u * (uint32_t)(firstRow + y) + 3u) << size.bitmapHeight << " " << value;
      EXPECT_EQ(f.at(13, 20 + size.pictureRows), 0x101010u) << "nothing below the picture";
    }
  }
}

TEST(Lamp, RedrawsOnlyWhenItsValueChanged) {
  LampFrame f(32);
  f.frame->idle();  // the first pass after the paint draws it once
  EXPECT_EQ(f.lamp->getLastDrawnValue(), 0.0f);
  // Setting the value already drawn must not ask for a repaint.
  f.lamp->setValue(0.0f);
  EXPECT_FALSE(f.lamp->isDirty());
  f.lamp->setValue(1.0f);
  EXPECT_TRUE(f.lamp->isDirty());
  f.frame->idle();
  EXPECT_FALSE(f.lamp->isDirty());
  // The lamp's top left pixel now comes from row 16, painted by idle() alone without renderAll().
  EXPECT_EQ(f.at(10, 20), 0x0100u * 16u);
}

TEST(Lamp, IgnoresClicks) {
  LampFrame f(32);
  // The point lies inside the lamp, which covers 10 to 26 across and 20 to 36 down, so a control
  // that reacted to clicks would be hit.
  f.frame->injectMouse({window::MouseEvent::Down, 12, 22, window::kLeftButton, 0});
  f.frame->injectMouse({window::MouseEvent::Up, 12, 22, window::kLeftButton, 0});
  EXPECT_EQ(f.lamp->getValue(), 0.0f);
  EXPECT_EQ(f.lamp->getTag(), 0);
  EXPECT_EQ(f.lamp->getListener(), nullptr);
}
