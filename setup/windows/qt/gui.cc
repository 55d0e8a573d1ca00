/*
 * Sets up and ends a run with windows. The constructor checks the record file, makes sure a
 * QApplication exists and only then creates the front-end, whose fonts need it. While recording,
 * the front-end writes to the recorder in State, which the destructor saves before it removes the
 * front-end and ends Qt.
 */
#include "setup/windows/qt/gui.h"

#include <QApplication>
#include <cstdlib>
#include <fstream>

#include "setup/host/session/runtime_dir.h"
#include "setup/windows/qt/answer_recorder.h"
#include "setup/windows/qt/qt_frontend.h"

namespace win::qt {

bool DisplayAvailable() {
  for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return true;
  }
  return false;
}

struct GuiSession::State {
  // Qt is given no arguments of its own: everything on the command line is tinstall's.
  int argc = 1;
  // QApplication keeps references to argc and argv, so they live here beside it and are declared
  // before it to outlast it.
  char programName[9] = "tinstall";
  char* argv[2] = {programName, nullptr};
  std::unique_ptr<QApplication> application;
  AnswerRecorder recorder;
  std::string recordFile;
};

GuiSession::GuiSession(const std::string& recordFile) : state_(std::make_unique<State>()) {
  state_->recordFile = recordFile;
  // Opening the file now reports an unwritable path before any answer is given, though it also
  // empties an existing file.
  if (!recordFile.empty() && !std::ofstream(recordFile, std::ios::binary | std::ios::trunc)) {
    error_ = "tinstall: cannot write the record file " + recordFile;
    return;
  }
  // Qt would warn on the terminal about a missing runtime folder.
  session::EnsureRuntimeDirectory();
  if (!QApplication::instance())
    state_->application = std::make_unique<QApplication>(state_->argc, state_->argv);
  PrepareApplication();
  auto frontEnd = std::make_unique<QtFrontEnd>();
  if (!recordFile.empty()) frontEnd->SetRecorder(&state_->recorder);
  SetFrontEnd(std::move(frontEnd));
}

GuiSession::~GuiSession() {
  if (!Ok()) return;
  SaveRecording();
  if (ActiveQt()) SetFrontEnd(nullptr);
  state_->application.reset();
}

bool GuiSession::SaveRecording() {
  return state_->recordFile.empty() || state_->recorder.Save(state_->recordFile);
}

}  // namespace win::qt
