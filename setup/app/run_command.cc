/*
 * Turns a typed title and item into a program start. The title is looked up in the installation
 * records, first directly and then by its Program Manager group, and the recorded item names are
 * matched against the group files as they stand now. The command line and working directory
 * therefore come from the group file, while the record supplies the item order and the media
 * needed. Each obstacle found before the start ends the run with one line on standard error and
 * kRunNotStarted, so nothing has been launched when such a line appears.
 */
#include "setup/app/run_command.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "codec/text.h"
#include "setup/app/uninstall/uninstall.h"
#include "setup/desktop/group_file.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/settings.h"
#include "setup/host/session/wine_prefix.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"

namespace setup {
namespace {

namespace codepage = platform::codepage;

int NotStarted(const std::string& why) {
  std::fprintf(stderr, "tinstall: %s\n", why.c_str());
  return kRunNotStarted;
}

// The title whose Program Manager group is `group` and holds `item` (any item when "").
bool FindTitleByGroup(const std::string& group, const std::string& item, InstalledTitle& found) {
  // An entry whose record is empty is passed over. The first match in list order wins, so when two
  // titles share a group and no item is given, the earlier one is taken.
  for (const session::record::Listed& listed : session::record::ListRecords()) {
    if (!listed.record) continue;
    for (const session::record::ItemEntry& entry : listed.record->items)
      if (text::EqualNoCase(entry.group, group) &&
          (item.empty() || text::EqualNoCase(entry.item, item))) {
        found = {listed.path, *listed.record};
        return true;
      }
  }
  return false;
}

}  // namespace

std::optional<desktop::GroupDefinition> FindProgramGroup(const std::string& name) {
  const std::string progman = win::GetWindowsDirectory() + "\\PROGMAN.INI";
  // Numbers may have gaps: an absent or empty entry gives length 0 and the search goes on, so
  // Group1 and Group3 are both found without a Group2. A group file that cannot be read is passed
  // over in the same way.
  for (int n = 1; n <= 99; ++n) {
    std::string path;
    if (win::GetPrivateProfileString("Groups", "Group" + std::to_string(n), "", path, 260,
                                     progman) == 0)
      continue;
    if (auto group = desktop::ReadGroupFile(path); group && text::EqualNoCase(group->name, name))
      return group;
  }
  return std::nullopt;
}

int RunInstalledItem(const std::string& typedName, const std::string& typedItem) {
  // The command line is UTF-8 (a menu entry's Exec= line, a terminal); the records and group
  // files hold ANSI names. Text that is no UTF-8 is taken as ANSI already.
  const std::string name = codepage::Utf8ToAnsi(typedName).value_or(typedName);
  const std::string item = codepage::Utf8ToAnsi(typedItem).value_or(typedItem);
  InstalledTitle title;
  std::string error;
  // A menu entry names the group and the item: the title is the one that added that item.
  if (!FindInstalledTitle(name, title, error) && !FindTitleByGroup(name, item, title))
    return NotStarted(codepage::ShownName(error));  // the name in it is ANSI now
  const session::record::Record& r = title.record;

  // The title's items in the order they were added; the first is its program.
  std::optional<desktop::GroupItem> chosen;
  // Every match is collected, even after one is chosen, because the list is needed when the typed
  // item fits none of them. With no item typed the first match is chosen, so an empty choice then
  // means an empty list, and the "no item" message below is reached only with a typed item.
  std::string names;
  for (const session::record::ItemEntry& entry : r.items) {
    // The record only says what was added; the group file decides what can still be started. A
    // group that is gone, or an item no longer in it, drops out here without an error.
    const auto group = FindProgramGroup(entry.group);
    if (!group) continue;
    for (const desktop::GroupItem& candidate : group->items) {
      if (!text::EqualNoCase(candidate.name, entry.item)) continue;
      names += (names.empty() ? "\"" : ", \"") + codepage::ShownName(candidate.name) + "\"";
      if (!chosen && (item.empty() || text::EqualNoCase(candidate.name, item))) chosen = candidate;
    }
  }
  if (!chosen) {
    if (names.empty())
      return NotStarted(codepage::ShownName(r.title) +
                        " has no Program Manager item to start (its group is gone)");
    return NotStarted(codepage::ShownName(r.title) + " has no item \"" + lh::escapeName(typedItem) +
                      "\"; its items are " + names);
  }

  const std::string shown = codepage::ShownName(chosen->name);
  const session::Settings& settings = session::CurrentSettings();
  if (settings.launcher.empty())
    return NotStarted("cannot run " + shown +
                      ": Wine is not installed (no wine on PATH and no [Shell] Launcher; on "
                      "Debian: apt install wine)");
  // The program is the command up to its first blank: "C:\GAME\PLAY.EXE /S" gives
  // "C:\GAME\PLAY.EXE". Without a blank, find returns npos and the whole command is taken. Only
  // the checks use this part; the start below passes the full command.
  const std::string program = chosen->command.substr(0, chosen->command.find(' '));
  if (!dos::Exists(program))
    return NotStarted("cannot run " + shown + ": its program " + codepage::ShownName(program) +
                      " is gone");
  // The kind is read from the program before the start, so that a 16-bit or DOS program gets an
  // explanation of its own. Any other kind goes on to the start.
  switch (session::wine::ReadProgramKind(program)) {
    case session::wine::ProgramKind::ne:
      if (!session::wine::WineRuns16Bit())
        return NotStarted(
            "cannot run " + shown + ": " + codepage::ShownName(program) +
            " is a 16-bit Windows program, and the installed Wine has no 16-bit support "
            "(install its 32-bit part: on Debian, dpkg --add-architecture i386, then apt "
            "install wine32)");
      break;
    case session::wine::ProgramKind::dos:
      return NotStarted("cannot run " + shown + ": " + codepage::ShownName(program) +
                        " is a DOS program, which Wine does not run (DOSBox does)");
    default:
      break;
  }
  // The media the title reads at run time.
  for (const session::record::WineDriveEntry& drive : r.wineDrives) {
    if (!session::wine::MediumPresent(drive))
      return NotStarted("cannot run " + shown + ": its medium, drive " +
                        std::string(1, drive.letter) + ": at " + drive.link +
                        ", is missing (moved away or not mounted); put it back there");
  }

  // The directory is changed last, after the checks that can refuse the start. An item with no
  // working directory leaves the current one as it is.
  if (!chosen->workingDir.empty() && !dos::SetCurrentDirectory(chosen->workingDir))
    return NotStarted("cannot run " + shown + ": its working directory " +
                      codepage::ShownName(chosen->workingDir) + " is gone");
  const int status = win::RunProgram(chosen->command);
  // A negative status means the start itself failed, and the reason is fetched at once. Zero and
  // above is handed back unchanged as the result.
  if (status < 0) return NotStarted("cannot run " + shown + ": " + win::LastStartProblem());
  return status;
}

}  // namespace setup
