// The built-in Program Manager: the shell's group manager that answers DDE conversations on
// service and topic "PROGMAN".
//
// It keeps its groups where Program Manager keeps them: one group file per group in the
// Windows directory, listed in PROGMAN.INI ([Groups] GroupN=C:\WINDOWS\NAME.GRP, [Settings]
// Order=), and loads them when it starts, so that a later run of the setup program (a new
// process) finds the groups an earlier one made. With the freedesktop menu on, every group is
// also exported as a folder of the Linux desktop's application menu.
//
// Commands (execute transactions), several of which may follow one another in one string:
//   [CreateGroup(name[,file])]   make the group, or activate it when it exists; `file` is a
//                                plain file name in the Windows directory (never a path)
//   [ShowGroup(name,command)]    command 1 to 8; 1, 2, 3 and 5 activate the group
//   [DeleteGroup(name)]
//   [AddItem(command line[,name[,icon path[,icon index[,x,y[,directory[,hot key[,minimise]]]]]]])]
//                                into the active group; x or y of -1 (or empty) takes the
//                                place left by the last ReplaceItem, else the next free one
//   [ReplaceItem(name)]          delete the item, remember its place for the next AddItem
//   [DeleteItem(name)]  [Reload([name])]  [ExitProgman(save)] (the shell stays; groups are
//                                always saved)
// An argument is either written in double quotes (then it may hold commas and parentheses,
// but no quote) or plain (it ends at a comma or at the closing parenthesis; parentheses that
// open inside it are kept with it). Blanks around plain arguments are dropped. A string that
// does not parse runs none of its commands; otherwise the commands run in order and the first
// that fails stops the rest.
//
// Requests (CF_TEXT): "Groups" gives the group names in window order, each followed by CR LF.
// A group's name gives its description: the line "name",group file path,item count and then
// one line per item: "command line",directory,icon path,x,y,icon index,hot key,minimise.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/desktop/group_file.h"
#include "setup/host/session/settings.h"
#include "setup/host/win16/shell.h"

namespace desktop {

class DesktopMenu;

struct ProgramManagerOptions {
  std::string windowsDir = "C:\\WINDOWS";  // DOS path
  bool freedesktopMenu = false;
  std::string launcher;    // the command that starts a Windows program (menu entries)
  std::string dataHome;    // host folders for the menu export; empty: $XDG_DATA_HOME,
  std::string configHome;  // $XDG_CONFIG_HOME or their defaults under $HOME
  // tinstall and the options that find this installation again: the menu entries then start
  // their item with "--run GROUP ITEM" after them. Empty: the launcher and the program.
  std::vector<std::string> runCommand;
  // What tells this installation from others (a Wine prefix, a drive map's folder): the
  // menu file names carry a tag of it. Empty: no tag.
  std::string installation;
};

// One parsed command: its name as written and its arguments with quotes removed.
struct ProgmanCommand {
  std::string name;
  std::vector<std::string> arguments;
};
// Splits a command string; false (and `out` empty) when it is not a well-formed sequence of
// bracketed commands.
bool ParseProgmanCommands(const std::string& text, std::vector<ProgmanCommand>& out);

class ProgramManagerServer : public win::dde::Server {
 public:
  explicit ProgramManagerServer(ProgramManagerOptions options);
  ~ProgramManagerServer() override;

  // Reads PROGMAN.INI and the group files it lists. A group whose file cannot be read is left
  // out, but its PROGMAN.INI entry and its number are kept.
  void Load();

  bool Execute(const std::string& topic, const std::string& command) override;
  bool Request(const std::string& topic, const std::string& item, std::string& reply) override;

  struct Group {
    int number = 0;    // N of GroupN in PROGMAN.INI
    std::string path;  // DOS path of the group file
    GroupDefinition definition;
  };
  // The loaded groups in window order.
  std::vector<const Group*> Groups() const;
  const Group* FindGroup(const std::string& name) const;
  const Group* ActiveGroup() const;

 private:
  // The tests read the commands as received (tests/support/program_manager_seam.h).
  friend struct ProgramManagerServerTestSeam;
  struct Place {
    int16_t x = 0, y = 0;
  };
  Group* Find(const std::string& name);
  bool RunCommand(const ProgmanCommand& command);
  bool CreateGroup(const std::vector<std::string>& args);
  bool ShowGroup(const std::vector<std::string>& args);
  bool DeleteGroup(const std::vector<std::string>& args);
  bool AddItem(const std::vector<std::string>& args);
  bool RemoveItem(const std::vector<std::string>& args, bool rememberPlace);
  bool Reload(const std::vector<std::string>& args);
  std::string ChooseGroupFileName(const std::string& wanted, const std::string& groupName) const;
  bool PathInUse(const std::string& path) const;
  int NextGroupNumber() const;
  Place NextFreePlace(const GroupDefinition& group) const;
  bool SaveGroup(Group& group);
  bool SaveIndex();
  std::string MenuId(const Group& group) const;
  std::string IniPath() const;
  // The group file PROGMAN.INI names under [Groups] `key` ("" for none).
  std::string ListedGroupPath(const std::string& key) const;

  ProgramManagerOptions options_;
  std::unique_ptr<DesktopMenu> menu_;
  std::vector<Group> groups_;       // in window order
  std::vector<int> unloaded_;       // numbers of listed groups that could not be loaded
  int active_ = -1;                 // number of the active group, -1 for none
  bool haveReplacedPlace_ = false;  // a ReplaceItem left a place for the next AddItem
  bool orderStale_ = false;         // a group missing from Order (a run killed between writes)
  Place replacedPlace_;
  std::vector<std::string> received_;
};

// Starts the built-in Program Manager over the given Windows directory and registers it as
// the DDE server "PROGMAN" (replacing one started earlier).
void StartProgramManager(ProgramManagerOptions options);
// Stops it, so that no conversation comes up.
void StopProgramManager();
// Has the running one read its files again: another run may have changed them since it
// started.
void ReloadProgramManager();
// The Program Manager the settings ask for: started over their Windows directory, or
// stopped with [Shell] ProgramManager=none.
void ApplyProgramManagerSettings(const session::Settings& settings);
// The running instance (nullptr when stopped), for tests and support.
std::shared_ptr<ProgramManagerServer> GetProgramManager();

}  // namespace desktop
