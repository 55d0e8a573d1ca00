#include "setup/windows/qt/qt_frontend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <algorithm>
#include <typeinfo>

#include "setup/windows/file_dialog.h"
#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/answer_recorder.h"
#include "setup/windows/qt/qt_decoration.h"
#include "setup/windows/qt/qt_frontend_native.h"
#include "setup/windows/qt/qt_widgets.h"

namespace win::qt {
namespace {

// The system's 8-point dialog font: 6 x 13 pixels per average character on a 96 dpi screen.
constexpr int kDialogFontPixels = 11;
// Its alphabet is narrow in the lower case: a face is narrowed to this width of the 52
// letters, the narrow end of what still averages 6 pixels, so that the templates' longest
// one-line texts (dialog 106's) fit their controls as they did.
constexpr int kClassicAlphabetWidth = 296;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QFont MakeDialogFont() {
  // "MS Sans Serif" and "Helv" are not shipped; the first sans serif Debian has stands in.
  QString family;
  const QStringList families = QFontDatabase::families();
  for (const char* wanted : {"DejaVu Sans", "Liberation Sans", "FreeSans"}) {
    if (families.contains(QString::fromLatin1(wanted))) {
      family = QString::fromLatin1(wanted);
      break;
    }
  }
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kDialogFontPixels);
  // Faces wider than the classic one are narrowed to its average character, so that the
  // templates' texts fit their controls as they were laid out.
  const int width = QFontMetrics(font).horizontalAdvance(QString::fromLatin1(kAlphabet));
  if (width > kClassicAlphabetWidth)
    font.setStretch(std::clamp(100 * kClassicAlphabetWidth / width, 75, 100));
  return font;
}

}  // namespace

QPalette DialogPalette() {
  QPalette palette = QApplication::palette();
  const QColor face(DialogBackground().red, DialogBackground().green, DialogBackground().blue);
  const QColor text(DialogText().red, DialogText().green, DialogText().blue);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, face);
    palette.setColor(group, QPalette::Button, face);
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
    const bool disabled = group == QPalette::Disabled;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      palette.setColor(group, role, disabled ? QColor(128, 128, 128) : text);
  }
  return palette;
}

namespace {

// The file dialogs' directory list draws each line as the system's did: the path down to
// the current directory as open folders, each one step further in, then its subdirectories
// as closed folders one step further still.
constexpr int kFolderLevelRole = Qt::UserRole;
constexpr int kFolderIndent = 8;

class DirectoryLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(option.rect.left() +
                          index.data(kFolderLevelRole).toInt() * kFolderIndent);
    QStyledItemDelegate::paint(painter, indented, index);
  }
};

// The current directory of a file dialog, or "" for any other dialog.
std::string FileDialogDirectory(const WindowPeer& dialog) {
  const auto* files = dynamic_cast<const FileOpenDialog*>(dialog.Receiver());
  return files ? files->Directory() : std::string();
}

void DecorateDirectoryLine(QListWidgetItem& item, int line, const std::string& directory) {
  // "c:\" is one open folder, "c:\titles\book" three; the lines after them are closed.
  const int open = directory.size() <= 3
                       ? 1
                       : static_cast<int>(std::count(directory.begin(), directory.end(), '\\')) + 1;
  const bool isOpen = line < open;
  item.setData(kFolderLevelRole, isOpen ? line : open);
  item.setIcon(QApplication::style()->standardIcon(isOpen ? QStyle::SP_DirOpenIcon
                                                          : QStyle::SP_DirClosedIcon));
}

