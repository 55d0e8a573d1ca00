/*
 * Answers the PROGMAN DDE service: Execute parses a string of bracketed commands as a whole, then
 * runs them in turn against an in-memory list of groups. A changed group is written to its own
 * file by SaveGroup, which also refreshes the optional desktop menu, and a change in the set of
 * groups goes to PROGMAN.INI through SaveIndex. Load rebuilds the list from those files and has to
 * run before the first command, as StartProgramManager arranges. The commands share the active
 * group, which item commands act on, and the place of a replaced item, which a following AddItem
 * can take over. Request answers from the same list without changing it.
 */
#include "setup/desktop/progman_server.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "setup/desktop/desktop_menu.h"
#include "setup/host/drives/dos.h"
#include "setup/host/text.h"
#include "setup/host/win16/profile.h"
#include "setup/host/win16/shell.h"

namespace desktop {
namespace {

constexpr char kService[] = "PROGMAN";
// With the terminating zero this makes 260, the Windows MAX_PATH; ListedGroupPath adds that one
// when it gives a buffer size.
constexpr size_t kMaxDosPath = 259;
// Item places on a grid of icon cells inside the group window.
constexpr int kGridColumns = 5;
constexpr int kCellWidth = 72;
constexpr int kCellHeight = 64;
constexpr int kGridLeft = 16;
constexpr int kGridTop = 8;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Names and texts that end up in group files, PROGMAN.INI and the CR LF separated replies.
bool HasControl(std::string_view text) {
  // Without the cast, bytes above 0x7F are negative where char is signed, and accented names would
  // count as control characters.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A group file name is taken as a file in the Windows directory, so it may not name a path.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || HasControl(name)) return false;
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos) return false;
  // A leading dot is refused, which covers "." and ".." as well as names like ".GRP" that have
  // nothing before the extension.
  return name.find_first_not_of('.') != std::string_view::npos && name.front() != '.';
}

// Empty: the default. False for anything that is not a whole decimal number in range.
bool ParseNumber(std::string_view text, long low, long high, long fallback, long& value) {
  // Callers must test the result before using `value`, since an out-of-range number may already be
  // stored there. The fallback is not checked against the range, so ShowGroup can pass -1 to
  // recognise an empty argument.
  text = text::Trim(text);
  if (text.empty()) {
    value = fallback;
    return true;
  }
  // std::from_chars takes a minus sign but no plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` with the end of the text is what rejects "12abc", where the conversion itself
  // succeeds with 12.
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

std::string FileStem(std::string_view path) {
  // The colon counts as a separator too, so both "C:\WINDOWS\MAIN.GRP" and "C:MAIN.GRP" give
  // "MAIN".
  const size_t slash = path.find_last_of("\\:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string JoinDos(const std::string& directory, const std::string& name) {
  // A drive root such as "C:\" already ends in a backslash; a second one would make paths that
  // PathInUse no longer finds equal.
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

// The key names of one section of a profile file: the profile reader answers for keys it is
// given, so the numbered [Groups] keys, which may have gaps, are listed here.
std::vector<std::string> SectionKeys(const std::string& dosPath, std::string_view section) {
  std::vector<std::string> keys;
  auto stream = dos::Open(dosPath, dos::OpenMode::read);
  // A missing file gives no keys, so a first run starts with no groups.
  if (!stream) return keys;
  std::string text;
  char buffer[4096];
  for (size_t got; (got = stream->read(buffer, sizeof buffer)) > 0;) {
    text.append(buffer, got);
    if (text.size() > (1u << 20)) break;  // no profile file of ours is anywhere near this
  }
  stream->close();
  bool inSection = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed; `start` then moves past the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line = text::Trim(std::string_view(text).substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line = text::Trim(line.substr(0, line.size() - 1));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header without its "]" still ends the section before it, so the keys below it are not
      // counted to that section.
      inSection = close != std::string_view::npos &&
                  text::EqualNoCase(text::Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const size_t equals = line.find('=');
    // Repeated keys are kept here; Load drops those that give the same number.
    if (inSection && equals != std::string_view::npos)
      keys.emplace_back(text::Trim(line.substr(0, equals)));
  }
  return keys;
}

// Reads one argument starting at `i`; plain arguments end at "," or at the ")" that closes
// the list, quoted ones at their closing quote.
bool ParseArgument(std::string_view text, size_t& i, std::string& argument) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  // Inside quotes commas, brackets and parentheses are plain text and blanks are kept. There is no
  // escape for a quote within the text.
  if (i < text.size() && text[i] == '"') {
    const size_t close = text.find('"', i + 1);
    if (close == std::string_view::npos) return false;
    argument.assign(text.substr(i + 1, close - i - 1));
    i = close + 1;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i < text.size() && (text[i] == ',' || text[i] == ')');
  }
  const size_t start = i;
  // Counts open parentheses so that balanced ones can be part of a plain argument: in
  // "(EDIT.EXE,Tool (new))" the second argument is "Tool (new)", and only the last ")" closes the
  // list.
  int depth = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ',' && depth == 0) break;
    if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c == '(') {
      ++depth;
    } else if (c == '[' || c == ']') {
      return false;  // a bracket here means the command was never closed
    }
    ++i;
  }
  // On success `i` stands on a "," or ")", which lets the caller read text[i] without a bounds
  // check.
  if (i == text.size()) return false;
  // The result may be empty: "a,,b" yields an empty middle argument, which AddItem reads as left
  // out.
  argument.assign(text::Trim(text.substr(start, i - start)));
  return true;
}

}  // namespace

