// The Program Manager client: the DDE commands that make the title's group and icons, the
// lookup of a group by its group file, and the stage that runs them.
//
// Every command and every lookup opens its own conversation with "PROGMAN" and closes it
// again; nothing is kept between calls. Command arguments are written as they are, unquoted.
#pragma once

#include <string>

#include "setup/config/setup_config.h"
#include "setup/windows/framework.h"

namespace setup {

// 1 when a conversation came up and the command was sent (whatever Program Manager made of
// it), 0 otherwise.
int SendProgmanCommand(const std::string& command);

// [CreateGroup(name,file)]; a group that already lives in WINDOWS\file is addressed under the
// name Program Manager lists it by. 0 without sending when `groupName` is empty.
int ProgmanCreateGroup(const std::string& groupName, const std::string& groupFileName);
// [ReplaceItem(name)]; 0 without sending when `itemName` is empty.
int ProgmanReplaceItem(const std::string& itemName);
// [AddItem(...)] with all nine fields; empty texts and x, y of -1 are left out, the numbers
// iconIndex and minimise are always written. 0 without sending when `commandLine` is empty.
int ProgmanAddItem(const std::string& commandLine, const std::string& name,
                   const std::string& iconPath, int iconIndex, int x, int y,
                   const std::string& defaultDir, const std::string& hotKey, int minimise);

// Walks Program Manager's groups for the one kept in `groupFilePath`; when it is listed under
// another name, `groupName` becomes that name. 1 when the list was read to its end or a match
// was found, 0 on any DDE failure (then `groupName` is unchanged).
int FindExistingGroupName(std::string& groupName, const std::string& groupFilePath);

// The stage: the group, the application's item and the optional Read Me item, with dialog 106
// shown meanwhile. 1 to go on, 0 when the installation must end.
int CreateProgramGroup(const std::string& installDir, SetupConfig& config, win::Window* mainWindow);

// Dialog 106, the modeless "please wait" window of the stage.
class ProgmanWaitDialog : public win::Dialog {
 public:
  static constexpr int kTemplateId = 106;
  explicit ProgmanWaitDialog(win::Window* owner) : win::Dialog(kTemplateId, owner) {}
  ~ProgmanWaitDialog() override;
  bool OnInitDialog() override;
};

}  // namespace setup
