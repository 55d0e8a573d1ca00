// The Qt front-end's own side of a framework window, shared by the files of the front-end.
#pragma once

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

#include "setup/windows/qt/paint_context.h"
#include "setup/windows/qt/qt_frontend.h"

namespace win::qt {

// Long synchronous work lets Qt repaint at most this often (milliseconds).
inline constexpr int kFlushInterval = 15;
// The event that asks the front-end to drain the framework's queue.
inline const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

inline Rect ToRect(const QRect& r) {
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
inline QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

struct QtFrontEnd::Native : WindowPeer::NativeData {
  ~Native() override {
    paint.reset();
    painter.reset();
    if (ownsWidget) delete widget.data();
  }
  QPointer<QWidget> widget;
  bool ownsWidget = false;
  // The program's pixels: the background window, and controls it paints itself.
  QImage image;
  bool programPainted = false;
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<PainterPaintContext> paint;
  // A top-level just shown: its first change is drawn at once.
  bool freshlyShown = false;
  int serial = 0;  // a dialog's number in the transcript, from its first showing
  // Recording.
  int pumpAtShow = 0;
  int downPump = -1;              // a modeless window's button: the pump of the press
  std::vector<uint32_t> touched;  // a modal dialog: controls a person changed in this step
};

// The light grey of dialogs and message boxes with black text, from the framework's colours.
QPalette DialogPalette();

}  // namespace win::qt