bool ParseProgmanCommands(const std::string& command, std::vector<ProgmanCommand>& out) {
  out.clear();
  // The data of an execute transaction ends at its terminating zero.
  const std::string_view text = std::string_view(command).substr(0, command.find('\0'));
  // Commands are collected here and handed over only when the whole text parses, so
  // "[ShowGroup(Main,1)][AddItem(" runs nothing at all and leaves `out` empty.
  std::vector<ProgmanCommand> parsed;
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  skipSpace();
  while (i < text.size()) {
    if (text[i] != '[') return false;
    ++i;
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t nameStart = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) != 0)) ++i;
    ProgmanCommand current;
    current.name.assign(text.substr(nameStart, i - nameStart));
    if (current.name.empty()) return false;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // The list is optional: "[Reload]" and "[Reload()]" both end up with no arguments.
    if (i < text.size() && text[i] == '(') {
      ++i;
      for (;;) {
        std::string argument;
        if (!ParseArgument(text, i, argument)) return false;
        current.arguments.push_back(std::move(argument));
        if (text[i] == ')') break;
        ++i;  // the comma
      }
      ++i;  // the closing parenthesis
      // "[Reload()]" has no argument rather than one empty one.
      if (current.arguments.size() == 1 && current.arguments[0].empty()) current.arguments.clear();
    }
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != ']') return false;
    ++i;
    parsed.push_back(std::move(current));
    skipSpace();
  }
  // Text that is empty or only white space is a failure, not an empty success.
  if (parsed.empty()) return false;
  out = std::move(parsed);
  return true;
}

ProgramManagerServer::ProgramManagerServer(ProgramManagerOptions options)
    : options_(std::move(options)) {
  // Group paths are compared as text, so the directory needs one spelling. The length test keeps
  // the backslash of a root such as "C:\".
  while (options_.windowsDir.size() > 3 && options_.windowsDir.back() == '\\')
    options_.windowsDir.pop_back();
  // `menu_` stays null when the menu is switched off, which is why each use of it is tested.
  if (options_.freedesktopMenu)
    menu_ = std::make_unique<DesktopMenu>(DesktopMenuOptions{
        options_.dataHome, options_.configHome, options_.launcher, options_.runCommand});
}

ProgramManagerServer::~ProgramManagerServer() = default;

std::string ProgramManagerServer::IniPath() const {
  return JoinDos(options_.windowsDir, "PROGMAN.INI");
}

