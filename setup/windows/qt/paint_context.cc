/*
 * Draws the framework's fills, lines and text through a painter that the caller owns. MoveTo and
 * LineTo share a current point, which each LineTo leaves at its end so that chained lines join.
 * Text is measured with the font given to the constructor, which is also set on the painter so
 * that both agree.
 */
#include "setup/windows/qt/paint_context.h"

#include <cstdlib>

#include "setup/windows/line_walk.h"
#include "setup/windows/qt/ansi_text.h"

namespace win::qt {

QColor ToQColor(Rgb colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

PainterPaintContext::PainterPaintContext(QPainter& painter, const QFont& font)
    : painter_(painter), metrics_(font) {
  painter_.setFont(font);
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

void PainterPaintContext::FillRect(const Rect& rect, Rgb colour) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  painter_.fillRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
                    ToQColor(colour));
}

void PainterPaintContext::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
}

void PainterPaintContext::LineTo(int x, int y, Rgb pen) {
  const QColor colour = ToQColor(pen);
  const int dx = std::abs(x - x_);
  const int dy = -std::abs(y - y_);
  const int sx = x_ < x ? 1 : -1;
  const int sy = y_ < y ? 1 : -1;
  if (dy == 0 && dx > 0) {
    // A straight run is one fill; the last pixel is left out.
    const int from = sx > 0 ? x_ : x + 1;
    // From 10 to 14 this fills 10 to 13; from 14 to 10 it starts at 11 and fills 11 to 14. Both
    // include the start and omit the end.
    painter_.fillRect(QRect(from, y_, dx, 1), colour);
  } else if (dx == 0 && dy < 0) {
    const int from = sy > 0 ? y_ : y + 1;
    painter_.fillRect(QRect(x_, from, 1, -dy), colour);
  } else {
    painter_.setPen(colour);
    // Slanted lines come here, and so does a line of no length, which draws nothing.
    win::WalkLine(x_, y_, x, y, [&](int px, int py) { painter_.drawPoint(px, py); });
  }
  x_ = x;
  y_ = y;
}

Size PainterPaintContext::GetTextExtent(std::string_view text) {
  return Size{metrics_.horizontalAdvance(FromAnsi(text)), metrics_.height()};
}

void PainterPaintContext::TextOutOpaqueClipped(int x, int y, const Rect& clip,
                                               std::string_view text, Rgb background,
                                               Rgb foreground) {
  const QRect area(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  if (area.isEmpty()) return;
  // Saving and restoring keeps the clip and pen set here from affecting later drawing.
  painter_.save();
  painter_.fillRect(area, ToQColor(background));
  painter_.setClipRect(area);
  painter_.setPen(ToQColor(foreground));
  // drawText wants the baseline, so the ascent is added to the cell's top.
  painter_.drawText(QPoint(x, y + metrics_.ascent()), FromAnsi(text));
  painter_.restore();
}

}  // namespace win::qt
