// The Qt front-end's painting and loops: program-painted windows drawn into images, the
// framework's queue drained from Qt's event loop, modal loops and the input fed one piece per
// message taken.
#include "setup/windows/qt/qt_frontend.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/answer_recorder.h"
#include "setup/windows/qt/qt_frontend_native.h"

namespace win::qt {

// ---- Painting ----

bool QtFrontEnd::IsProgramPainted(const WindowPeer& peer) const {
  if (peer.kind == PeerKind::frame) return true;
  if (peer.kind != PeerKind::control || peer.control != res::ControlKind::staticText) return false;
  // A static control has no behaviour but its look: a program class attached to one is there
  // to paint it.
  const Window* receiver = peer.Receiver();
  return receiver && builtInControl_ && typeid(*receiver) != *builtInControl_;
}

PaintContext* QtFrontEnd::BeginPaint(WindowPeer& peer) {
  Native* native = NativeOf(peer);
  if (!native || !native->widget || !IsProgramPainted(peer)) return nullptr;
  const QSize size(peer.rect.right - peer.rect.left, peer.rect.bottom - peer.rect.top);
  if (size.isEmpty()) return nullptr;
  if (native->image.size() != size) {
    native->image = QImage(size, QImage::Format_RGB32);
    native->image.fill(peer.kind == PeerKind::frame ? Qt::black : QColor(192, 192, 192));
  }
  native->programPainted = true;
  native->painter = std::make_unique<QPainter>(&native->image);
  native->paint = std::make_unique<PainterPaintContext>(*native->painter, paintFont_);
  return native->paint.get();
}

void QtFrontEnd::EndPaint(WindowPeer& peer) {
  Native* native = NativeOf(peer);
  if (!native) return;
  native->paint.reset();
  native->painter.reset();
  if (QWidget* widget = native->widget) {
    // Painted at once, as the program expects of UpdateWindow.
    if (widget->isVisible())
      widget->repaint();
    else
      widget->update();
  }
}

bool QtFrontEnd::Grab(const WindowPeer& peer, Raster& out) {
  QWidget* widget = WidgetOf(peer);
  if (!widget) return false;
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  out.width = image.width();
  out.height = image.height();
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < out.width; ++x)
      out.pixels[static_cast<size_t>(y) * out.width + x] =
          Rgb{static_cast<uint8_t>(qRed(line[x])), static_cast<uint8_t>(qGreen(line[x])),
              static_cast<uint8_t>(qBlue(line[x]))};
  }
  return true;
}

// ---- Loops ----

void QtFrontEnd::MessagePosted() {
  ScheduleDrain();
}

void QtFrontEnd::ScheduleDrain() {
  if (drainPosted_) return;
  drainPosted_ = true;
  QCoreApplication::postEvent(dispatcher_.get(), new QEvent(kDrainEvent));
}

void QtFrontEnd::Enqueue(Input input) {
  inputs_.push_back(input);
  ScheduleDrain();
}

void QtFrontEnd::GeometryChanged() {
  geometryPending_ = true;
  ScheduleDrain();
}

void QtFrontEnd::Drain() {
  // Inside the program's pump, or while Qt only repaints, the program takes the messages
  // itself; they are not run from under it.
  if (held_ > 0) return;
  while (!ModalEnded()) {
    ApplyGeometry();
    if (ProcessMessage(TopModal())) continue;
    if (!FeedInput()) break;
  }
}

// A modal loop whose dialog has ended returns before anything else runs, as the system's
// does: input meant for the window below waits until that window is the one on top again.
bool QtFrontEnd::ModalEnded() const {
  if (modalStack_.empty()) return false;
  const WindowPeer* peer = FindPeer(modalStack_.back());
  return !peer || peer->ended;
}

// Hands the oldest input to the framework, once all that was posted before it has run.
bool QtFrontEnd::FeedInput() {
  if (inputs_.empty()) return false;
  const Input input = inputs_.front();
  inputs_.pop_front();
  WindowPeer* top = FindPeer(input.topLevel);
  if (!top) return true;
  WindowPeer* target = nullptr;
  if (input.target != 0) {
    target = FindPeer(input.target);
  } else {
    WindowPeer* focus = FocusPeer();
    target = focus && focus->TopLevel() == top ? focus : top;
  }
  if (!target || !target->Receiver()) return true;
  if (input.message == kCopyInput || input.message == kCutInput || input.message == kPasteInput) {
    ClipboardInput(input, *target);
    return true;
  }
  if (recorder_) Record(input, *target, *top);
  PostMessage(target->Receiver(), input.message, input.wParam, input.lParam);
  return true;
}

