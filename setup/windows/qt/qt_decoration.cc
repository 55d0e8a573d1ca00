/*
 * Decides whether the platform frames windows and, where it does not, gives a window a drawn frame
 * of its own. Decorate attaches a FrameKeeper as event filter, which passes the window's events on
 * to a Frame lying under it; dragging the Frame moves the window, and the resulting move event
 * brings the Frame along. The keeper is stored in a property of the window, where DecorationOf
 * finds it again.
 */
#include "setup/windows/qt/qt_decoration.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cstdlib>
#include <cstring>

namespace win::qt {
namespace {

constexpr char kFrameProperty[] = "tinstallFrame";

// _NET_SUPPORTING_WM_CHECK on the root window names the window manager's own window.
bool X11WindowManager() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Where the server cannot be asked, the answer is true, so no frame is drawn.
  if (!x11 || !x11->connection()) return true;
  xcb_connection_t* connection = x11->connection();
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  // The 1 asks only for an atom that already exists; none means that nobody on this server has
  // used the name. Replies are allocated by xcb and freed here.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
  if (!atom) return true;
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_ATOM_NONE) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return true;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, check, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  // The request asks for one 32-bit unit, a single window id, so a present property yields 4
  // bytes; a missing one or one of another type yields none.
  const bool present = property && xcb_get_property_value_length(property) >= 4;
  std::free(property);
  return present;
}

class Frame : public QWidget {
 public:
  // Owned by its window, so that the window's modality lets the mouse reach the caption.
  explicit Frame(QWidget* window)
      : QWidget(window, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
        window_(window) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("frame-of-") + window->objectName());
  }

  void Follow() {
    if (!window_) return;
    const QRect inner = window_->geometry();
    // A window at (100, 100) of 200 x 80 gets a frame at (96, 78) of 208 x 106: 4 on each side and
    // 18 more on top.
    setGeometry(inner.adjusted(-kDecorationBorder, -kDecorationBorder - kDecorationCaption,
                               kDecorationBorder, kDecorationBorder));
    update();
  }
  // Just under its window: raised first, then the window over it.
  void ShowUnder() {
    Follow();
    show();
    raise();
    if (window_) window_->raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect all = rect();
    const bool active = window_ && window_->isActiveWindow();
    painter.fillRect(all, QColor(192, 192, 192));
    // The dialog frame: a black line outside, the face, a black line inside.
    painter.setPen(Qt::black);
    painter.drawRect(all.adjusted(0, 0, -1, -1));
    // drawRect reaches one pixel beyond the given width and height. With a border of 4 this line
    // falls on column 3 and on column width - 4, just outside the window's own pixels.
    painter.drawRect(all.adjusted(kDecorationBorder - 1, kDecorationBorder - 1, -kDecorationBorder,
                                  -kDecorationBorder));
    // The bar fills rows 4 to 20 and the line below it row 21; the window itself starts at row 22.
    const QRect caption(kDecorationBorder, kDecorationBorder, all.width() - 2 * kDecorationBorder,
                        kDecorationCaption - 1);
    painter.fillRect(caption, active ? QColor(0, 0, 128) : Qt::white);
    painter.drawLine(caption.left(), caption.bottom() + 1, caption.right(), caption.bottom() + 1);
    QFont font = window_ ? window_->font() : painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(active ? Qt::white : Qt::black);
    painter.drawText(caption, Qt::AlignCenter, window_ ? window_->windowTitle() : QString());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !window_) return;
    // The pointer's offset from the window's corner, held constant while dragging: window at (100,
    // 100), press at (120, 90) gives (20, -10), and a pointer at (150, 95) moves the window to
    // (130, 105).
    grab_ = event->globalPosition().toPoint() - window_->pos();
    dragging_ = true;
    window_->activateWindow();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_ && window_) window_->move(event->globalPosition().toPoint() - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  QPointer<QWidget> window_;
  QPoint grab_;
  bool dragging_ = false;
};

// Keeps the frame with its window: shown, moved, retitled, activated, hidden and gone with it.
class FrameKeeper : public QObject {
 public:
  explicit FrameKeeper(QWidget* window) : QObject(window), frame_(new Frame(window)) {}
  // Frame and keeper are both children of the window, so either may be deleted first; the QPointer
  // is null if the frame has already gone, and deleting null does nothing.
  ~FrameKeeper() override { delete frame_.data(); }
  Frame* FrameWidget() const { return frame_; }

  bool eventFilter(QObject*, QEvent* event) override {
    if (!frame_) return false;
    switch (event->type()) {
      case QEvent::Show:
        frame_->ShowUnder();
        break;
      case QEvent::Hide:
        frame_->hide();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        frame_->Follow();
        break;
      case QEvent::WindowTitleChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        frame_->update();
        break;
      default:
        break;
    }
    // The event is only observed; the window still handles it.
    return false;
  }

 private:
  QPointer<Frame> frame_;
};

}  // namespace

bool WindowManagerDecorates() {
  // The first call's answer holds for the rest of the process, so that call must come after the
  // application is made.
  static const bool decorates = [] {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
      return false;
    if (platform == QLatin1String("xcb")) return X11WindowManager();
    return true;  // a Wayland compositor decorates, or the client side does
  }();
  return decorates;
}

void Decorate(QWidget* window) {
  // The property doubles as a mark: a second call for the same window adds no second frame.
  if (!window || WindowManagerDecorates() || window->property(kFrameProperty).isValid()) return;
  auto* keeper = new FrameKeeper(window);
  window->installEventFilter(keeper);
  window->setProperty(kFrameProperty, QVariant::fromValue<QObject*>(keeper));
  // A window already on screen has had its Show event, so its frame is brought up here.
  if (window->isVisible()) keeper->FrameWidget()->ShowUnder();
}

QWidget* DecorationOf(const QWidget* window) {
  if (!window) return nullptr;
  auto* keeper = dynamic_cast<FrameKeeper*>(window->property(kFrameProperty).value<QObject*>());
  return keeper ? keeper->FrameWidget() : nullptr;
}

}  // namespace win::qt
