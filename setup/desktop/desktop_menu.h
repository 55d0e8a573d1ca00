// Export of Program Manager groups to the freedesktop application menu, so that an installed
// title shows up in the Linux desktop's menu as well.
//
// A group becomes three kinds of files, all named with the vendor prefix "tinstall-":
//   $XDG_DATA_HOME/desktop-directories/tinstall-ID.directory    the folder (Type=Directory)
//   $XDG_DATA_HOME/applications/tinstall-ID-ITEM.desktop          one entry per item
//   $XDG_CONFIG_HOME/menus/applications-merged/tinstall-ID.menu   puts the folder into the
//                                                                 Applications menu
//   $XDG_DATA_HOME/tinstall/icons/tinstall-ID-ITEM.ico            the program's own icon
// The merge file lists the entries it includes by file name; a later export of the same group
// reads that list to remove the entries that are gone, so nothing is deleted that this export
// did not write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/desktop/group_file.h"

namespace desktop {

struct DesktopMenuOptions {
  std::string dataHome;    // host folder; empty: $XDG_DATA_HOME or ~/.local/share
  std::string configHome;  // host folder; empty: $XDG_CONFIG_HOME or ~/.config
  std::string launcher;    // words put before the program; empty: the program itself
  // When set, an entry starts its item as these words, "--run", the group and the item name.
  std::vector<std::string> runCommand;
};

// Eight hex digits that tell one installation (its prefix or drive map) from another in the
// menu file names; the same text always gives the same tag.
std::string InstallationTag(std::string_view installation);

// A desktop entry string value: backslash, line feed, tab and carriage return escaped.
std::string DesktopEntryString(std::string_view text);
// One argument of an Exec value as it is written in the file: quoted when it holds a reserved
// character, with the quoting rule's escapes and then the string escapes applied (a backslash
// inside quotes becomes four), and every "%" doubled.
std::string DesktopExecArgument(std::string_view argument);
// Text in the ANSI code page as UTF-8 (the desktop files are UTF-8).
std::string AnsiToUtf8(std::string_view text);

class DesktopMenu {
 public:
  explicit DesktopMenu(DesktopMenuOptions options);

  // Writes or rewrites the folder of one group; `groupId` is made of [a-z0-9_] and stays the
  // same for the group across runs. False when a file could not be written.
  bool ExportGroup(const std::string& groupId, const GroupDefinition& group);
  // Removes the folder and every entry its merge file lists.
  bool RemoveGroup(const std::string& groupId);

  // The Exec value of an item's DOS command line: the launcher, the program as a host path
  // (as written when it lies on no mapped drive), then the other words of the command line.
  std::string ExecLine(const std::string& commandLine) const;

  std::string DirectoryFilePath(const std::string& groupId) const;
  std::string MenuFilePath(const std::string& groupId) const;
  std::string EntryFilePath(const std::string& entryId) const;
  // The program's own icon of an entry, taken from its resources.
  std::string IconFilePath(const std::string& entryId) const;

 private:
  std::vector<std::string> ListedEntries(const std::string& groupId) const;

  std::string applicationsDir_;
  std::string directoriesDir_;
  std::string mergedDir_;
  std::string iconsDir_;
  std::vector<std::string> launcherWords_;
  std::vector<std::string> runCommand_;
};

}  // namespace desktop