// Copy puts the selection on the clipboard; a cut then deletes it as the Delete key does, and
// a paste types the clipboard's first line, so that the edit box's own rules apply to both.
void QtFrontEnd::ClipboardInput(const Input& input, WindowPeer& edit) {
  if (!edit.IsEdit()) return;
  std::vector<Input> keys;
  const auto key = [&](UINT message, char typed, int virtualKey) {
    Input next;
    next.target = edit.handle;
    next.topLevel = input.topLevel;
    next.message = message;
    next.wParam = message == WM_CHAR ? static_cast<unsigned char>(typed) : virtualKey;
    next.key.virtualKey = virtualKey;
    next.key.typed = typed;
    next.lParam = KeyLParam(typed, false);
    keys.push_back(next);
  };
  if (input.message == kPasteInput) {
    QString text = QGuiApplication::clipboard()->text();
    text = text.left(text.indexOf(QLatin1Char('\n')));
    for (QChar c : text)
      if (const char typed = AnsiChar(c); static_cast<unsigned char>(typed) >= 0x20)
        key(WM_CHAR, typed, 0);
  } else {
    const size_t from = std::min({edit.selStart, edit.selEnd, edit.text.size()});
    const size_t to = std::min(std::max(edit.selStart, edit.selEnd), edit.text.size());
    if (from == to) return;
    QGuiApplication::clipboard()->setText(FromAnsi(edit.text.substr(from, to - from)));
    if (input.message == kCutInput) key(WM_KEYDOWN, 0, VK_DELETE);
  }
  inputs_.insert(inputs_.begin(), keys.begin(), keys.end());
}

// The window system decides where a window lands and how large a maximised one is; the
// framework learns it here.
void QtFrontEnd::ApplyGeometry() {
  if (!geometryPending_) return;
  geometryPending_ = false;
  for (WindowPeer* top : TopLevelPeers()) {
    QWidget* widget = WidgetOf(*top);
    if (!widget || !widget->isVisible()) continue;
    const Rect now = ToRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    const Rect& was = top->rect;
    if (now.left == was.left && now.top == was.top && now.right == was.right &&
        now.bottom == was.bottom)
      continue;
    const bool resized = now.right - now.left != was.right - was.left ||
                         now.bottom - now.top != was.bottom - was.top;
    top->rect = now;
    if (resized && top->kind == PeerKind::frame && top->Receiver())
      top->Receiver()->Invalidate(true);
  }
}

Dialog* QtFrontEnd::TopModal() const {
  for (auto it = modalStack_.rbegin(); it != modalStack_.rend(); ++it) {
    WindowPeer* peer = FindPeer(*it);
    if (peer && !peer->ended) return dynamic_cast<Dialog*>(peer->Receiver());
  }
  return nullptr;
}

void QtFrontEnd::ProcessQtEvents(bool wait, bool userInput) {
  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
  if (wait) flags |= QEventLoop::WaitForMoreEvents;
  if (!userInput) flags |= QEventLoop::ExcludeUserInputEvents;
  ++held_;
  QCoreApplication::processEvents(flags);
  --held_;
}

void QtFrontEnd::FlushScreen(bool force) {
  if (held_ > 0 || !QCoreApplication::instance()) return;
  if (!force && sinceFlush_.elapsed() < kFlushInterval) return;
  ProcessQtEvents(false, false);
  sinceFlush_.restart();
}

void QtFrontEnd::RunMainLoop(Application& app) {
  while (true) {
    Window* main = app.MainWindow();
    if (!main || !main->IsWindow()) break;
    Drain();
    main = app.MainWindow();
    if (!main || !main->IsWindow()) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void QtFrontEnd::RunModal(Dialog& dialog) {
  WindowPeer* peer = dialog.Peer();
  if (!peer) return;
  const uint32_t handle = peer->handle;
  modalStack_.push_back(handle);
  while (true) {
    Drain();
    peer = FindPeer(handle);
    if (!peer || peer->ended) break;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    peer = FindPeer(handle);
    if (!peer || peer->ended) break;
  }
  modalStack_.erase(std::find(modalStack_.begin(), modalStack_.end(), handle));
}

bool QtFrontEnd::WaitForInput() {
  if (inputs_.empty()) ProcessQtEvents(true, true);
  // The rest follows one by one as the caller takes messages (BeforePeek).
  FeedInput();
  return true;
}

void QtFrontEnd::BeforePeek(bool pumpStart) {
  if (held_ > 0) return;
  if (pumpStart) {
    ++pumps_;
    ProcessQtEvents(false, true);
    if (pumpHook_) pumpHook_(pumps_);
    sinceFlush_.restart();
  }
  // What the person did since the last pump is what this pump dispatches, one input for each
  // message the pump takes, so each is handed on after the one before it has run.
  FeedInput();
}

}  // namespace win::qt
