#include "setup/titlecfg/notices.h"
#include "setup/host/text.h"

#include <cstdint>
#include <memory>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/win16/shell.h"
#include "setup/util/util.h"
#include "setup/windows/framework.h"

namespace setup {
namespace {

constexpr uint8_t kEnclosure = 0xE1;
constexpr uint8_t kEndOfTexts = 0xFF;

bool IsDatabaseOnly(const SetupConfig& config) {
  return text::EqualNoCase(config.installType, "DATABASE");
}

void ShowInformation(win::Window* owner, const std::string& text) {
  win::MessageBox(owner, text, win::GetAppName(), win::MB_OK | win::MB_ICONINFORMATION);
}

// False when the stream could not be read to its end.
bool ReadAll(lh::Stream& stream, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    const size_t got = stream.read(buffer, sizeof buffer);
    bytes.append(buffer, got);
    if (got < sizeof buffer) return !stream.failed();
  }
}

// The help viewer, when it is a window of this program, is the window on top right after the
// request. Input that reached the queue before it came up is dropped, as it was meant for the
// background window; paints are still done so no window stays unpainted. Then messages are
// dispatched until the user is back in the main window or the help window is no longer the
// active one. A viewer outside the program (or none) leaves the main window on top, and the
// stage goes on at once; a front-end that can deliver no more input ends the wait too.
void WaitForHelpWindow(win::Window* mainWindow) {
  win::Window* helpWindow = win::GetActiveWindow();
  if (mainWindow == nullptr || helpWindow == nullptr || helpWindow == mainWindow) return;
  win::Msg msg;
  while (win::PeekMessage(msg)) {
    if (msg.message == win::WM_PAINT) win::DispatchMessage(msg);
  }
  helpWindow->SetFocus();
  while (win::GetFocus() != mainWindow && win::GetActiveWindow() == helpWindow) {
    if (win::PeekMessage(msg)) {
      win::TranslateMessage(msg);
      win::DispatchMessage(msg);
    } else if (!win::WaitMessage()) {
      break;
    }
  }
}

}  // namespace

std::vector<std::string> ParseUpdateTexts(std::string_view bytes) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<uint8_t>(bytes[at++]);
    if (byte == kEndOfTexts) break;
    if (byte != kEnclosure) continue;
    std::string message;
    if (at < bytes.size()) message.push_back(bytes[at++]);
    while (at < bytes.size() && static_cast<uint8_t>(bytes[at]) != kEnclosure) {
      message.push_back(bytes[at++]);
    }
    if (at < bytes.size()) ++at;  // the closing byte
    // Only an opening byte at the very end gives an empty message; there is nothing to show.
    if (!message.empty()) texts.push_back(util::ReplaceAll(message, "\r\n", "\n"));
  }
  return texts;
}

int ShowUpdateNotices(SetupConfig& config, win::Window* mainWindow) {
  if (config.isNewInstall == 0 && config.updateProgram == 1 && config.updateDatabase == 0 &&
      !IsDatabaseOnly(config)) {
    if (!session::record::Planning())
      ShowInformation(mainWindow, "Your " + GetSetupStrings().applicationName +
                                      " software has been successfully updated.");
    return 0;
  }
  const bool programUpdated = config.updateProgram != 0 && !IsDatabaseOnly(config);
  if (!programUpdated && config.updateDatabase == 0) return 0;

  const std::string path = util::JoinPath(config.installDir, "STEXT.DAT");
  if (util::FileExists(path) != 1) return 0;
  // A plan reads the file it would have brought, shows nothing, and takes it off the plan as
  // the installation deletes it.
  std::unique_ptr<lh::Stream> file = session::record::OpenPlanned(path);
  if (!file) return 1;
  std::string bytes;
  ReadAll(*file, bytes);
  file->close();
  // A read that failed part way still shows what came before it, as a scan would have.
  if (!session::record::Planning())
    for (const std::string& text : ParseUpdateTexts(bytes)) ShowInformation(mainWindow, text);
  util::RemoveFile(path);
  return 0;
}

int ShowHelpTopic(SetupConfig& config, win::Window* mainWindow) {
  if (config.helpFile.empty() || config.helpContextId == 0) return 0;
  const std::string helpPath = util::JoinPath(config.installDir, config.helpFile);
  if (util::FileExists(helpPath) != 1) return 1;
  if (mainWindow == nullptr) {
    if (win::Application* app = win::GetApplication()) mainWindow = app->MainWindow();
  }
  // The context number is the 16-bit value of SETUP.INI, taken as unsigned as the profile
  // reader gave it.
  win::WinHelp(mainWindow, helpPath, win::HELP_CONTEXT,
               static_cast<uint16_t>(config.helpContextId));
  WaitForHelpWindow(mainWindow);
  return 0;
}

}  // namespace setup
