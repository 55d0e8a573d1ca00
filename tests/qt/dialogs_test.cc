// Dialogs from their templates as widgets, driven by a person's clicks and keys: the
// installation directory (101) with its browser (104), the word processor's path (109) with
// the program browser (105), the search window (108), and the message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include "setup/app/main_window.h"
#include "setup/app/sequence/install_dir.h"
#include "setup/app/sequence/search.h"
#include "setup/config/setup_config.h"
#include "setup/resources/resources.h"
#include "setup/titlecfg/word_processor.h"
#include "setup/windows/frontend.h"
#include "setup/windows/qt/ansi_text.h"
#include "setup/windows/qt/qt_decoration.h"
#include "setup/windows/qt/qt_frontend.h"
#include "setup/windows/qt/qt_widgets.h"
#include "tests/qt/gui_driver.h"
#include "tests/support/scratch_drives.h"

namespace qt_test {
namespace {

using win::qt::FromAnsi;

// Gives each test a Qt session, two scratch drives (C: and a CD-ROM D:) and a shown main window
// that owns the dialogs. Tests queue the user's actions in a GuiDriver, then make the blocking
// call that opens the dialog, and check afterwards what the actions saw.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.AddDrive('C');
    drives_.AddDrive('D', dos::DriveKind::cdrom);
    drives_.WriteFile("C:\\SETUP.INI", "[SETUP]\r\nApplication Name=Book\r\n");
    // The browser tests depend on this tree: C:\TITLES has the single subdirectory OLD, and
    // C:\WINWORD has one program, so a list of length one means that the browser has arrived
    // there.
    drives_.MakeDir("C:\\TITLES\\OLD");
    drives_.WriteFile("C:\\WINWORD\\WINWORD.EXE", "stand-in");
    setup::SetupStrings& strings = setup::GetSetupStrings();
    strings.applicationName = "Book";
    // The ampersand and the apostrophe are deliberate: DoubledAmpersandShowsAsOne compares this
    // paragraph with its own drawing of the same words.
    strings.exeDirText = "Setup will install Tom & Jerry's Book here.";
    strings.exeDir2Text = "Type another directory to install it elsewhere.";
    frame_ = std::make_unique<setup::SetupMainWindow>("C:");
    frame_->ShowMaximized();
    Settle();
  }
  // The window is destroyed here, before the drives and the Qt session that the members below
  // hold. The strings are process-wide and go back to their defaults.
  void TearDown() override {
    frame_.reset();
    setup::GetSetupStrings() = {};
  }

  // Runs the installation-directory stage for a new installation from `suggestion`.
  int ChooseDirectory(std::string& directory) {
    setup::SetupConfig config;
    config.installType = "FULL";
    return setup::ChooseInstallDir(directory, 1, config, frame_.get());
  }

  // Declared first so that it is destroyed last, after the window and the drives.
  QtSession session_;
  support::ScratchDrives drives_;
  std::unique_ptr<setup::SetupMainWindow> frame_;
};

// The widget class that shows a control of `kind`.
bool ShownAs(QWidget* widget, res::ControlKind kind) {
  // Both push button kinds share one widget class; the caller tells them apart by isDefault(). A
  // kind that no case names falls through to false, so the test fails for it instead of passing
  // unnoticed.
  switch (kind) {
    case res::ControlKind::pushButton:
    case res::ControlKind::defPushButton:
      return qobject_cast<QPushButton*>(widget) != nullptr;
    case res::ControlKind::edit:
      return qobject_cast<QLineEdit*>(widget) != nullptr;
    case res::ControlKind::listBox:
      return qobject_cast<QListWidget*>(widget) != nullptr;
    case res::ControlKind::comboBox:
      return qobject_cast<QComboBox*>(widget) != nullptr;
    case res::ControlKind::groupBox:
      return qobject_cast<QGroupBox*>(widget) != nullptr;
    case res::ControlKind::checkBox:
      return qobject_cast<QCheckBox*>(widget) != nullptr;
    case res::ControlKind::staticText:
      // qobject_cast needs a class that declares Q_OBJECT; dynamic_cast asks nothing of the kind
      // from StaticWidget.
      return dynamic_cast<win::qt::StaticWidget*>(widget) != nullptr;
  }
  return false;
}

