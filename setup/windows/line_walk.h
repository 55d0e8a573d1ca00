// The pixels of a one-pixel line as the old LineTo drew them: Bresenham's walk from the
// start point, leaving out the end point (which becomes the new current point). Both
// front-ends paint lines through it, so their pixels agree.
#pragma once

#include <cstdlib>

namespace win {

template <typename Plot>
void WalkLine(int x0, int y0, int x1, int y1, Plot&& plot) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  while (x0 != x1 || y0 != y1) {
    plot(x0, y0);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

}  // namespace win
