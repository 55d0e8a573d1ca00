// Starting tinstall with its windows. No Qt type appears here, so the program's main can use
// it without seeing the toolkit.
#pragma once

#include <memory>
#include <string>

namespace win::qt {

// True when Qt can open windows: a platform named in QT_QPA_PLATFORM, or an X11 or Wayland
// display.
bool DisplayAvailable();

// The windows of one run: makes the QApplication, installs the Qt front-end and, with a
// record file (a host path), records the answers given. The destructor writes the recording,
// puts the headless front-end back and ends Qt; the framework's windows must be gone by then.
class GuiSession {
 public:
  explicit GuiSession(const std::string& recordFile = {});
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // False, with Error() set, when the record file cannot be written.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // Writes the answers recorded so far (the destructor does it too).
  bool SaveRecording();

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string error_;
};

}  // namespace win::qt