// win::Rect holds edges while QRect is built from a width and a height, hence the subtractions:
// left 0 and right 416 give a width of 416.
QRect Pixels(int x, int y, int cx, int cy) {
  const win::Rect r = win::DialogUnitsToPixels(x, y, cx, cy);
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

TEST_F(Dialogs, EveryTemplateBecomesWidgetsAtItsPlaces) {
  // Runs over the whole resource table, so a newly added template is checked without any change
  // here. The trace names the dialog by its number.
  for (const res::DialogTemplate& t : res::AllDialogs()) {
    SCOPED_TRACE(t.id);
    win::Dialog dialog(t.id, frame_.get());
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(true);
    Settle();
    QWidget* widget = session_.FrontEnd().WidgetOf(dialog);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), QStringLiteral("dialog%1").arg(t.id));
    EXPECT_EQ(widget->size(), Pixels(0, 0, t.cx, t.cy).size());
    EXPECT_EQ(widget->windowTitle(), FromAnsi(t.caption));
    // The close box must be there exactly when the template has a system menu, so two truth values
    // are compared and not just one flag tested.
    EXPECT_EQ(widget->windowFlags().testFlag(Qt::WindowCloseButtonHint),
              (t.style & res::WS_SYSMENU) != 0);
    const auto& children = dialog.Peer()->children;
    // Children and template controls are paired by index below, so a different count has to end
    // the test before the loop.
    ASSERT_EQ(children.size(), t.controls.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const res::ControlTemplate& c = t.controls[i];
      const win::WindowPeer* child = children[i].get();
      SCOPED_TRACE(c.id);
      QWidget* control = session_.FrontEnd().WidgetOf(*child);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->parentWidget(), widget);
      EXPECT_TRUE(ShownAs(control, c.kind));
      EXPECT_EQ(control->objectName(), QStringLiteral("control%1").arg(c.id));
      // isVisibleTo() leaves the parent's own state out, so a control that the template hides is
      // told apart from one that merely sits in a window not yet on the screen.
      EXPECT_EQ(control->isVisibleTo(widget), (c.style & res::WS_VISIBLE) != 0);
      QRect place = Pixels(c.x, c.y, c.cx, c.cy);
      // A drop-down list shows its one line; the template's height includes the list.
      if (c.kind == res::ControlKind::comboBox) place.setHeight(Pixels(0, 0, 0, 12).height());
      EXPECT_EQ(control->geometry(), place);
      // This covers push buttons and check boxes, the kinds here that derive from QAbstractButton;
      // other controls skip the text check.
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        EXPECT_EQ(button->text(), FromAnsi(c.text));
      }
      if (auto* push = qobject_cast<QPushButton*>(control)) {
        EXPECT_EQ(push->isDefault(), c.kind == res::ControlKind::defPushButton);
      }
    }
    // The dialog's own face is the light grey, where no control lies.
    const QImage image = widget->grab().toImage();
    // The mask drops the alpha byte, leaving red, green and blue at 0xC0 each. Pixel (1, 1) is
    // taken as a corner that no control covers.
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFFu, 0xC0C0C0u);
  }
}

TEST_F(Dialogs, DialogUnitsComeFromTheFontsAverageCharacter) {
  const QFontMetrics metrics(session_.FrontEnd().DialogFont());
  const int alphabet = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  const win::Size base = session_.FrontEnd().DialogBaseUnits();
  // The string has 52 letters, so dividing by 26 gives twice the average width, and adding 1
  // before halving rounds it: 312 / 26 = 12 and (12 + 1) / 2 = 6, while 338 / 26 = 13 gives 7.
  EXPECT_EQ(base.cx, (alphabet / 26 + 1) / 2);
  EXPECT_EQ(base.cy, metrics.height());
  // The font depends on the machine, so the fixed pixel sizes below are checked only for a 6 x 13
  // base. There, 277 * 6 / 4 = 415.5 becomes 416 and 107 * 13 / 8 = 173.875 becomes 174. The
  // checks above hold for other fonts and have already run.
  if (base.cx != 6 || base.cy != 13) GTEST_SKIP() << "the dialog font is not the classic 6 x 13";
  // The installation-directory dialog, 277 x 107 units, as on the system it was made for.
  EXPECT_EQ(Pixels(0, 0, 277, 107).size(), QSize(416, 174));
}

