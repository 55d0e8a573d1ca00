// Painting into a pixel buffer, with the fixed text metric of the headless front-end.
#include <algorithm>
#include <cstdlib>

#include "setup/windows/headless/headless_frontend.h"
#include "setup/windows/line_walk.h"

namespace win::headless {

void RasterPaintContext::Plot(int x, int y, Rgb colour) {
  // Points outside the buffer are dropped, so a line may run past its edges.
  if (x < 0 || y < 0 || x >= raster_.width || y >= raster_.height) return;
  // Rows follow one another from the top: at width 640, point (5, 2) is pixel 1285.
  raster_.pixels[static_cast<size_t>(y) * raster_.width + x] = colour;
}

void RasterPaintContext::FillRect(const Rect& rect, Rgb colour) {
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, raster_.width);
  const int bottom = std::min(rect.bottom, raster_.height);
  for (int y = top; y < bottom; ++y)
    std::fill_n(raster_.pixels.begin() + static_cast<ptrdiff_t>(y) * raster_.width + left,
                std::max(0, right - left), colour);
}

void RasterPaintContext::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void RasterPaintContext::LineTo(int x, int y, Rgb pen) {
  // WalkLine leaves out the end point, which the next LineTo then plots as its start.
  win::WalkLine(x_, y_, x, y, [&](int px, int py) { Plot(px, py, pen); });
  x_ = x;
  y_ = y;
}

Size RasterPaintContext::GetTextExtent(std::string_view text) {
  return Size{static_cast<int>(text.size()) * kCharWidth, kCharHeight};
}

void RasterPaintContext::TextOutOpaqueClipped(int x, int y, const Rect& clip, std::string_view text,
                                              Rgb background, Rgb foreground) {
  const Rect area{std::max(clip.left, 0), std::max(clip.top, 0),
                  std::min(clip.right, raster_.width), std::min(clip.bottom, raster_.height)};
  // The background covers the whole clipped area, not just the cells the text takes up.
  FillRect(area, background);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    const int cellLeft = x + static_cast<int>(i) * kCharWidth;
    // Each character other than a space is a solid block 4 pixels wide and 7 high inside its cell,
    // cut to the area. A cell at x = 20 with y = 0 fills columns 21 to 24 and rows 3 to 9.
    const Rect glyph{std::max(cellLeft + 1, area.left), std::max(y + 3, area.top),
                     std::min(cellLeft + 5, area.right), std::min(y + 10, area.bottom)};
    if (glyph.left < glyph.right && glyph.top < glyph.bottom) FillRect(glyph, foreground);
  }
}

}  // namespace win::headless
