// The widgets that stand for the framework's windows. They draw the framework's state and
// report what the window system does to them (a resize of the background window, a click on
// a dialog's close box); they never run program code themselves.
#pragma once

#include <QDialog>
#include <QWidget>

namespace win::qt {

class QtFrontEnd;

// The property that ties a widget (and a list's viewport) to its framework window.
inline constexpr char kHandleProperty[] = "tinstallHandle";

// Shows the pixels the program painted.
class FrameWidget : public QWidget {
 public:
  FrameWidget(QtFrontEnd& frontEnd, uint32_t handle);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // The background window has no system menu, so nothing closes it but the program.
  void closeEvent(QCloseEvent* event) override;

 private:
  QtFrontEnd& frontEnd_;
  uint32_t handle_;
};

class DialogWidget : public QDialog {
 public:
  DialogWidget(QtFrontEnd& frontEnd, uint32_t handle, QWidget* owner, bool systemMenu);

  // Esc and Enter reach the dialog manager as framework input; Qt's own handling stays off.
  void reject() override {}
  void accept() override {}

 protected:
  // The close box is the system menu's Close: WM_CLOSE, which a dialog takes as Cancel.
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QtFrontEnd& frontEnd_;
  uint32_t handle_;
  bool systemMenu_;
};

// A static control: text with its mnemonic underlined and "&&" shown as one ampersand,
// aligned and wrapped as the style says, a black frame, or the program's own pixels.
class StaticWidget : public QWidget {
 public:
  StaticWidget(QtFrontEnd& frontEnd, uint32_t handle, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QtFrontEnd& frontEnd_;
  uint32_t handle_;
};

}  // namespace win::qt