TEST_F(Dialogs, TypedDirectoryIsCreatedAfterTheQuestion) {
  // The steps are queued and started before ChooseDirectory, because that call comes back only
  // once the dialog is closed. They run in the order written, a When step waiting until its
  // condition holds.
  GuiDriver driver;
  QString shownCaption;
  QString seenText;
  driver
      .OnDialog(101,
                [&](QWidget* dialog) {
                  shownCaption = dialog->windowTitle();
                  // Typed in capitals; seventy characters do not fit a limit of 65.
                  ReplaceText(Edit(dialog, 1001), QString(70, QLatin1Char('X')));
                })
      .When(
          "70 characters typed", [] { return !Edit(DialogWidget(101), 1001)->text().isEmpty(); },
          [&] {
            QLineEdit* edit = Edit(DialogWidget(101), 1001);
            // The text is read before it is replaced: what is left of the seventy characters shows
            // the limit.
            seenText = edit->text();
            ReplaceText(edit, QStringLiteral("C:\\Titles\\Book"));
            Click(Button(DialogWidget(101), win::IDOK));
          })
      .OnMessageBox("does not exist.  Do you want Setup to create it?", win::IDYES);
  driver.Start();
  std::string directory = "C:\\BOOK";
  EXPECT_EQ(ChooseDirectory(directory), 1);
  // A step that was never reached would leave its checks without meaning, so the driver must have
  // finished; Pending() says what it was still waiting for.
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_EQ(shownCaption, QStringLiteral("Book Setup"));
  EXPECT_EQ(seenText, QString(65, QLatin1Char('X')));
  // The choice comes back in lower case whatever was typed, and the check for the created
  // directory finds it under capitals.
  EXPECT_EQ(directory, "c:\\titles\\book");
  EXPECT_TRUE(dos::Exists("C:\\TITLES\\BOOK"));
}