// Returns an empty string for a missing or blank entry, which Load skips. A path that has a
// backslash or colon is used as it stands.
std::string ProgramManagerServer::ListedGroupPath(const std::string& key) const {
  std::string path;
  win::GetPrivateProfileString("Groups", key, "", path, kMaxDosPath + 1, IniPath());
  path = std::string(text::Trim(path));
  // A bare file name means the Windows directory, as for every profile path.
  if (!path.empty() && path.find_first_of("\\:") == std::string::npos)
    path = JoinDos(options_.windowsDir, path);
  return path;
}

void ProgramManagerServer::Load() {
  groups_.clear();
  unloaded_.clear();
  // Forgets the active group; the Reload command puts it back afterwards, while
  // ReloadProgramManager does not.
  active_ = -1;
  haveReplacedPlace_ = false;
  orderStale_ = false;
  const std::string ini = IniPath();

  std::vector<std::pair<int, std::string>> listed;
  for (const std::string& key : SectionKeys(ini, "Groups")) {
    // At least one character must follow "Group" for there to be a number.
    if (key.size() < 6 || !text::EqualNoCase(key.substr(0, 5), "Group")) continue;
    long number = 0;
    if (!ParseNumber(key.substr(5), 1, 9999, 0, number) || key.substr(5).empty()) continue;
    const std::string path = ListedGroupPath(key);
    if (path.empty()) continue;
    // The first entry of a number wins: "Group1" and "Group01" are different keys but both mean
    // group 1.
    if (std::none_of(listed.begin(), listed.end(),
                     [&](const auto& entry) { return entry.first == number; }))
      listed.emplace_back(static_cast<int>(number), path);
  }

  std::string orderText;
  win::GetPrivateProfileString("Settings", "Order", "", orderText, 1024, ini);
  std::vector<int> order;
  // Picks out runs of digits and treats everything else as a separator, so "2, 1 x 3" gives 2, 1,
  // 3. Numbers outside 1 to 9999 are dropped.
  for (size_t i = 0; i < orderText.size();) {
    while (i < orderText.size() && (orderText[i] < '0' || orderText[i] > '9')) ++i;
    const size_t start = i;
    while (i < orderText.size() && orderText[i] >= '0' && orderText[i] <= '9') ++i;
    long number = 0;
    if (i > start &&
        ParseNumber(std::string_view(orderText).substr(start, i - start), 1, 9999, 0, number))
      order.push_back(static_cast<int>(number));
  }
  // Listed groups rank by their position, the others after them by number. With the order "3 1"
  // and groups 1, 2 and 3, the ranks are 1, 4 and 0, so the groups come out as 3, 1, 2.
  auto rank = [&order](int number) {
    const auto at = std::find(order.begin(), order.end(), number);
    return at == order.end() ? order.size() + static_cast<size_t>(number)
                             : static_cast<size_t>(at - order.begin());
  };
  std::stable_sort(listed.begin(), listed.end(),
                   [&](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });

  for (auto& [number, path] : listed) {
    auto definition = ReadGroupFile(path);
    // Two entries naming one group are one group.
    if (!definition || Find(definition->name) || PathInUse(path)) {
      // The number stays reserved because its PROGMAN.INI entry is still there; NextGroupNumber
      // would otherwise give it to a new group, and SaveIndex would overwrite the entry.
      unloaded_.push_back(number);
      continue;
    }
    groups_.push_back(Group{number, path, std::move(*definition)});
    // SaveIndex writes the [Groups] keys first and Order last, so a group without a place in Order
    // can mean that writing stopped in between. CreateGroup then writes the index again.
    if (std::find(order.begin(), order.end(), number) == order.end()) orderStale_ = true;
  }
  // The menu shows what the group files hold, also for groups made before it was switched on.
  if (menu_)
    for (const Group& group : groups_) menu_->ExportGroup(MenuId(group), group.definition);
}

// Names match without regard to case. The pointer leads into `groups_` and is void once a group is
// added or removed.
ProgramManagerServer::Group* ProgramManagerServer::Find(const std::string& name) {
  for (Group& group : groups_)
    if (text::EqualNoCase(group.definition.name, name)) return &group;
  return nullptr;
}