void DecorateDriveLine(QComboBox& combo, int line) {
  const QString text = combo.itemText(line);
  if (text.size() < 2 || text[1] != QLatin1Char(':')) return;
  const char letter = AnsiUpperChar(static_cast<char>(text[0].toLatin1()));
  QStyle::StandardPixmap pixmap = QStyle::SP_DriveHDIcon;
  switch (FileOpenDialog::DriveIconOf(letter)) {
    case DriveIcon::fixed:
      break;
    case DriveIcon::removable:
      pixmap = QStyle::SP_DriveFDIcon;
      break;
    case DriveIcon::cdrom:
      pixmap = QStyle::SP_DriveCDIcon;
      break;
    case DriveIcon::remote:
      pixmap = QStyle::SP_DriveNetIcon;
      break;
  }
  combo.setItemIcon(line, QApplication::style()->standardIcon(pixmap));
}

void TagWidget(QWidget* widget, uint32_t handle, QObject* filter) {
  widget->setProperty(kHandleProperty, handle);
  widget->installEventFilter(filter);
  widget->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

class QtFrontEnd::Dispatcher : public QObject {
 public:
  explicit Dispatcher(QtFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
  bool event(QEvent* event) override {
    if (event->type() != kDrainEvent) return QObject::event(event);
    frontEnd_.drainPosted_ = false;
    frontEnd_.Drain();
    return true;
  }

 private:
  QtFrontEnd& frontEnd_;
};

QtFrontEnd* ActiveQt() {
  return dynamic_cast<QtFrontEnd*>(&ActiveFrontEnd());
}

void PrepareApplication() {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  QApplication::setQuitOnLastWindowClosed(false);
}

QtFrontEnd::QtFrontEnd()
    : dialogFont_(MakeDialogFont()),
      dispatcher_(std::make_unique<Dispatcher>(*this)),
      filter_(MakeInputFilter(*this)) {
  // The program's fills and lines are not smoothed, as the system's GDI did not smooth them
  // (the gauge's two colours meet at one pixel column); its text (the gauge's percentage)
  // looks like the dialogs' own.
  paintFont_ = dialogFont_;
  // Average width as the system works it out: the alphabet's width / 26, halved, rounded up.
  const QFontMetrics metrics(dialogFont_);
  const int alphabet = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
  baseUnits_ = Size{(alphabet / 26 + 1) / 2, metrics.height()};
  sinceFlush_.start();
}

QtFrontEnd::~QtFrontEnd() = default;

QtFrontEnd::Native* QtFrontEnd::NativeOf(const WindowPeer& peer) const {
  return dynamic_cast<Native*>(peer.native.get());
}

QWidget* QtFrontEnd::WidgetOf(const WindowPeer& peer) const {
  const Native* native = NativeOf(peer);
  return native ? native->widget.data() : nullptr;
}

QWidget* QtFrontEnd::WidgetOf(const Window& window) const {
  return window.Peer() ? WidgetOf(*window.Peer()) : nullptr;
}

const QImage* QtFrontEnd::ImageOf(uint32_t handle) const {
  const WindowPeer* peer = FindPeer(handle);
  const Native* native = peer ? NativeOf(*peer) : nullptr;
  if (!native || native->image.isNull()) return nullptr;
  if (peer->kind == PeerKind::control && !native->programPainted) return nullptr;
  return &native->image;
}

Rect QtFrontEnd::DesktopRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? ToRect(screen->availableGeometry()) : Rect{0, 0, 640, 480};
}

Size QtFrontEnd::DialogBaseUnits() const {
  return baseUnits_;
}

// ---- Windows ----

void QtFrontEnd::WindowCreated(WindowPeer& peer) {
  auto native = std::make_unique<Native>();
  QWidget* widget = nullptr;
  if (peer.kind == PeerKind::frame) {
    widget = new FrameWidget(*this, peer.handle);
    widget->setObjectName(QStringLiteral("frame"));
  } else {
    QWidget* owner = peer.parent ? WidgetOf(*peer.parent) : nullptr;
    auto* dialog = new DialogWidget(*this, peer.handle, owner, (peer.style & res::WS_SYSMENU) != 0);
    dialog->setObjectName(QStringLiteral("dialog%1").arg(peer.id));
    dialog->setPalette(DialogPalette());
    dialog->setAutoFillBackground(true);
    dialog->setFont(dialogFont_);
    dialog->setFixedSize(peer.rect.right - peer.rect.left, peer.rect.bottom - peer.rect.top);
    widget = dialog;
    Decorate(dialog);
    for (auto& child : peer.children) {
      if (!builtInControl_ && child->Receiver()) builtInControl_ = &typeid(*child->Receiver());
      BuildControl(*child, dialog);
    }
  }
  TagWidget(widget, peer.handle, filter_.get());
  widget->setWindowTitle(CaptionText(peer.text));
  widget->setGeometry(ToQRect(peer.rect));
  native->widget = widget;
  native->ownsWidget = true;
  peer.native = std::move(native);
}

void QtFrontEnd::BuildControl(WindowPeer& control, QWidget* dialog) {
  QWidget* widget = nullptr;
  switch (control.control) {
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton: {
      auto* button = new QPushButton(dialog);
      button->setAutoDefault(true);
      button->setDefault(control.control == res::ControlKind::defPushButton);
      widget = button;
      break;
    }
    case res::ControlKind::checkBox:
      widget = new QCheckBox(dialog);
      break;
    case res::ControlKind::groupBox:
      widget = new QGroupBox(dialog);
      break;
    case res::ControlKind::edit: {
      auto* edit = new QLineEdit(dialog);
      edit->setContextMenuPolicy(Qt::NoContextMenu);
      edit->setAcceptDrops(false);
      edit->setDragEnabled(false);
      widget = edit;
      break;
    }
    case res::ControlKind::listBox: {
      auto* list = new QListWidget(dialog);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setUniformItemSizes(true);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setContextMenuPolicy(Qt::NoContextMenu);
      list->setIconSize(QSize(16, 12));
      if (control.id == FileOpenDialog::kDirectoryList)
        list->setItemDelegate(new DirectoryLineDelegate(list));
      TagWidget(list->viewport(), control.handle, filter_.get());
      widget = list;
      break;
    }
    case res::ControlKind::comboBox: {
      auto* combo = new QComboBox(dialog);
      const uint32_t handle = control.handle;
      QObject::connect(combo, &QComboBox::activated, combo, [this, handle, combo](int line) {
        WindowPeer* peer = FindPeer(handle);
        if (!peer) return;
        // The pick goes to the framework; until it has taken it the box shows what it holds.
        combo->setCurrentIndex(peer->selection);
        Input input;
        input.target = handle;
        input.topLevel = peer->TopLevel()->handle;
        input.message = WM_PICKLINE;
        input.wParam = static_cast<WPARAM>(line);
        input.line = line;
        Enqueue(input);
      });
      widget = combo;
      break;
    }
    case res::ControlKind::staticText:
      widget = new StaticWidget(*this, control.handle, dialog);
      break;
  }
  widget->setObjectName(QStringLiteral("control%1").arg(control.id));
  TagWidget(widget, control.handle, filter_.get());
  auto native = std::make_unique<Native>();
  native->widget = widget;
  control.native = std::move(native);
  for (Change change : {Change::geometry, Change::text, Change::list, Change::selection,
                        Change::checked, Change::enabled, Change::visible})
    Apply(control, change);
}

void QtFrontEnd::WindowDestroyed(WindowPeer& peer) {
  Native* native = NativeOf(peer);
  if (!native) return;
  if (recorder_ && peer.kind == PeerKind::dialog && peer.modal) recorder_->DialogClosed(peer.id);
  if (peer.kind == PeerKind::dialog && native->serial != 0)
    transcript_.DialogClosed(peer, native->serial);
  native->paint.reset();
  native->painter.reset();
  if (QWidget* widget = native->widget) {
    widget->hide();
    // Controls go with their dialog; a control destroyed on its own takes its widget along.
    if (native->ownsWidget || peer.kind == PeerKind::control) delete widget;
  }
  native->ownsWidget = false;
}

void QtFrontEnd::WindowChanged(WindowPeer& peer, Change change) {
  if (!NativeOf(peer)) return;
  Apply(peer, change);
  // What a shown modeless window says changes while the program works.
  if (change == Change::text) {
    const WindowPeer* dialog = peer.TopLevel();
    const Native* shown = NativeOf(*dialog);
    if (dialog->kind == PeerKind::dialog && !dialog->modal && dialog->visible && shown &&
        shown->serial != 0)
      transcript_.ModelessText(peer, shown->serial);
  }
  if (change == Change::focus || change == Change::ended || change == Change::redraw) return;
  // Work that runs for a long time without a pump (the search for earlier versions) still
  // has its window drawn.
  WindowPeer* top = peer.TopLevel();
  if (!top->visible || change == Change::visible) return;
  Native* native = NativeOf(*top);
  // The first change after a window came up is shown at once, later ones now and then.
  FlushScreen(native && native->freshlyShown);
  if (native) native->freshlyShown = false;
}

void QtFrontEnd::Apply(WindowPeer& peer, Change change) {
  Native* native = NativeOf(peer);
  QWidget* widget = native ? native->widget.data() : nullptr;
  if (!widget) return;

  if (peer.kind != PeerKind::control) {
    switch (change) {
      case Change::text:
        widget->setWindowTitle(CaptionText(peer.text));
        break;
      case Change::visible:
        if (peer.visible)
          ShowTopLevel(peer);
        else
          widget->hide();
        break;
      case Change::geometry:
        if (peer.kind == PeerKind::dialog)
          widget->setFixedSize(peer.rect.right - peer.rect.left, peer.rect.bottom - peer.rect.top);
        widget->setGeometry(ToQRect(peer.rect));
        break;
      case Change::enabled:
        widget->setEnabled(peer.enabled);
        break;
      case Change::focus:
        SyncFocus();
        break;
      default:
        break;
    }
    return;
  }

  switch (change) {
    case Change::geometry: {
      QRect place = ToQRect(peer.rect);
      // A drop-down list's template height includes the dropped list; closed it is one line.
      if (peer.control == res::ControlKind::comboBox) {
        const int closed = DialogUnitsToPixels(0, 0, 0, 12).bottom;
        auto* combo = static_cast<QComboBox*>(widget);
        combo->setMaxVisibleItems(
            std::max(1, (place.height() - closed) / QFontMetrics(dialogFont_).height()));
        place.setHeight(std::min(place.height(), closed));
      }
      widget->setGeometry(place);
      break;
    }
    case Change::text:
      switch (peer.control) {
        case res::ControlKind::pushButton:
        case res::ControlKind::defPushButton:
        case res::ControlKind::checkBox: {
          auto* button = static_cast<QAbstractButton*>(widget);
          button->setText(FromAnsi(peer.text));
          button->setShortcut(QKeySequence());
          break;
        }
        case res::ControlKind::groupBox:
          static_cast<QGroupBox*>(widget)->setTitle(FromAnsi(peer.text));
          break;
        case res::ControlKind::edit: {
          auto* edit = static_cast<QLineEdit*>(widget);
          const QString text = FromAnsi(peer.text);
          if (edit->text() != text) edit->setText(text);
          Apply(peer, Change::selection);
          break;
        }
        default:
          widget->update();
          break;
      }
      break;
    case Change::list: {
      const bool fileDialog = peer.parent && (peer.id == FileOpenDialog::kDirectoryList ||
                                              peer.id == FileOpenDialog::kDriveList);
      const std::string directory = fileDialog ? FileDialogDirectory(*peer.parent) : std::string();
      if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // Lines come one at a time; those already shown are kept.
        int keep = 0;
        while (keep < list->count() && keep < static_cast<int>(peer.items.size()) &&
               list->item(keep)->text() == FromAnsi(peer.items[static_cast<size_t>(keep)]))
          ++keep;
        while (list->count() > keep) delete list->takeItem(list->count() - 1);
        for (size_t i = static_cast<size_t>(keep); i < peer.items.size(); ++i)
          list->addItem(FromAnsi(peer.items[i]));
        if (!directory.empty() && peer.id == FileOpenDialog::kDirectoryList)
          for (int i = 0; i < list->count(); ++i)
            DecorateDirectoryLine(*list->item(i), i, directory);
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QSignalBlocker block(combo);
        combo->clear();
        for (const std::string& item : peer.items) combo->addItem(FromAnsi(item));
        if (!directory.empty() && peer.id == FileOpenDialog::kDriveList)
          for (int i = 0; i < combo->count(); ++i) DecorateDriveLine(*combo, i);
      }
      Apply(peer, Change::selection);
      break;
    }
    case Change::selection:
      if (auto* list = qobject_cast<QListWidget*>(widget)) {
        if (peer.selection >= 0 && peer.selection < list->count()) {
          list->setCurrentRow(peer.selection, QItemSelectionModel::ClearAndSelect);
          list->scrollToItem(list->item(peer.selection));
        } else {
          list->clearSelection();
          list->setCurrentRow(-1);
        }
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(peer.selection);
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        const int size = static_cast<int>(edit->text().size());
        const int start = std::min(static_cast<int>(peer.selStart), size);
        const int end = std::min(static_cast<int>(peer.selEnd), size);
        if (start == end)
          edit->setCursorPosition(end);
        else
          edit->setSelection(start, end - start);
      }
      break;
    case Change::checked:
      if (auto* check = qobject_cast<QCheckBox*>(widget)) check->setChecked(peer.checked);
      break;
    case Change::pushed:
    case Change::redraw:
      SyncPushed(peer);
      break;
    case Change::enabled:
      widget->setEnabled(peer.enabled);
      break;
    case Change::visible:
      widget->setVisible(peer.visible);
      break;
    case Change::focus:
      SyncFocus();
      break;
    case Change::ended:
      break;
  }
}