// The keys of an edit box as fingers expect them: the first edit's text selected when the
// dialog opens (typing replaces it), Shift with the arrows and Home/End selecting, Delete
// deleting, Ctrl with a letter typing nothing, and Ctrl+C, Ctrl+X and Ctrl+V.
TEST_F(Dialogs, EditBoxKeys) {
  // The edit box is looked up again at each use, since the dialog does not exist until
  // ChooseDirectory opens it.
  const auto edit = [] { return Edit(DialogWidget(101), 1001); };
  const auto clipboard = [] { return QGuiApplication::clipboard()->text(); };
  // The clipboard is shared by the whole application, so text left by something else could
  // otherwise pass for the copied letter.
  QGuiApplication::clipboard()->clear();
  GuiDriver driver;
  QString selectedAtStart;
  QString copied;
  driver
      .OnDialog(101,
                [&](QWidget* dialog) {
                  selectedAtStart = Edit(dialog, 1001)->selectedText();
                  QTest::keyClicks(Edit(dialog, 1001), QStringLiteral("ab"));
                })
      .When(
          "ab typed over the selection", [&] { return edit()->text() == QStringLiteral("ab"); },
          [&] {
            // From "ab": Home and Shift+Right select "a", Ctrl+C copies it and Delete leaves "b".
            // Ctrl+A must not type a letter, End drops any selection, and Ctrl+V appends the copy
            // to give "ba".
            PressKey(edit(), Qt::Key_Home);
            PressKey(edit(), Qt::Key_Right, Qt::ShiftModifier);
            PressKey(edit(), Qt::Key_C, Qt::ControlModifier);
            PressKey(edit(), Qt::Key_Delete);
            PressKey(edit(), Qt::Key_A, Qt::ControlModifier);
            PressKey(edit(), Qt::Key_End);
            PressKey(edit(), Qt::Key_V, Qt::ControlModifier);
          })
      .When(
          "a copied, deleted and pasted at the end",
          [&] { return edit()->text() == QStringLiteral("ba"); },
          [&] {
            // The copy has to be read now, because Ctrl+X below puts "ba" in its place.
            copied = clipboard();
            // The caret stands at the end after the paste, so Shift+Home selects the whole text
            // and the cut empties the box.
            PressKey(edit(), Qt::Key_Home, Qt::ShiftModifier);
            PressKey(edit(), Qt::Key_X, Qt::ControlModifier);
          })
      .When(
          "everything cut", [&] { return edit()->text().isEmpty(); },
          [&] {
            QTest::keyClicks(edit(), QStringLiteral("C:\\Titles\\Keys"));
            // Two steps left with Shift select "ys" at the end of "Keys"; typing "y" over them
            // leaves "Key", and Enter presses the default button.
            PressKey(edit(), Qt::Key_Left, Qt::ShiftModifier);
            PressKey(edit(), Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClicks(edit(), QStringLiteral("y"));  // over the "ys" selected
            PressKey(edit(), Qt::Key_Return);
          })
      .OnMessageBox("does not exist.  Do you want Setup to create it?", win::IDYES);
  driver.Start();
  std::string directory = "C:\\BOOK";
  EXPECT_EQ(ChooseDirectory(directory), 1);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_EQ(selectedAtStart, QStringLiteral("C:\\BOOK"));
  EXPECT_EQ(copied, QStringLiteral("a"));
  EXPECT_EQ(clipboard(), QStringLiteral("ba"));
  EXPECT_EQ(directory, "c:\\titles\\key");
}

// Without a window manager (as offscreen) every dialog and message box is framed by the
// front-end: a border and a caption with its title around it, by which it can be dragged.
TEST_F(Dialogs, FramesWithoutAWindowManager) {
  // The frames exist only where no window manager draws its own, so on another platform plugin the
  // test ends here.
  ASSERT_FALSE(win::qt::WindowManagerDecorates());
  GuiDriver driver;
  QRect dialogBefore;
  QRect frameBefore;
  QString caption;
  QPoint moved;
  bool boxFramed = false;
  driver
      .OnDialog(101,
                [&](QWidget* dialog) {
                  QWidget* frame = win::qt::DecorationOf(dialog);
                  // An ASSERT leaves only the enclosing lambda, not the test; the dialog is then
                  // still open and the driver's step has ended early.
                  ASSERT_NE(frame, nullptr);
                  ASSERT_TRUE(frame->isVisible());
                  // Both rectangles are taken before the drag, because the expected border is
                  // worked out from them after the dialog has gone.
                  dialogBefore = dialog->geometry();
                  frameBefore = frame->geometry();
                  caption = dialog->windowTitle();
                  // Dragged by its caption, 30 pixels right and 20 down.
                  const QPoint grip(frame->width() / 2, win::qt::kDecorationBorder + 5);
                  // `at` is a point within the frame, and the global point is worked out at each
                  // send, so it follows the frame once that has moved. sendEvent delivers at once,
                  // which lets the dialog's new place be read straight after the release.
                  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
                    QMouseEvent event(type, QPointF(at), QPointF(frame->mapToGlobal(at)),
                                      Qt::LeftButton, held, {});
                    QApplication::sendEvent(frame, &event);
                  };
                  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
                  send(QEvent::MouseMove, grip + QPoint(30, 20), Qt::LeftButton);
                  // On a release Qt reports the buttons still held, so the left one is no longer
                  // among them. The dialog must end up 30 and 20 pixels away in total, so the
                  // release may not add a second shift.
                  send(QEvent::MouseButtonRelease, grip + QPoint(30, 20), Qt::NoButton);
                  moved = dialog->geometry().topLeft() - dialogBefore.topLeft();
                  Click(Button(dialog, win::IDOK));
                })
      .OnMessageBox("does not exist.  Do you want Setup to create it?", win::IDYES,
                    [&](QMessageBox* box) {
                      QWidget* frame = win::qt::DecorationOf(box);
                      // Containing the box without being equal to it means that the frame is
                      // really larger and leaves a border to see.
                      boxFramed = frame && frame->isVisible() &&
                                  frame->geometry().contains(box->geometry()) &&
                                  frame->geometry() != box->geometry();
                    });
  driver.Start();
  std::string directory = "C:\\BOOK";
  ChooseDirectory(directory);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_EQ(caption, QStringLiteral("Book Setup"));
  // The frame reaches one border beyond the dialog on the left, right and bottom, and a border
  // plus the caption height at the top. adjusted() moves edges, so the left and top amounts are
  // negative.
  EXPECT_EQ(frameBefore,
            dialogBefore.adjusted(-win::qt::kDecorationBorder,
                                  -win::qt::kDecorationBorder - win::qt::kDecorationCaption,
                                  win::qt::kDecorationBorder, win::qt::kDecorationBorder));
  EXPECT_EQ(moved, QPoint(30, 20));
  EXPECT_TRUE(boxFramed);
}