const ProgramManagerServer::Group* ProgramManagerServer::FindGroup(const std::string& name) const {
  // Find changes nothing itself, and the result is const again, so dropping const here does not
  // let a caller modify a group.
  return const_cast<ProgramManagerServer*>(this)->Find(name);
}

const ProgramManagerServer::Group* ProgramManagerServer::ActiveGroup() const {
  // The active group is held by number, which stays valid when the vector moves its elements.
  // Numbers start at 1, so -1 matches no group.
  for (const Group& group : groups_)
    if (group.number == active_) return &group;
  return nullptr;
}

// The pointers hold only until the list changes, by a command or by Load.
std::vector<const ProgramManagerServer::Group*> ProgramManagerServer::Groups() const {
  std::vector<const Group*> list;
  for (const Group& group : groups_) list.push_back(&group);
  return list;
}

bool ProgramManagerServer::PathInUse(const std::string& path) const {
  return std::any_of(groups_.begin(), groups_.end(),
                     [&](const Group& group) { return text::EqualNoCase(group.path, path); });
}

int ProgramManagerServer::NextGroupNumber() const {
  // Numbers of entries that did not load count as used: with groups 1 and 3 loaded and 2 unloaded,
  // the next number is 4.
  std::set<int> used(unloaded_.begin(), unloaded_.end());
  for (const Group& group : groups_) used.insert(group.number);
  int number = 1;
  while (used.count(number)) ++number;
  return number;
}

// Returns a bare file name, not a path, or an empty string when no free name is found; CreateGroup
// treats that as a failure.
std::string ProgramManagerServer::ChooseGroupFileName(const std::string& wanted,
                                                      const std::string& groupName) const {
  std::string stem, extension = ".GRP";
  if (!wanted.empty()) {
    const std::string upper = text::UpperAscii(wanted);
    const std::string path = JoinDos(options_.windowsDir, upper);
    if (!PathInUse(path) && !dos::Exists(path)) return upper;
    // The name is taken by a file that is not one of our groups: keep that file and number
    // a name of our own beside it.
    const size_t dot = upper.find('.');
    stem = upper.substr(0, dot);
    if (dot != std::string::npos) extension = upper.substr(dot);
  } else {
    // Only ASCII letters and digits go into the name: "My Tools 2" becomes MYTOOLS2.
    for (char c : groupName)
      if (std::isalnum(static_cast<unsigned char>(c)) && c > 0) stem += text::UpperAscii(c);
  }
  if (stem.empty()) stem = "GROUP";
  // Numbered and derived names keep to the eight characters of a DOS name; a free name the caller
  // asked for was returned above uncut.
  stem.resize(std::min<size_t>(stem.size(), 8));
  for (int n = 0; n < 10000; ++n) {
    std::string candidate = stem;
    if (n > 0) {
      const std::string digits = std::to_string(n);
      // The stem gives way to the digits so that both fit in eight characters: ACCESSOR with 12
      // becomes ACCESS12, while MAIN with 1 becomes MAIN1.
      candidate = stem.substr(0, std::min(stem.size(), 8 - digits.size())) + digits;
    }
    candidate += extension;
    const std::string path = JoinDos(options_.windowsDir, candidate);
    if (!PathInUse(path) && !dos::Exists(path)) return candidate;
  }
  return {};
}

ProgramManagerServer::Place ProgramManagerServer::NextFreePlace(
    const GroupDefinition& group) const {
  // Slots run left to right, then down: slot 7 is column 2 of row 1, at x = 16 + 2 * 72 = 160 and
  // y = 8 + 64 = 72. Only an item at exactly that point takes the slot, so an item placed freely
  // between the cells blocks none.
  for (int slot = 0;; ++slot) {
    const auto x = static_cast<int16_t>(kGridLeft + (slot % kGridColumns) * kCellWidth);
    const auto y = static_cast<int16_t>(kGridTop + (slot / kGridColumns) * kCellHeight);
    const bool taken =
        std::any_of(group.items.begin(), group.items.end(),
                    [&](const GroupItem& item) { return item.x == x && item.y == y; });
    if (!taken) return Place{x, y};
  }
}