// A button shows its pushed state only while its redrawing is on; switched off, it keeps the
// look it had, so a latched Cancel stays down.
void QtFrontEnd::SyncPushed(WindowPeer& peer) {
  if (!peer.redraw) return;
  if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(peer))) {
    if (button->isDown() != peer.pushed) {
      button->setDown(peer.pushed);
      if (button->isVisible()) button->repaint();
    }
  }
}

void QtFrontEnd::ShowTopLevel(WindowPeer& peer) {
  Native* native = NativeOf(peer);
  QWidget* widget = native->widget;
  if (peer.kind == PeerKind::frame) {
    widget->setGeometry(ToQRect(peer.rect));
    widget->showMaximized();
  } else {
    if (peer.modal) widget->setWindowModality(Qt::ApplicationModal);
    widget->setGeometry(ToQRect(peer.rect));
    widget->show();
    widget->raise();
    widget->activateWindow();
    native->pumpAtShow = pumps_;
    native->freshlyShown = true;
    native->touched.clear();
    if (native->serial == 0) {
      native->serial = ++serial_;
      transcript_.DialogShown(peer, native->serial);
    }
    if (recorder_) {
      if (peer.modal)
        recorder_->DialogShown(peer.id);
      else
        recorder_->WindowShown(peer.id);
    }
  }
  SyncFocus();
  FlushScreen(true);
}

// Qt's focus follows the framework's: the focused control's widget, or the window itself
// when the control is hidden (the progress window's key catcher).
void QtFrontEnd::SyncFocus() {
  WindowPeer* focus = FocusPeer();
  if (!focus) return;
  WindowPeer* top = focus->TopLevel();
  QWidget* window = WidgetOf(*top);
  if (!window) return;
  QWidget* target = window;
  if (focus != top && focus->IsShown())
    if (QWidget* control = WidgetOf(*focus)) target = control;
  if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
  if (QApplication::focusWidget() != target) target->setFocus(Qt::OtherFocusReason);
}

}  // namespace win::qt