// With a window manager, dialogs and message boxes ask it for a dialog frame: a caption and
// no minimise or maximise button. A dialog spells its hints out (Qt adds none of its own) and
// has a close box only with a system menu; a message box takes the dialog hints Qt gives it.
TEST_F(Dialogs, AskForADialogFrame) {
  // These checks are shared by the dialog and the message box; the hints in which the two differ
  // are tested separately in the dialog's step.
  const auto frameAsked = [](const QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    return window->windowType() == Qt::Dialog && flags.testFlag(Qt::WindowTitleHint) &&
           !flags.testFlag(Qt::WindowMinimizeButtonHint) &&
           !flags.testFlag(Qt::WindowMaximizeButtonHint);
  };
  bool dialogAsked = false;
  bool boxAsked = false;
  bool boxModal = false;
  GuiDriver driver;
  driver
      .OnDialog(101,
                [&](QWidget* dialog) {
                  const Qt::WindowFlags flags = dialog->windowFlags();
                  // CustomizeWindowHint is what stops Qt from adding its default title bar hints,
                  // so it is required of the dialog only. The close box is compared with the
                  // system menu hint: both present or both absent.
                  dialogAsked = frameAsked(dialog) && flags.testFlag(Qt::CustomizeWindowHint) &&
                                flags.testFlag(Qt::WindowCloseButtonHint) ==
                                    flags.testFlag(Qt::WindowSystemMenuHint);
                  Click(Button(dialog, win::IDOK));
                })
      .OnMessageBox("does not exist.  Do you want Setup to create it?", win::IDYES,
                    [&](QMessageBox* box) {
                      boxAsked = frameAsked(box);
                      boxModal = box->windowModality() == Qt::ApplicationModal;
                    });
  driver.Start();
  std::string directory = "C:\\BOOK";
  ChooseDirectory(directory);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_TRUE(dialogAsked);
  EXPECT_TRUE(boxAsked);
  EXPECT_TRUE(boxModal);
}

