// Drives the real widgets of the Qt front-end the way a person would, while the program waits
// in its dialogs: a list of steps, each run once its condition holds, checked whenever Qt's
// event loop runs (so from inside the program's modal loops). A run that gets stuck is ended
// after a deadline by answering every box and dialog with its way out, and the test fails.
//
//   GuiDriver driver;
//   driver.OnDialog(101, [&](QWidget* dialog) { ReplaceText(Edit(dialog, 1001), "c:\\book"); ...
//   }); driver.OnMessageBox("does not exist", win::IDYES); driver.Start();
//   ... run the program ...
//   EXPECT_TRUE(driver.Done()) << driver.Pending();
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace qt_test {

// The widgets of the front-end by the names it gives them.
QWidget* DialogWidget(int templateId);  // the visible dialog of that template, or nullptr
QPushButton* Button(QWidget* dialog, int id);
QLineEdit* Edit(QWidget* dialog, int id);
QListWidget* List(QWidget* dialog, int id);
QComboBox* Combo(QWidget* dialog, int id);
QWidget* Control(QWidget* dialog, int id);
// The message box on top, or nullptr.
QMessageBox* ActiveMessageBox();
QAbstractButton* BoxButton(QMessageBox* box, int answer);

// Input as a person gives it.
void Click(QWidget* widget);
// Clicks into the edit box, takes its text away with End and Backspace, and types `text`.
void ReplaceText(QLineEdit* edit, const QString& text);
void ClickLine(QListWidget* list, int line);
void DoubleClickLine(QListWidget* list, int line);
void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

class GuiDriver {
 public:
  using Condition = std::function<bool()>;
  using Action = std::function<void()>;

  explicit GuiDriver(int deadlineMs = 20000);
  ~GuiDriver();

  GuiDriver& When(std::string name, Condition ready, Action act);
  // When dialog `templateId` is the modal window on top.
  GuiDriver& OnDialog(int templateId, std::function<void(QWidget*)> act);
  // When the box on top contains `piece`: clicks the button of `answer`, after `look` (if
  // given) has seen the box.
  GuiDriver& OnMessageBox(std::string piece, int answer,
                          std::function<void(QMessageBox*)> look = nullptr);
  // Any number of boxes containing `piece`, answered `answer`, whenever they come (checked
  // before the steps).
  GuiDriver& AlwaysAnswer(std::string piece, int answer);

  void Start();
  bool Done() const { return next_ == steps_.size(); }
  bool TimedOut() const { return timedOut_; }
  std::string Pending() const;

 private:
  struct Step {
    std::string name;
    Condition ready;
    Action act;
  };
  void Tick();
  void Escape();

  std::vector<Step> steps_;
  std::vector<std::pair<std::string, int>> always_;
  size_t next_ = 0;
  QTimer timer_;
  int deadlineMs_;
  qint64 started_ = 0;
  bool timedOut_ = false;
  bool busy_ = false;
};

}  // namespace qt_test

namespace win::qt {
class QtFrontEnd;
}

namespace qt_test {

// A fresh Qt front-end for one test; the framework's windows must be gone when it goes.
class QtSession {
 public:
  QtSession();
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;
  win::qt::QtFrontEnd& FrontEnd() const { return *frontEnd_; }

 private:
  win::qt::QtFrontEnd* frontEnd_;
};

// Lets Qt and the framework run what is waiting: repaints, input handed on, resizes learnt.
void Settle();

}  // namespace qt_test