// The identifier comes from the file name, not the group's name, and is limited to lower-case
// letters, digits and underscores.
std::string ProgramManagerServer::MenuId(const Group& group) const {
  std::string id;
  for (char c : FileStem(group.path)) {
    const char lower = text::LowerAscii(c);
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_')
      id += lower;
  }
  if (id.empty()) id = "group";
  // The tag keeps groups with equal file names apart when they belong to different installations.
  if (!options_.installation.empty()) id += "_" + InstallationTag(options_.installation);
  // Group files of one name in two directories still get folders of their own.
  for (const Group& other : groups_)
    if (other.number < group.number &&
        text::EqualNoCase(FileStem(other.path), FileStem(group.path)))
      return id + "_" + std::to_string(group.number);
  return id;
}

// The group file decides the result; the menu is refreshed only after it is written, and its
// outcome is not looked at. Callers change the group in memory first and undo that when this
// returns false.
bool ProgramManagerServer::SaveGroup(Group& group) {
  if (!WriteGroupFile(group.path, group.definition)) return false;
  if (menu_) menu_->ExportGroup(MenuId(group), group.definition);
  return true;
}

// False when PROGMAN.INI could not be written; the command that changed the groups fails.
bool ProgramManagerServer::SaveIndex() {
  const std::string ini = IniPath();
  std::string order;
  bool saved = true;
  for (const Group& group : groups_) {
    const std::string key = "Group" + std::to_string(group.number);
    // The call stands before "&& saved" so that the remaining entries are still written after one
    // has failed.
    saved = win::WritePrivateProfileString("Groups", key.c_str(), group.path.c_str(), ini) && saved;
    order += (order.empty() ? "" : " ") + std::to_string(group.number);
  }
  // Groups that did not load keep a place at the end: loaded groups 2 and 1 with unloaded 3 give
  // "2 1 3".
  for (int number : unloaded_) order += (order.empty() ? "" : " ") + std::to_string(number);
  saved = win::WritePrivateProfileString("Settings", "Order", order.c_str(), ini) && saved;
  // After a failure the mark stays as it was, so a later CreateGroup can try again.
  if (saved) orderStale_ = false;
  return saved;
}

bool ProgramManagerServer::Execute(const std::string& topic, const std::string& command) {
  // Every command string is recorded, including those refused below for their topic or syntax.
  received_.push_back(command);
  if (!text::EqualNoCase(topic, kService)) return false;
  std::vector<ProgmanCommand> commands;
  if (!ParseProgmanCommands(command, commands)) return false;
  // Stops at the first command that fails; what the earlier ones did stays done.
  for (const ProgmanCommand& each : commands)
    if (!RunCommand(each)) return false;
  return true;
}

bool ProgramManagerServer::RunCommand(const ProgmanCommand& command) {
  const auto& name = command.name;
  const auto& args = command.arguments;
  if (text::EqualNoCase(name, "CreateGroup")) return CreateGroup(args);
  if (text::EqualNoCase(name, "ShowGroup")) return ShowGroup(args);
  if (text::EqualNoCase(name, "DeleteGroup")) return DeleteGroup(args);
  if (text::EqualNoCase(name, "AddItem")) return AddItem(args);
  if (text::EqualNoCase(name, "ReplaceItem")) return RemoveItem(args, true);
  if (text::EqualNoCase(name, "DeleteItem")) return RemoveItem(args, false);
  if (text::EqualNoCase(name, "Reload")) return Reload(args);
  // Accepted so that the sender sees success, but nothing is closed and any argument is ignored.
  if (text::EqualNoCase(name, "ExitProgman")) return args.size() <= 1;
  return false;
}