TEST_F(Dialogs, EmptyDirectoryBeepsAndKeepsTheFocus) {
  GuiDriver driver;
  bool focusOnEdit = false;
  driver
      .OnDialog(101,
                [&](QWidget* dialog) {
                  // An empty path must be refused with the dialog left open, so the next step can
                  // wait for the beep instead of a new window.
                  ReplaceText(Edit(dialog, 1001), QString());
                  // Enter in the edit box presses the default button.
                  PressKey(Edit(dialog, 1001), Qt::Key_Return);
                })
      .When(
          "the beep", [&] { return !session_.FrontEnd().Beeps().empty(); },
          [&] {
            QWidget* dialog = DialogWidget(101);
            // The focus is read before Esc, while the dialog is still there. Esc then cancels,
            // which gives the result 0 below.
            focusOnEdit = QApplication::focusWidget() == Edit(dialog, 1001);
            PressKey(dialog, Qt::Key_Escape);
          });
  driver.Start();
  std::string directory = "C:\\BOOK";
  EXPECT_EQ(ChooseDirectory(directory), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  // Comparing the whole list also rules out a second beep.
  EXPECT_EQ(session_.FrontEnd().Beeps(), std::vector<win::UINT>{win::MB_ICONEXCLAMATION});
  EXPECT_TRUE(focusOnEdit);
}

// The paragraph's "&" was doubled by the dialog; on the screen it is one ampersand and marks
// no mnemonic: the label looks exactly like the text drawn without any mnemonic handling.
TEST_F(Dialogs, DoubledAmpersandShowsAsOne) {
  GuiDriver driver;
  QImage shown, expected;
  driver.OnDialog(101, [&](QWidget* dialog) {
    QWidget* label = Control(dialog, 1000);
    // Both pictures use RGB32, so a difference in alpha or pixel format cannot make them unequal.
    shown = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    expected = QImage(label->size(), QImage::Format_RGB32);
    // The same grey as the dialog's face; the label's background must match it for the pictures to
    // be equal.
    expected.fill(QColor(192, 192, 192));
    QPainter painter(&expected);
    painter.setFont(label->font());
    painter.setPen(Qt::black);
    // Qt::TextShowMnemonic is left out on purpose: without it drawText paints "&" as an ordinary
    // character. The text is the two strings from SetUp with an empty line between them.
    painter.drawText(QRect(QPoint(0, 0), label->size()),
                     Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextExpandTabs,
                     QStringLiteral("Setup will install Tom & Jerry's Book here.\n\nType another "
                                    "directory to install it elsewhere."));
    // Painting is finished before the step ends, so the picture is complete when it is compared
    // after the dialog has closed.
    painter.end();
    PressKey(dialog, Qt::Key_Escape);
  });
  driver.Start();
  std::string directory = "C:\\BOOK";
  ChooseDirectory(directory);
  ASSERT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_EQ(shown, expected);
}

TEST_F(Dialogs, BrowseByMnemonicWalksTheDirectoryTree) {
  GuiDriver driver;
  QStringList drives, firstLines;
  QString currentAfterDoubleClick;
  driver
      .OnDialog(101,
                [](QWidget* dialog) {
                  // The trailing backslash is part of the test: the browser must still open in
                  // c:\titles.
                  ReplaceText(Edit(dialog, 1001), QStringLiteral("c:\\titles\\"));
                  PressKey(dialog, Qt::Key_B, Qt::AltModifier);
                })
      .OnDialog(104,
                [&](QWidget* dialog) {
                  QComboBox* combo = Combo(dialog, 1137);
                  // Drives and directory lines are read before the double click, since moving to
                  // another directory refills the list.
                  for (int i = 0; i < combo->count(); ++i) drives << combo->itemText(i);
                  QListWidget* list = List(dialog, 1121);
                  // The list holds the path from the root down to the current directory and then
                  // its subdirectories: "c:\", "titles", "old". The last line is therefore the
                  // subdirectory to open.
                  for (int i = 0; i < list->count(); ++i) firstLines << list->item(i)->text();
                  // "old" below c:\titles: a double click moves there.
                  DoubleClickLine(list, list->count() - 1);
                })
      .When(
          "moved into c:\\titles\\old",
          [] {
            // DialogWidget gives null while no such dialog is open, so the condition tests it
            // before looking for the edit box.
            QWidget* dialog = DialogWidget(104);
            return dialog && Edit(dialog, 1088)->text() == QStringLiteral("c:\\titles\\old");
          },
          [&] {
            QWidget* dialog = DialogWidget(104);
            currentAfterDoubleClick = Edit(dialog, 1088)->text();
            Click(Button(dialog, 1004));
          })
      .OnDialog(101, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); })
      .OnMessageBox("already exists", win::IDYES);
  driver.Start();
  std::string directory = "C:\\BOOK";
  EXPECT_EQ(ChooseDirectory(directory), 1);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  // DOS drives and paths, never the host's folders.
  EXPECT_EQ(drives, (QStringList{"c:", "d:"}));
  EXPECT_EQ(firstLines, (QStringList{"c:\\", "titles", "old"}));
  EXPECT_EQ(currentAfterDoubleClick, QStringLiteral("c:\\titles\\old"));
  EXPECT_EQ(directory, "c:\\titles\\old");
}

