/*
 * Composes pictures in memory by grabbing widgets and painting captions and borders around them.
 * CaptureScreen gathers the visible windows, then paints them in list order so that later ones
 * cover earlier ones. The frame gets a caption across the whole screen, while other windows pass
 * through CaptureWindow; both paths share DrawCaption.
 */
#include "tests/qt/screen_capture.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPainter>

#include "setup/windows/frontend.h"
#include "setup/windows/qt/qt_frontend.h"

namespace qt_test {
namespace {

const QColor kActiveCaption(0, 0, 128);
const QColor kFace(192, 192, 192);

QFont CaptionFont() {
  QFont font = win::qt::ActiveQt() ? win::qt::ActiveQt()->DialogFont() : QApplication::font();
  font.setBold(true);
  return font;
}

// A caption bar over `area` (its bottom line is the window's top edge).
void DrawCaption(QPainter& painter, const QRect& area, const QString& title, bool active,
                 bool systemMenu, bool maximised) {
  painter.fillRect(area, active ? kActiveCaption : Qt::white);
  painter.setPen(Qt::black);
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  QRect text = area.adjusted(0, 0, 0, -1);
  if (systemMenu) {
    // One less than the caption's height, 19 for 20, so the black bottom line stays uncovered.
    const QRect box(area.left(), area.top(), area.height() - 1, area.height() - 1);
    painter.fillRect(box, kFace);
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.fillRect(QRect(box.left() + 4, box.center().y() - 1, box.width() - 8, 3), Qt::white);
    // An outline reaches one pixel past its rectangle's size, so this covers the same 11 x 3
    // pixels as the fill and leaves one white row inside.
    painter.drawRect(QRect(box.left() + 4, box.center().y() - 1, box.width() - 9, 2));
    text.setLeft(box.right() + 1);
  }
  if (maximised) {
    // The restore button: two arrows on a raised face.
    const QRect box(area.right() - area.height() + 2, area.top(), area.height() - 1,
                    area.height() - 1);
    painter.fillRect(box, kFace);
    painter.drawLine(box.topLeft(), box.bottomLeft());
    const int cx = box.center().x();
    const int cy = box.center().y();
    // Row i is 2i + 1 pixels wide: the upper arrow grows from a point at cy - 5 to 7 pixels at cy
    // - 2, and the lower one mirrors it.
    for (int i = 0; i < 4; ++i) {
      painter.drawLine(cx - i, cy - 2 - (3 - i), cx + i, cy - 2 - (3 - i));
      painter.drawLine(cx - i, cy + 2 + (3 - i), cx + i, cy + 2 + (3 - i));
    }
    text.setRight(box.left() - 1);
  }
  painter.setFont(CaptionFont());
  painter.setPen(active ? Qt::white : Qt::black);
  painter.drawText(text, Qt::AlignCenter, title);
}

bool HasSystemMenu(const QWidget* window) {
  return window->windowFlags().testFlag(Qt::WindowSystemMenuHint) ||
         qobject_cast<const QMessageBox*>(window) != nullptr;
}

}  // namespace

QImage CaptureWindow(QWidget* window, bool active) {
  const QImage client = window->grab().toImage();
  // A 300 x 200 client gives a 308 x 228 image.
  QImage out(client.width() + 2 * kBorder, client.height() + kCaptionHeight + 2 * kBorder,
             QImage::Format_RGB32);
  QPainter painter(&out);
  // A dialog frame: black, three pixels of face, black.
  painter.fillRect(out.rect(), kFace);
  painter.setPen(Qt::black);
  painter.drawRect(out.rect().adjusted(0, 0, -1, -1));
  // This line runs at offset 3, directly against the caption and client, which start at 4.
  painter.drawRect(out.rect().adjusted(kBorder - 1, kBorder - 1, -kBorder, -kBorder));
  DrawCaption(painter, QRect(kBorder, kBorder, client.width(), kCaptionHeight),
              window->windowTitle(), active, HasSystemMenu(window), false);
  painter.drawImage(kBorder, kBorder + kCaptionHeight, client);
  return out;
}

QImage CaptureScreen(QSize screen, bool backgroundOnly) {
  QImage out(screen, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter painter(&out);
  win::qt::QtFrontEnd* frontEnd = win::qt::ActiveQt();
  if (!frontEnd) return out;
  std::vector<QWidget*> windows;
  for (win::WindowPeer* peer : win::TopLevelPeers()) {
    QWidget* widget = frontEnd->WidgetOf(*peer);
    if (widget && widget->isVisible() && (!backgroundOnly || peer->kind == win::PeerKind::frame))
      windows.push_back(widget);
  }
  // Appended last, the message box is painted on top and gets the active caption.
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
    if (!backgroundOnly) windows.push_back(box);
  for (size_t i = 0; i < windows.size(); ++i) {
    QWidget* window = windows[i];
    const bool active = i + 1 == windows.size();
    // Everything moves down by one caption: a frame at (0, 0) is drawn at (0, 20), below its bar.
    const QPoint at = window->mapToGlobal(QPoint(0, 0)) + QPoint(0, kCaptionHeight);
    if (window->objectName() == QLatin1String("frame")) {
      DrawCaption(painter, QRect(0, 0, screen.width(), kCaptionHeight), window->windowTitle(),
                  active, false, true);
      painter.drawImage(at, window->grab().toImage());
    } else {
      // Steps back by border and caption so the client pixels land on `at`: for (100, 70) the
      // image starts at (96, 46).
      painter.drawImage(at - QPoint(kBorder, kBorder + kCaptionHeight),
                        CaptureWindow(window, active));
    }
  }
  return out;
}

}  // namespace qt_test
