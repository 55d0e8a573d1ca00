// The framework's drawing operations over a QPainter, for the windows whose pixels the program
// paints itself: the background window and owner-drawn controls such as the progress gauge.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "setup/windows/framework.h"

namespace win::qt {

class PainterPaintContext : public PaintContext {
 public:
  // `painter` is active on the window's pixels; text is set in `font`.
  PainterPaintContext(QPainter& painter, const QFont& font);

  void FillRect(const Rect& rect, Rgb colour) override;
  void MoveTo(int x, int y) override;
  // Like the system's LineTo: the end point itself is not drawn.
  void LineTo(int x, int y, Rgb pen) override;
  Size GetTextExtent(std::string_view text) override;
  // (x, y) is the top left corner of the text's cell, as TextOut places it.
  void TextOutOpaqueClipped(int x, int y, const Rect& clip, std::string_view text, Rgb background,
                            Rgb foreground) override;

 private:
  QPainter& painter_;
  QFontMetrics metrics_;
  int x_ = 0;
  int y_ = 0;
};

QColor ToQColor(Rgb colour);

}  // namespace win::qt