bool ProgramManagerServer::CreateGroup(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return false;
  const std::string& groupName = args[0];
  if (groupName.empty() || HasControl(groupName)) return false;
  // The remembered place belongs to the group that was active until now.
  haveReplacedPlace_ = false;
  // A group of this name is only made active; the file name in the second argument is then not
  // even checked.
  if (Group* existing = Find(groupName)) {
    active_ = existing->number;
    // The group is there; the index a killed run left half written is completed.
    return !orderStale_ || SaveIndex();
  }
  const std::string wanted = args.size() > 1 ? args[1] : std::string();
  if (!wanted.empty() && !IsPlainFileName(wanted)) return false;
  if (!wanted.empty()) {
    // A group already kept in that file is opened, not doubled.
    const std::string path = JoinDos(options_.windowsDir, text::UpperAscii(wanted));
    for (const Group& group : groups_)
      if (text::EqualNoCase(group.path, path)) {
        // The group keeps its own name, even if the command gave another.
        active_ = group.number;
        return true;
      }
    // A group file left behind without its PROGMAN.INI entry is taken back with its items.
    if (dos::Exists(path)) {
      // A file that does not parse falls through to ChooseGroupFileName, which sees that it exists
      // and picks a numbered name, so the file is left alone.
      if (auto definition = ReadGroupFile(path)) {
        // The name from the command replaces the stored one, so that later commands find the group
        // under it.
        definition->name = groupName;
        groups_.push_back(Group{NextGroupNumber(), path, std::move(*definition)});
        if (!SaveGroup(groups_.back())) {
          groups_.pop_back();
          return false;
        }
        active_ = groups_.back().number;
        return SaveIndex();
      }
    }
  }
  const std::string fileName = ChooseGroupFileName(wanted, groupName);
  const std::string path = JoinDos(options_.windowsDir, fileName);
  if (fileName.empty() || path.size() > kMaxDosPath) return false;
  // An entry whose group file went (deleted by hand) takes its group back when it is made
  // again, so PROGMAN.INI does not name one file twice.
  int number = NextGroupNumber();
  // If Group3 names a MAIN.GRP that is gone, creating a group in MAIN.GRP takes number 3 again,
  // and SaveIndex rewrites that same key.
  for (auto at = unloaded_.begin(); at != unloaded_.end(); ++at) {
    if (!text::EqualNoCase(ListedGroupPath("Group" + std::to_string(*at)), path)) continue;
    number = *at;
    unloaded_.erase(at);
    // The erase has made the iterator invalid, so the loop must end here.
    break;
  }
  Group group{number, path, GroupDefinition{}};
  group.definition.name = groupName;
  groups_.push_back(std::move(group));
  if (!SaveGroup(groups_.back())) {
    groups_.pop_back();
    return false;
  }
  active_ = groups_.back().number;
  return SaveIndex();
}

bool ProgramManagerServer::ShowGroup(const std::vector<std::string>& args) {
  if (args.size() != 2) return false;
  Group* group = Find(args[0]);
  long show = 0;
  // An empty show value yields the fallback -1, which the last test refuses; the argument is
  // required.
  if (!group || !ParseNumber(args[1], 1, 8, -1, show) || show < 1) return false;
  // These ShowWindow values activate the window; 4, 6, 7 and 8 leave the active group as it is.
  if (show == 1 || show == 2 || show == 3 || show == 5) {
    // Showing the same group again between ReplaceItem and AddItem must not lose the place.
    if (active_ != group->number) haveReplacedPlace_ = false;
    active_ = group->number;
  }
  // What is kept is the window's state: restored, minimised or maximised.
  uint16_t state = group->definition.showCommand;
  if (show == 1 || show == 4) state = 1;
  if (show == 2 || show == 6 || show == 7) state = 2;
  if (show == 3) state = 3;
  if (state == group->definition.showCommand) return true;
  const uint16_t before = group->definition.showCommand;
  group->definition.showCommand = state;
  if (SaveGroup(*group)) return true;
  group->definition.showCommand = before;
  return false;
}

