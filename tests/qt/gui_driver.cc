/*
 * Plays a scripted person against live Qt widgets from a zero-interval timer. When, OnDialog and
 * OnMessageBox append steps, Start notes the time and begins the ticks, and Tick takes at most one
 * step per call, in the order added, from whichever event loop is running. The built-in conditions
 * and actions look widgets up by object name each time instead of keeping pointers between ticks.
 * Past the deadline no more steps are taken, and Escape tries to close one modal window per tick.
 * QtSession separately gives one test its own front-end.
 */
#include "tests/qt/gui_driver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QScreen>
#include <QTest>

#include "setup/windows/framework.h"
#include "setup/windows/qt/qt_frontend.h"
#include "tests/qt/front_end_seam.h"
#include "tests/qt/screen_capture.h"

namespace qt_test {

QWidget* DialogWidget(int templateId) {
  const QString name = QStringLiteral("dialog%1").arg(templateId);
  // Hidden top-level widgets are listed too, so a dialog that was closed but not yet destroyed
  // could match by name; the visibility test rules it out.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible()) return widget;
  return nullptr;
}

QWidget* Control(QWidget* dialog, int id) {
  // A null dialog gives a null control, so the typed lookups below can be chained onto
  // DialogWidget. They also give nullptr when the control exists but is of another class.
  return dialog ? dialog->findChild<QWidget*>(QStringLiteral("control%1").arg(id)) : nullptr;
}
QPushButton* Button(QWidget* dialog, int id) {
  return qobject_cast<QPushButton*>(Control(dialog, id));
}
QLineEdit* Edit(QWidget* dialog, int id) {
  return qobject_cast<QLineEdit*>(Control(dialog, id));
}
QListWidget* List(QWidget* dialog, int id) {
  return qobject_cast<QListWidget*>(Control(dialog, id));
}
QComboBox* Combo(QWidget* dialog, int id) {
  return qobject_cast<QComboBox*>(Control(dialog, id));
}

QMessageBox* ActiveMessageBox() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

QAbstractButton* BoxButton(QMessageBox* box, int answer) {
  return box ? box->findChild<QAbstractButton*>(QStringLiteral("button%1").arg(answer)) : nullptr;
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

void ReplaceText(QLineEdit* edit, const QString& text) {
  Click(edit);
  QTest::keyClick(edit, Qt::Key_End);
  // The click may leave the cursor inside the text, hence End first. The length is read once,
  // before anything is deleted: "abc" gets exactly three Backspaces.
  for (qsizetype i = edit->text().size(); i > 0; --i) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

void ClickLine(QListWidget* list, int line) {
  // Item views take mouse input on their viewport, and visualItemRect is in viewport coordinates,
  // so the click has to go there and not to the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(line)).center());
}

void DoubleClickLine(QListWidget* list, int line) {
  // Taken once, so both clicks hit the same point even if the first one scrolls the list.
  const QPoint at = list->visualItemRect(list->item(line)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget, key, modifiers);
}

GuiDriver::GuiDriver(int deadlineMs) : deadlineMs_(deadlineMs) {
  // A zero timer runs whenever Qt's loop does, also during the short spells in which the
  // front-end lets Qt repaint while the program works (the search window).
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

GuiDriver::~GuiDriver() {
  timer_.stop();
}

GuiDriver& GuiDriver::When(std::string name, Condition ready, Action act) {
  steps_.push_back(Step{std::move(name), std::move(ready), std::move(act)});
  return *this;
}

GuiDriver& GuiDriver::OnDialog(int templateId, std::function<void(QWidget*)> act) {
  return When(
      "dialog " + std::to_string(templateId),
      [templateId] {
        QWidget* dialog = DialogWidget(templateId);
        // Being visible is not enough: a dialog covered by a message box is still visible, but
        // cannot take input until the box is gone.
        return dialog && QApplication::activeModalWidget() == dialog;
      },
      [templateId, act] { act(DialogWidget(templateId)); });
}

GuiDriver& GuiDriver::OnMessageBox(std::string piece, int answer,
                                   std::function<void(QMessageBox*)> look) {
  return When(
      "box \"" + piece + "\"",
      [piece] {
        QMessageBox* box = ActiveMessageBox();
        return box && box->text().contains(QString::fromStdString(piece));
      },
      [answer, look] {
        QMessageBox* box = ActiveMessageBox();
        if (look) look(box);
        QAbstractButton* button = BoxButton(box, answer);
        // A fatal assertion leaves only this lambda. Tick has already counted the step as taken,
        // and the box stays up.
        ASSERT_NE(button, nullptr) << "the box has no button " << answer;
        Click(button);
      });
}

GuiDriver& GuiDriver::AlwaysAnswer(std::string piece, int answer) {
  always_.emplace_back(std::move(piece), answer);
  return *this;
}

void GuiDriver::Start() {
  // The deadline runs from here over the whole run, not afresh for each step.
  started_ = QDateTime::currentMSecsSinceEpoch();
  timer_.start();
}

std::string GuiDriver::Pending() const {
  std::string out;
  for (size_t i = next_; i < steps_.size(); ++i) out += (out.empty() ? "" : ", ") + steps_[i].name;
  return out.empty() ? "nothing" : out;
}

void GuiDriver::Tick() {
  // A step's own action can run a loop of the program (a click that opens a dialog); the
  // steps it waits for are run by that loop's ticks, not from inside this one.
  if (busy_) return;
  busy_ = true;
  // This also fires when every step is done but the loop still runs, and then reports "nothing" as
  // pending. The flag limits the failure and the screenshot to one per run.
  if (!timedOut_ && QDateTime::currentMSecsSinceEpoch() - started_ > deadlineMs_) {
    timedOut_ = true;
    // What the screen showed when the run got stuck.
    const QString shot = QDir::temp().filePath(
        QStringLiteral("tinstall-stuck-%1.png").arg(QCoreApplication::applicationPid()));
    CaptureScreen(QGuiApplication::primaryScreen()->size()).save(shot);
    ADD_FAILURE() << "the GUI run got stuck; still waiting for: " << Pending() << " (screen in "
                  << shot.toStdString() << ")";
  }
  if (timedOut_) {
    Escape();
    busy_ = false;
    return;
  }
  if (QMessageBox* box = ActiveMessageBox()) {
    for (const auto& [piece, answer] : always_) {
      // The first matching piece wins and ends the tick, so a step waiting for the same box never
      // sees it. That holds even if the box lacks the button; the ticks then end here until the
      // deadline.
      if (!box->text().contains(QString::fromStdString(piece))) continue;
      if (QAbstractButton* button = BoxButton(box, answer)) Click(button);
      busy_ = false;
      return;
    }
  }
  // As a person waits for what was typed to appear before looking at it.
  if (win::qt::QtFrontEnd* frontEnd = win::qt::ActiveQt();
      frontEnd && win::qt::QtFrontEndTestSeam::InputPending(*frontEnd)) {
    busy_ = false;
    return;
  }
  if (next_ < steps_.size() && steps_[next_].ready()) {
    // next_ moves on before the action runs, so Pending leaves out the step in progress. The
    // reference points into steps_, so an action must not add steps: growing the vector could move
    // the function being called.
    Step& step = steps_[next_++];
    step.act();
  }
  busy_ = false;
}

// Every box and dialog is left by its way out, so the program ends.
void GuiDriver::Escape() {
  QWidget* modal = QApplication::activeModalWidget();
  if (QMessageBox* box = qobject_cast<QMessageBox*>(modal)) {
    // Refusals are tried before OK, so OK is pressed only on a box that offers none of them. One
    // click per call, since the box may be gone after it.
    for (int answer : {win::IDCANCEL, win::IDNO, win::IDABORT, win::IDOK}) {
      if (QAbstractButton* button = BoxButton(box, answer)) {
        Click(button);
        return;
      }
    }
  } else if (modal) {
    PressKey(modal, Qt::Key_Escape);
  }
}

}  // namespace qt_test

namespace qt_test {

QtSession::QtSession() {
  auto frontEnd = std::make_unique<win::qt::QtFrontEnd>();
  // Ownership passes to the framework on the next line; this pointer is only borrowed and is good
  // until the front-end is replaced.
  frontEnd_ = frontEnd.get();
  win::SetFrontEnd(std::move(frontEnd));
}

QtSession::~QtSession() {
  // Waiting events are handled while the front-end they may concern is still installed.
  Settle();
  win::SetFrontEnd(nullptr);
}

void Settle() {
  // Handling one round of events can post more, hence several passes; the fixed count keeps a
  // steady source of events from holding the loop forever.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qt_test
