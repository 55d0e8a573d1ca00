// Message boxes, beeps and the wait cursor.
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/answer_recorder.h"
#include "setup/windows/qt/qt_decoration.h"
#include "setup/windows/qt/qt_frontend_native.h"

namespace win::qt {
namespace {

int ButtonId(QAbstractButton* clicked,
             const std::vector<std::pair<QAbstractButton*, int>>& buttons) {
  for (const auto& [button, id] : buttons)
    if (button == clicked) return id;
  return 0;
}

}  // namespace

// Builds the box from the style bits, runs it modally and returns the id of the chosen button. The
// transcript gets one entry before the box opens and one after it closes. A null disk means an
// ordinary box; otherwise an OK answer also inserts the requested disk.
int QtFrontEnd::MessageBox(Window* owner, std::string_view text, std::string_view caption,
                           UINT style, const DiskRequest* disk) {
  QWidget* parent = nullptr;
  // Even when the owner is a control, the box hangs on the widget of its top-level window. An
  // owner without a peer counts as no owner.
  if (owner && owner->Peer()) parent = WidgetOf(*owner->Peer()->TopLevel());
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("messagebox"));
  box.setWindowTitle(CaptionText(caption));
  // Qt would otherwise guess the format, and a text that looks like markup would lose its tags.
  box.setTextFormat(Qt::PlainText);
  box.setText(FromAnsi(text));
  box.setPalette(DialogPalette());
  box.setFont(dialogFont_);
  box.setWindowModality(Qt::ApplicationModal);
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }

  struct ButtonSpec {
    int id;
    const char* text;
    QMessageBox::ButtonRole role;
  };
  // The order of the specs matters: the default-button bits of the style count into this list.
  std::vector<ButtonSpec> specs;
  int escapeId = 0;  // Esc and the close box give this answer; 0: they do nothing
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      specs = {{IDOK, "OK", QMessageBox::AcceptRole},
               {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
      escapeId = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      specs = {{IDABORT, "&Abort", QMessageBox::RejectRole},
               {IDRETRY, "&Retry", QMessageBox::AcceptRole},
               {IDIGNORE, "&Ignore", QMessageBox::AcceptRole}};
      break;
    case MB_YESNOCANCEL:
      specs = {{IDYES, "&Yes", QMessageBox::YesRole},
               {IDNO, "&No", QMessageBox::NoRole},
               {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
      escapeId = IDCANCEL;
      break;
    case MB_YESNO:
      specs = {{IDYES, "&Yes", QMessageBox::YesRole}, {IDNO, "&No", QMessageBox::NoRole}};
      break;
    case MB_RETRYCANCEL:
      specs = {{IDRETRY, "&Retry", QMessageBox::AcceptRole},
               {IDCANCEL, "Cancel", QMessageBox::RejectRole}};
      escapeId = IDCANCEL;
      break;
    default:
      specs = {{IDOK, "OK", QMessageBox::AcceptRole}};
      escapeId = IDOK;  // a box with only OK takes Esc as OK
      break;
  }
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const ButtonSpec& spec : specs) {
    QPushButton* button = box.addButton(QString::fromLatin1(spec.text), spec.role);
    button->setObjectName(QStringLiteral("button%1").arg(spec.id));
    buttons.emplace_back(button, spec.id);
    if (spec.id == escapeId) box.setEscapeButton(button);
  }
  // MB_DEFBUTTON2 is 0x100, so the shift gives 1, which is No in a Yes/No box. MB_DEFBUTTON3 in
  // the same box gives 2, past the end, and falls back to the first button.
  const size_t defaultIndex = (style & MB_DEFMASK) >> 8;
  box.setDefaultButton(
      static_cast<QPushButton*>(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].first));

  // Without a Cancel (Yes/No, Abort/Retry/Ignore) a box has to be answered.
  class NoEscape : public QObject {
   public:
    // Returning true swallows the event before the box sees it. The close event is also ignored,
    // so that Qt takes the close as refused.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close) {
        event->ignore();
        return true;
      }
      return event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    }
  } noEscape;
  if (escapeId == 0) box.installEventFilter(&noEscape);

  // The local copy ties the shown and answered entries together, even if serial_ moves on while
  // the box is open.
  const int serial = ++serial_;
  transcript_.MessageBoxShown(serial, owner, text, caption, style);
  // The box's loop runs what is waiting, the background's repaint among it.
  ScheduleDrain();
  Decorate(&box);
  box.exec();
  // ButtonId gives 0 when no listed button was clicked, which works as "no answer" because the ids
  // used here are all nonzero. The Esc answer then stands in, or the first button where there is
  // none, such as IDYES in a Yes/No box.
  int answer = ButtonId(box.clickedButton(), buttons);
  if (answer == 0) answer = escapeId != 0 ? escapeId : buttons.front().second;

  // Answering OK to a disk prompt means the disk is in the drive.
  if (answer == IDOK && disk) transcript_.DiskInserted(*disk, InsertRequestedDisk(*disk));
  transcript_.MessageBoxAnswered(serial, answer, "by=person");

  if (recorder_) recorder_->MessageBoxAnswered(text, answer);
  SyncFocus();
  return answer;
}

// The sound is kept and logged, but Qt's beep takes no argument, so all kinds sound alike.
void QtFrontEnd::MessageBeep(UINT sound) {
  beeps_.push_back(sound);
  transcript_.Beep(sound);
  QApplication::beep();
}

// Qt keeps override cursors on a stack: after two calls with true, it takes two with false to get
// the normal cursor back.
void QtFrontEnd::SetWaitCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace win::qt