TEST_F(Dialogs, BrowseCancelLeavesTheTypedText) {
  GuiDriver driver;
  QString after;
  driver
      .OnDialog(101,
                [](QWidget* dialog) {
                  ReplaceText(Edit(dialog, 1001), QStringLiteral("c:\\titles\\"));
                  Click(Button(dialog, 1005));
                })
      .OnDialog(104,
                [](QWidget* dialog) {
                  // Picking the other drive from the drop-down list moves to its root.
                  QComboBox* combo = Combo(dialog, 1137);
                  // Calling activated() emits the signal as if the second line had been picked;
                  // index 0 is c: and index 1 is d:.
                  combo->showPopup();
                  combo->activated(1);
                  combo->hidePopup();
                })
      .When(
          "moved to d:",
          [] {
            QWidget* dialog = DialogWidget(104);
            return dialog && Edit(dialog, 1088)->text() == QStringLiteral("d:\\");
          },
          [] { Click(Button(DialogWidget(104), win::IDCANCEL)); })
      .OnDialog(101, [&](QWidget* dialog) {
        after = Edit(dialog, 1001)->text();
        Click(Button(dialog, win::IDCANCEL));
      });
  driver.Start();
  std::string directory = "C:\\BOOK";
  EXPECT_EQ(ChooseDirectory(directory), 0);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  EXPECT_EQ(after, QStringLiteral("c:\\titles\\"));
}

TEST_F(Dialogs, WordProcessorPathIsTypedInLowerCaseOrBrowsedFor) {
  GuiDriver driver;
  QString typed;
  driver
      .OnDialog(109,
                [](QWidget* dialog) {
                  // Seventeen characters, with the accented capital counted as one: "C:\" is 3,
                  // "ÉCRIT\" is 6 and "WORD.EXE" is 8. The next step waits for that length, so it
                  // reads the text only once the last key has arrived.
                  ReplaceText(Edit(dialog, 1002), QStringLiteral("C:\\ÉCRIT\\WORD.EXE"));
                })
      .When(
          "the path typed", [] { return Edit(DialogWidget(109), 1002)->text().size() == 17; },
          [&] {
            QWidget* dialog = DialogWidget(109);
            // Read before Browse is pressed, because the browsed program later takes the place of
            // the typed path.
            typed = Edit(dialog, 1002)->text();
            Click(Button(dialog, 1005));
          })
      .OnDialog(105,
                [](QWidget* dialog) {
                  // The directory is found by its text and not by a fixed line, so another
                  // directory on the scratch drive does not break the step.
                  QListWidget* directories = List(dialog, 1121);
                  for (int i = 0; i < directories->count(); ++i)
                    if (directories->item(i)->text() == QStringLiteral("winword"))
                      DoubleClickLine(directories, i);
                })
      .When(
          "winword.exe listed",
          [] {
            QWidget* dialog = DialogWidget(105);
            return dialog && List(dialog, 1120)->count() == 1;
          },
          [] {
            QWidget* dialog = DialogWidget(105);
            ClickLine(List(dialog, 1120), 0);
            Click(Button(dialog, win::IDOK));
          })
      .OnDialog(109, [](QWidget* dialog) { Click(Button(dialog, win::IDOK)); });
  driver.Start();
  std::string chosen;
  EXPECT_EQ(setup::ChooseWordProcessor({}, chosen, frame_.get()), 1);
  EXPECT_TRUE(driver.Done()) << driver.Pending();
  // The edit box lower-cases what is typed, as it is typed, accented capitals of the Windows
  // character set included.
  EXPECT_EQ(typed, QStringLiteral("c:\\écrit\\word.exe"));
  // The result is the browsed program, not the path typed first.
  EXPECT_EQ(chosen, "c:\\winword\\winword.exe");
}

