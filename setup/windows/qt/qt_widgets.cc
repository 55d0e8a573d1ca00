/*
 * Draws framework windows from their current state and hands window-system events back to the
 * front end. The widgets keep a handle rather than a peer pointer, and use it at each paint to
 * find the image or the peer. Moves, and resizes of the background window, are reported through
 * GeometryChanged, while a click on a dialog's close box becomes a queued WM_CLOSE. Close events
 * are refused here, so a window goes only when the framework takes it down.
 */
#include "setup/windows/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QPainter>

#include "setup/windows/frontend.h"
#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/qt_decoration.h"
#include "setup/windows/qt/qt_frontend.h"

namespace win::qt {

FrameWidget::FrameWidget(QtFrontEnd& frontEnd, uint32_t handle)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMaximizeButtonHint),
      frontEnd_(frontEnd),
      handle_(handle) {
  // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

void FrameWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage* image = frontEnd_.ImageOf(handle_);
  if (image && !image->isNull()) painter.drawImage(0, 0, *image);
  // Until the program has painted the new size, the rest is black.
  const int paintedWidth = image ? image->width() : 0;
  // With an 800x600 image in a 1024x768 widget, the first fill starts at x=800 and the second at
  // y=600. Both run past the widget's edge and are clipped; a missing image counts as 0x0 and
  // gives all black.
  const int paintedHeight = image ? image->height() : 0;
  if (paintedWidth < width()) painter.fillRect(paintedWidth, 0, width(), height(), Qt::black);
  if (paintedHeight < height()) painter.fillRect(0, paintedHeight, width(), height(), Qt::black);
}

void FrameWidget::resizeEvent(QResizeEvent*) {
  frontEnd_.GeometryChanged();
}

void FrameWidget::moveEvent(QMoveEvent*) {
  frontEnd_.GeometryChanged();
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
}

DialogWidget::DialogWidget(QtFrontEnd& frontEnd, uint32_t handle, QWidget* owner, bool systemMenu)
    : QDialog(owner, DialogFrameFlags(systemMenu)),
      frontEnd_(frontEnd),
      handle_(handle),
      systemMenu_(systemMenu) {
  setFocusPolicy(Qt::NoFocus);
  setSizeGripEnabled(false);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  // A dialog without a system menu drops the request, for instance one from the window system's
  // own close key.
  if (!systemMenu_) return;
  Input input;
  input.target = handle_;
  input.topLevel = handle_;
  input.message = WM_CLOSE;
  frontEnd_.Enqueue(input);
}

void DialogWidget::moveEvent(QMoveEvent*) {
  frontEnd_.GeometryChanged();
}

StaticWidget::StaticWidget(QtFrontEnd& frontEnd, uint32_t handle, QWidget* parent)
    : QWidget(parent), frontEnd_(frontEnd), handle_(handle) {
  setFocusPolicy(Qt::NoFocus);
}

// The program's image comes first, then the black frame, then text; a control with an image never
// draws its text. A peer that is already gone draws nothing.
void StaticWidget::paintEvent(QPaintEvent*) {
  const WindowPeer* peer = FindPeer(handle_);
  if (!peer) return;
  QPainter painter(this);
  const uint32_t type = peer->style & res::SS_TYPEMASK;
  if (const QImage* image = frontEnd_.ImageOf(handle_)) {
    painter.drawImage(0, 0, *image);
    // A black frame the program paints over (the gauge) keeps its frame whole: the program's
    // lines on the right and bottom edge fall just outside the control.
    if (type == res::SS_BLACKFRAME) {
      painter.setPen(Qt::black);
      painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return;
  }
  if (type == res::SS_BLACKFRAME) {
    painter.setPen(Qt::black);
    // A one-pixel outline drawn by Qt reaches one pixel beyond the rectangle's size. For a 100x20
    // control the rectangle is made 99x19, which puts the last lines at x=99 and y=19, still
    // inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    return;
  }
  int flags = Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::TextExpandTabs;
  if (type == res::SS_CENTER)
    flags |= Qt::AlignHCenter;
  else if (type == res::SS_RIGHT)
    flags |= Qt::AlignRight;
  else
    flags |= Qt::AlignLeft;
  painter.setPen(peer->enabled ? palette().color(QPalette::WindowText) : QColor(128, 128, 128));
  painter.drawText(rect(), flags, FromAnsi(peer->text));
}

}  // namespace win::qt