bool ProgramManagerServer::DeleteGroup(const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  Group* group = Find(args[0]);
  if (!group) return false;
  // A copy, because the erase below ends the life of the element that `group` points to.
  const Group removed = *group;
  if (menu_) menu_->RemoveGroup(MenuId(removed));
  // Vector elements lie side by side, so the pointer difference is the group's index.
  groups_.erase(groups_.begin() + (group - groups_.data()));
  if (active_ == removed.number) active_ = -1;
  haveReplacedPlace_ = false;
  // The result is not checked, so a group whose file is already gone can still be removed from the
  // index.
  dos::DeleteFile(removed.path);
  const std::string key = "Group" + std::to_string(removed.number);
  // A null value deletes the key; SaveIndex only writes the groups that remain and would leave it
  // behind.
  const bool removedKey = win::WritePrivateProfileString("Groups", key.c_str(), nullptr, IniPath());
  // SaveIndex comes first so that Order is rewritten even if the key could not be removed.
  return SaveIndex() && removedKey;
}

bool ProgramManagerServer::AddItem(const std::vector<std::string>& args) {
  Group* group = nullptr;
  for (Group& each : groups_)
    if (each.number == active_) group = &each;
  if (!group || args.empty() || args.size() > 9) return false;
  // Trailing arguments may be left out; they read as empty and so take their defaults.
  auto arg = [&args](size_t index) { return index < args.size() ? args[index] : std::string(); };
  for (const std::string& each : args)
    if (HasControl(each)) return false;
  GroupItem item;
  item.command = std::string(text::Trim(arg(0)));
  if (item.command.empty()) return false;
  item.name = arg(1);
  if (item.name.empty()) {
    // Without a name the item is called after its program file.
    const std::string program = item.command.substr(0, item.command.find(' '));
    // "C:\TOOLS\EDIT.EXE /R" gives the name "EDIT".
    item.name = FileStem(program);
  }
  item.iconPath = arg(2);
  long iconIndex = 0, x = 0, y = 0, hotKey = 0, minimise = 0;
  if (!ParseNumber(arg(3), 0, 0xFFFF, 0, iconIndex) || !ParseNumber(arg(4), -32768, 32767, -1, x) ||
      !ParseNumber(arg(5), -32768, 32767, -1, y) || !ParseNumber(arg(7), 0, 0xFFFF, 0, hotKey) ||
      !ParseNumber(arg(8), 0, 0xFFFF, 0, minimise))
    return false;
  item.iconIndex = static_cast<uint16_t>(iconIndex);
  item.workingDir = arg(6);
  item.hotKey = static_cast<uint16_t>(hotKey);
  item.minimise = minimise != 0;
  // One missing coordinate, or one of -1, makes both automatic: with x = 50 and no y, the 50 is
  // not used.
  if (x == -1 || y == -1) {
    const Place place = haveReplacedPlace_ ? replacedPlace_ : NextFreePlace(group->definition);
    item.x = place.x;
    item.y = place.y;
  } else {
    item.x = static_cast<int16_t>(x);
    item.y = static_cast<int16_t>(y);
  }
  // The item has to be in the list before SaveGroup, which writes the whole definition; it is
  // taken out again if that fails, for example when the group outgrows the file format.
  group->definition.items.push_back(std::move(item));
  if (!SaveGroup(*group)) {
    group->definition.items.pop_back();
    return false;
  }
  // The place serves one successful AddItem, even one with its own coordinates. After a failure it
  // is kept for another try.
  haveReplacedPlace_ = false;
  return true;
}

bool ProgramManagerServer::RemoveItem(const std::vector<std::string>& args, bool rememberPlace) {
  Group* group = nullptr;
  for (Group& each : groups_)
    if (each.number == active_) group = &each;
  if (!group || args.size() != 1) return false;
  auto& items = group->definition.items;
  // The first item of that name goes; others with the same name stay.
  const auto at = std::find_if(items.begin(), items.end(), [&](const GroupItem& item) {
    return text::EqualNoCase(item.name, args[0]);
  });
  if (at == items.end()) return false;
  // Copy and index are taken before the erase, which invalidates `at`; they let a failed save put
  // the item back at its old position.
  const GroupItem removed = *at;
  const auto index = at - items.begin();
  items.erase(at);
  if (!SaveGroup(*group)) {
    items.insert(items.begin() + index, removed);
    return false;
  }
  // Only ReplaceItem remembers the place, and only once the removal is on disk. DeleteItem leaves
  // an earlier remembered place untouched.
  if (rememberPlace) {
    haveReplacedPlace_ = true;
    replacedPlace_ = Place{removed.x, removed.y};
  }
  return true;
}

