// The toolkit's value types: points, rectangles and colours in editor pixels, origin top left.
#pragma once

struct CPoint {
  CPoint() = default;
  CPoint(int x_, int y_) : x(x_), y(y_) {}
  bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const CPoint& other) const { return !(*this == other); }
  CPoint& offset(int dx, int dy) {
    x += dx;
    y += dy;
    return *this;
  }

  int x = 0;
  int y = 0;
};

// Pixels are painted in [left, right) x [top, bottom), but a point on the right or bottom edge
// still counts as inside: that is how clicks are placed, and neighbouring views overlap there.
struct CRect {
  CRect() = default;
  CRect(int left_, int top_, int right_, int bottom_) : left(left_), top(top_), right(right_), bottom(bottom_) {}
  bool operator==(const CRect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  bool operator!=(const CRect& other) const { return !(*this == other); }

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }

  CRect& offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& moveTo(int x, int y) { return offset(x - left, y - top); }
  CRect& moveTo(const CPoint& where) { return moveTo(where.x, where.y); }

  bool pointInside(const CPoint& where) const {
    return where.x >= left && where.x <= right && where.y >= top && where.y <= bottom;
  }

  CRect intersection(const CRect& other) const {
    CRect r(left > other.left ? left : other.left, top > other.top ? top : other.top,
            right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom);
    return r.isEmpty() ? CRect() : r;
  }
  // The smallest rectangle holding both; an empty rectangle adds nothing.
  CRect unite(const CRect& other) const {
    if (isEmpty()) return other;
    if (other.isEmpty()) return *this;
    return CRect(left < other.left ? left : other.left, top < other.top ? top : other.top,
                 right > other.right ? right : other.right, bottom > other.bottom ? bottom : other.bottom);
  }

  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct CColor {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;

  bool operator==(const CColor& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
  unsigned int toPixel() const { return (unsigned(red) << 16) | (unsigned(green) << 8) | unsigned(blue); }
};

// A control's value as a position along its travel: 0..1, and 0 for NaN. Hosts may send any
// float; drawing must never turn one into an out-of-range pixel position.
inline double drawableValue(float v) { return v > 0.f ? (v < 1.f ? double(v) : 1.0) : 0.0; }

const CColor kBlackCColor = {0, 0, 0};
const CColor kWhiteCColor = {255, 255, 255};
