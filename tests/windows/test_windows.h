// Small program classes for the framework tests: a dialog whose handlers are set by the test,
// and a frame window that records the messages it gets.
#pragma once

#include <functional>
#include <vector>

#include "setup/windows/framework.h"

namespace framework_test {

class ScriptedDialog : public win::Dialog {
 public:
  using win::Dialog::Dialog;

  std::function<bool(ScriptedDialog&)> onInit;
  std::function<void(ScriptedDialog&)> onOK;
  std::function<void(ScriptedDialog&)> onCancel;
  std::function<bool(ScriptedDialog&, int)> onCommand;
  std::function<bool(ScriptedDialog&, int, win::UINT)> onNotify;
  int okCalls = 0;

  bool OnInitDialog() override { return onInit ? onInit(*this) : win::Dialog::OnInitDialog(); }
  void OnOK() override {
    ++okCalls;
    if (onOK)
      onOK(*this);
    else
      win::Dialog::OnOK();
  }
  void OnCancel() override {
    if (onCancel)
      onCancel(*this);
    else
      win::Dialog::OnCancel();
  }
  bool OnCommand(int id) override { return onCommand ? onCommand(*this, id) : false; }
  bool OnNotify(int id, win::UINT code) override {
    return onNotify ? onNotify(*this, id, code) : false;
  }
};

struct Received {
  win::UINT message;
  win::WPARAM wParam;
  win::LPARAM lParam;
};

class RecordingFrame : public win::FrameWindow {
 public:
  std::vector<Received> received;
  std::function<win::LRESULT(win::UINT, win::WPARAM, win::LPARAM)> onUser;

  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override {
    if (message != win::WM_SETFOCUS && message != win::WM_KILLFOCUS && message != win::WM_CREATE)
      received.push_back({message, wParam, lParam});
    if (message >= win::WM_USER && onUser) return onUser(message, wParam, lParam);
    return win::FrameWindow::WindowProc(message, wParam, lParam);
  }
};

// Runs the waiting messages as a progress pump does; returns how many there were.
inline int Pump() {
  int count = 0;
  win::Msg msg;
  while (win::PeekMessage(msg)) {
    win::TranslateMessage(msg);
    win::DispatchMessage(msg);
    ++count;
  }
  return count;
}

}  // namespace framework_test