bool ProgramManagerServer::Reload(const std::vector<std::string>& args) {
  if (args.size() > 1) return false;
  haveReplacedPlace_ = false;
  if (args.empty()) {
    // Load clears the active group, so its number is kept and restored only if that group was
    // loaded again.
    const int active = active_;
    Load();
    for (const Group& group : groups_)
      if (group.number == active) active_ = active;
    return true;
  }
  Group* group = Find(args[0]);
  if (!group) return false;
  auto definition = ReadGroupFile(group->path);
  // If the file cannot be read, the definition in memory stays in use.
  if (!definition) return false;
  group->definition = std::move(*definition);
  if (menu_) menu_->ExportGroup(MenuId(*group), group->definition);
  return true;
}

bool ProgramManagerServer::Request(const std::string& topic, const std::string& item,
                                   std::string& reply) {
  reply.clear();
  if (!text::EqualNoCase(topic, kService)) return false;
  if (text::EqualNoCase(item, "Groups")) {
    for (const Group& group : groups_) reply += group.definition.name + "\r\n";
    return true;
  }
  const Group* group = FindGroup(item);
  if (!group) return false;
  const GroupDefinition& definition = group->definition;
  // A group Main with two items starts its reply with "Main",C:\WINDOWS\MAIN.GRP,2 and then has
  // one line for each item.
  reply = "\"" + definition.name + "\"," + group->path + "," +
          std::to_string(definition.items.size()) + "\r\n";
  for (const GroupItem& each : definition.items) {
    reply += "\"" + each.command + "\"," + each.workingDir + "," + each.iconPath + "," +
             std::to_string(each.x) + "," + std::to_string(each.y) + "," +
             std::to_string(each.iconIndex) + "," + std::to_string(each.hotKey) + "," +
             (each.minimise ? "1" : "0") + "\r\n";
  }
  return true;
}

namespace {
std::shared_ptr<ProgramManagerServer>& Running() {
  // Created on first use, so it does not depend on the order in which static objects are set up.
  static std::shared_ptr<ProgramManagerServer> running;
  return running;
}
}  // namespace

void StartProgramManager(ProgramManagerOptions options) {
  auto server = std::make_shared<ProgramManagerServer>(std::move(options));
  // Loading comes before registering, so the first client already finds the groups.
  server->Load();
  Running() = server;
  win::dde::RegisterServer(kService, server);
}

void StopProgramManager() {
  if (Running()) win::dde::UnregisterServer(kService);
  // Drops only this reference; a caller that still holds the pointer from GetProgramManager keeps
  // the object alive.
  Running().reset();
}

void ReloadProgramManager() {
  if (Running()) Running()->Load();
}

void ApplyProgramManagerSettings(const session::Settings& settings) {
  // Each call with the setting on builds a new server, so the active group and the recorded
  // commands of the previous one are not carried over.
  if (settings.builtinProgramManager) {
    ProgramManagerOptions options;
    options.windowsDir = settings.windowsDirectory;
    options.freedesktopMenu = settings.freedesktopMenu;
    options.launcher = settings.launcher;
    // In a prefix the entries start through tinstall, so the prefix and the media come along.
    const std::string self = win::HostProgramPath();
    if (!settings.winePrefix.empty() && !self.empty())
      options.runCommand = {self, "--wine-prefix", settings.winePrefix};
    options.installation = settings.winePrefix;
    // Without a prefix the drive root stands for the installation: "C:\WINDOWS" is cut to "C:\"
    // and turned into its host path. If there is none the text stays empty and MenuId adds no tag.
    if (options.installation.empty())
      options.installation = dos::ToHostPath(settings.windowsDirectory.substr(0, 3)).value_or("");
    StartProgramManager(std::move(options));
  } else
    StopProgramManager();
}

// Null while no program manager is running.
std::shared_ptr<ProgramManagerServer> GetProgramManager() {
  return Running();
}

}  // namespace desktop
