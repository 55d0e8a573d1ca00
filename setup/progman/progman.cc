#include "setup/progman/progman.h"
#include "setup/host/text.h"

#include <memory>
#include <vector>

#include "setup/host/session/install_record.h"
#include "setup/host/win16/shell.h"
#include "setup/resources/resources.h"
#include "setup/util/util.h"

namespace setup {
namespace {

constexpr char kProgman[] = "PROGMAN";
constexpr unsigned kExecuteTimeoutMs = 1000;
constexpr unsigned kRequestTimeoutMs = 2000;
constexpr size_t kReplyBufferSize = 32766;  // the reply buffer, terminating zero included
constexpr size_t kWindowsDirBufferSize = 256;
constexpr int kStringReadMeItemFailed = 61;
constexpr int kStringGroupFailed = 62;
constexpr char kReadMeItemName[] = "Read Me";

std::string WindowsDirectory() {
  std::string directory = win::GetWindowsDirectory();
  if (directory.size() > kWindowsDirBufferSize - 1) directory.resize(kWindowsDirBufferSize - 1);
  return directory;
}

// A request in CF_TEXT, copied as the reply buffer holds it: up to the text's terminating zero
// and never more than the buffer.
bool RequestText(win::dde::Conversation& conversation, const std::string& item, std::string& text) {
  std::string data;
  if (!conversation.Request(item, data, kRequestTimeoutMs)) return false;
  text = data.substr(0, data.find('\0'));
  if (text.size() > kReplyBufferSize - 1) text.resize(kReplyBufferSize - 1);
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  const std::string unified = util::ReplaceAll(text, "\r\n", "\n");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= unified.size()) {
    size_t end = unified.find('\n', start);
    if (end == std::string::npos) end = unified.size();
    if (end > start) lines.push_back(unified.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The first line of a group's description: "name",path,... The name is the first field
// without its first and last characters, the path the second field.
bool ParseGroupDescription(const std::string& description, std::string& name, std::string& path) {
  const std::string unified = util::ReplaceAll(description, "\r\n", "\n");
  const std::string line = unified.substr(0, unified.find('\n'));
  const size_t firstComma = line.find(',');
  if (firstComma == std::string::npos || firstComma < 2) return false;
  name = line.substr(1, firstComma - 2);
  const size_t secondComma = line.find(',', firstComma + 1);
  path =
      line.substr(firstComma + 1, secondComma == std::string::npos ? std::string::npos
                                                                   : secondComma - firstComma - 1);
  return true;
}

}  // namespace

int SendProgmanCommand(const std::string& command) {
  std::unique_ptr<win::dde::Conversation> conversation = win::dde::Connect(kProgman, kProgman);
  if (!conversation) return 0;
  // Program Manager's verdict is not read: a refused command still counts as sent.
  conversation->Execute(command, kExecuteTimeoutMs);
  return 1;
}

namespace {

// The group and its items must also be kept: a group or an item that Program Manager could
// not save (a full disk, say) fails the command, so that the installation does not claim an
// icon that is not there.
int SendKeptProgmanCommand(const std::string& command) {
  std::unique_ptr<win::dde::Conversation> conversation = win::dde::Connect(kProgman, kProgman);
  if (!conversation) return 0;
  return conversation->Execute(command, kExecuteTimeoutMs) ? 1 : 0;
}

}  // namespace

int ProgmanCreateGroup(const std::string& groupName, const std::string& groupFileName) {
  if (groupName.empty()) return 0;
  std::string name = groupName;
  const std::string groupFilePath = util::JoinPath(WindowsDirectory(), groupFileName);
  // A group that already uses the file is addressed by its own name, so Program Manager opens
  // it instead of making a second group over the same file. A failed lookup changes nothing.
  if (util::FileExists(groupFilePath)) FindExistingGroupName(name, groupFilePath);
  session::record::GroupUsed(name, util::FileExists(groupFilePath) == 0);
  return SendKeptProgmanCommand("[CreateGroup(" + name + "," + groupFileName + ")]");
}

int ProgmanReplaceItem(const std::string& itemName) {
  if (itemName.empty()) return 0;
  return SendProgmanCommand("[ReplaceItem(" + itemName + ")]");
}

int ProgmanAddItem(const std::string& commandLine, const std::string& name,
                   const std::string& iconPath, int iconIndex, int x, int y,
                   const std::string& defaultDir, const std::string& hotKey, int minimise) {
  if (commandLine.empty()) return 0;
  std::string command = "[AddItem(" + commandLine + ",";
  command += name + ",";
  command += iconPath + ",";
  command += std::to_string(iconIndex) + ",";
  if (x != -1) command += std::to_string(x);
  command += ",";
  if (y != -1) command += std::to_string(y);
  command += ",";
  command += defaultDir + ",";
  command += hotKey + ",";
  command += std::to_string(minimise) + ")]";
  session::record::ItemAdded(name);
  return SendKeptProgmanCommand(command);
}

int FindExistingGroupName(std::string& groupName, const std::string& groupFilePath) {
  std::unique_ptr<win::dde::Conversation> conversation = win::dde::Connect(kProgman, kProgman);
  if (!conversation) return 0;
  std::string groupList;
  if (!RequestText(*conversation, "Groups", groupList)) return 0;
  for (const std::string& listed : SplitLines(groupList)) {
    std::string description, name, path;
    if (!RequestText(*conversation, listed, description) ||
        !ParseGroupDescription(description, name, path))
      return 0;
    if (text::EqualNoCase(path, groupFilePath)) {
      if (!text::EqualNoCase(name, groupName)) groupName = name;
      break;
    }
  }
  return 1;
}

ProgmanWaitDialog::~ProgmanWaitDialog() {
  if (IsWindow()) DestroyWindow();
}

bool ProgmanWaitDialog::OnInitDialog() {
  SetWindowText(util::ReplaceAll(res::LoadString(1), "%s", GetSetupStrings().applicationName));
  if (Parent()) CenterOver(*Parent());
  return win::Dialog::OnInitDialog();
}

int CreateProgramGroup(const std::string& installDir, SetupConfig& config,
                       win::Window* mainWindow) {
  const SetupStrings& strings = GetSetupStrings();
  ProgmanWaitDialog waitDialog(mainWindow);
  if (waitDialog.Create()) {
    waitDialog.ShowWindow(true);
    // The stage runs without pumping messages, so the window is painted now or not at all.
    waitDialog.UpdateWindow();
  }

  std::string commandLine = util::JoinPath(installDir, config.exeName);
  if (config.passDatabasePath != 0) commandLine += " /D=" + config.databasePath;

  if (!ProgmanCreateGroup(strings.groupName, strings.groupFileName) ||
      !ProgmanReplaceItem(strings.iconName) ||
      !ProgmanAddItem(commandLine, strings.iconName, "", 0, -1, -1, installDir, "", 0)) {
    win::ShowOk(res::LoadString(kStringGroupFailed));
    if (waitDialog.IsWindow()) waitDialog.DestroyWindow();
    return 0;
  }

  if (config.showReadMe == 1) {
    const std::string readMePath = util::JoinPath(installDir, config.readMeFile);
    const std::string notepadPath = util::JoinPath(WindowsDirectory(), "NOTEPAD.EXE");
    if (!util::FileExists(readMePath)) {
      win::ShowOk("The Read Me file, " + readMePath + ", is unavailable.");
    } else if (!ProgmanReplaceItem(kReadMeItemName)) {
      win::ShowOk(res::LoadString(kStringReadMeItemFailed));
    } else if (!util::FileExists(notepadPath)) {
      win::ShowOk(
          "The notepad accessory is not accessable at the expected location.\n\nThe Read Me "
          "file, " +
          readMePath + ", may be examined using any text viewer.");
    } else {
      const std::string iconPath =
          config.readMeIcon.empty() ? std::string() : util::JoinPath(installDir, config.readMeIcon);
      if (!ProgmanAddItem(notepadPath + " " + readMePath, kReadMeItemName, iconPath, 0, -1, -1,
                          installDir, "", 0))
        win::ShowOk(res::LoadString(kStringReadMeItemFailed));
    }
  }

  if (waitDialog.IsWindow()) waitDialog.DestroyWindow();
  if (mainWindow) {
    if (!mainWindow->HasFocus()) mainWindow->SetFocus();
    mainWindow->Invalidate(true);
    mainWindow->UpdateWindow();
  }
  return 1;
}

}  // namespace setup