TEST_F(Dialogs, SearchWindowIsDrawnWhileTheSearchRuns) {
  // Several directories make the walk long enough for the timer to look in while it is still going
  // on.
  for (const char* dir : {"C:\\A\\B", "C:\\A\\C", "C:\\D"}) drives_.MakeDir(dir);
  // The search is one synchronous walk: what a person sees is what the window shows while it
  // runs, which a timer looks at between directories.
  QStringList seen;
  QTimer timer;
  // An interval of 0 fires whenever events are processed, so the window's text is seen only if the
  // search lets events through as it walks.
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // The label's text is the framework's; the widget draws it.
    for (win::WindowPeer* peer : win::TopLevelPeers()) {
      // The id is tested first, so the widget is looked up for the search window alone and not for
      // the other top-level windows.
      if (peer->id != 108 || !session_.FrontEnd().WidgetOf(*peer)->isVisible()) continue;
      const QString text = FromAnsi(peer->FindChild(1010)->text);
      // Only changes are noted, so the length of the list counts different texts in a row and not
      // timer ticks.
      if (seen.isEmpty() || seen.back() != text) seen << text;
    }
  });
  timer.start();
  // No file has this name, so the search cannot end early on a match.
  setup::StringList once{"NOSUCH.EXE"}, all, found;
  setup::SearchEarlierVersions(frame_.get(), once, all, found);
  timer.stop();
  // Shown empty, then with the first directory while the walk went on; gone at the end.
  EXPECT_GE(seen.size(), 2) << seen.join(",").toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("c:"))) << seen.join(",").toStdString();
  // The search must take its window away itself; nothing in the test closes it.
  EXPECT_EQ(DialogWidget(108), nullptr);
}

struct BoxCase {
  const char* name;
  win::UINT style;
  // Compared in order and with the raw label text, so "&Yes" includes its mnemonic mark.
  QStringList buttons;  // in order
  QMessageBox::Icon icon;
  int onEscape;  // 0: Esc does nothing
};

TEST_F(Dialogs, MessageBoxesCarryTheirButtonsIconsAndEscape) {
  const BoxCase cases[] = {
      {"warning OK", win::MB_OK | win::MB_ICONEXCLAMATION, {"OK"}, QMessageBox::Warning, win::IDOK},
      {"warning OK/Cancel",
       win::MB_OKCANCEL | win::MB_ICONEXCLAMATION,
       {"OK", "Cancel"},
       QMessageBox::Warning,
       win::IDCANCEL},
      {"no icon", win::MB_OKCANCEL, {"OK", "Cancel"}, QMessageBox::NoIcon, win::IDCANCEL},
      {"question Yes/No",
       win::MB_YESNO | win::MB_ICONQUESTION,
       {"&Yes", "&No"},
       QMessageBox::Question,
       0},
      {"information OK",
       win::MB_OK | win::MB_ICONINFORMATION,
       {"OK"},
       QMessageBox::Information,
       win::IDOK},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    bool plain = false;
    QColor face;
    bool escapedAway = true;
    // The look at the box is scheduled first, because MessageBox blocks in its own event loop and
    // this runs once that loop starts. The captured locals outlive it, as the call returns only
    // after the box is answered.
    QTimer::singleShot(0, [&] {
      QMessageBox* box = ActiveMessageBox();
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      icon = box->icon();
      caption = box->windowTitle();
      // The text contains "<b>", which Qt's automatic detection could take for markup; plain text
      // format keeps the brackets visible.
      plain = box->textFormat() == Qt::PlainText;
      face = box->palette().color(QPalette::Window);
      PressKey(box, Qt::Key_Escape);
      // Read straight after the key, before the fallback click closes the box by another way.
      escapedAway = !box->isVisible();
      // A box that Esc cannot close is answered with its last button.
      if (!escapedAway) Click(box->buttons().last());
    });
    // The answer is the value for Esc where Esc closes the box; for Yes/No it comes from the click
    // on the last button.
    const int answer = win::MessageBox(frame_.get(), "Tom & Jerry <b>", "tinstall", c.style);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(caption, QStringLiteral("tinstall"));
    EXPECT_TRUE(plain);
    EXPECT_EQ(face, QColor(192, 192, 192));
    // A Yes/No box has no Cancel answer to give, so Esc must leave it open; in the other cases Esc
    // gives Cancel, or OK when that is the single button.
    if (c.onEscape != 0) {
      EXPECT_TRUE(escapedAway);
      EXPECT_EQ(answer, c.onEscape);
    } else {
      EXPECT_FALSE(escapedAway);
    }
  }
}

}  // namespace
}  // namespace qt_test
