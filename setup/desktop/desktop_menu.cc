#include "setup/desktop/desktop_menu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"
#include "setup/host/session/settings.h"
#include "setup/host/text.h"
#include "setup/host/win16/program_icon.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

// ListedEntries recognises earlier exports by this prefix, so changing it would leave files
// already on disk unrecognised.
constexpr std::string_view kVendor = "tinstall-";

// An unset, empty or relative variable falls through to the folder under HOME.
std::string EnvironmentFolder(const char* variable, const char* fallbackUnderHome) {
  const char* value = std::getenv(variable);
  // The base directory specification ignores relative values.
  if (value && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/" + fallbackUnderHome;
}

std::vector<std::string> SplitBlanks(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Trailing blanks leave start at the end of the text, and this test keeps them from adding an
    // empty word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Works in one pass over the input, so the ampersands it produces are not escaped again.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Entry ids are made of lower-case letters, digits and "-", so they are safe as file names
// and need no escaping in the merge file.
std::string Slug(std::string_view name) {
  std::string out;
  // Remembers that a separator is due without writing it, so runs collapse and none appears at
  // either end: "(Word & Excel) 2" gives "word-excel-2". Bytes above 0x7F count as separators too.
  bool dash = false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
      if (dash && !out.empty()) out += '-';
      out += c;
      dash = false;
    } else if (u >= 'A' && u <= 'Z') {
      if (dash && !out.empty()) out += '-';
      out += text::LowerAscii(c);
      dash = false;
    } else {
      dash = true;
    }
  }
  // A name without a single ASCII letter or digit still needs a file name.
  return out.empty() ? "item" : out;
}

// Writes beside the target and renames, so a desktop watching the folder never reads half a
// file.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // A dry run names the file and writes nothing.
  if (session::record::Planning()) {
    session::record::MenuFileWritten(path);
    return true;
  }
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  session::record::MenuFileWritten(path);
  return true;
}

// Characters that force an argument into quotes. The percent sign is not among them because
// doubling it is enough.
bool IsReservedInExec(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '"':
    case '\'':
    case '\\':
    case '>':
    case '<':
    case '~':
    case '|':
    case '&':
    case ';':
    case '$':
    case '*':
    case '?':
    case '#':
    case '(':
    case ')':
    case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Only the first blank needs its escape, since the value then no longer starts with one.
std::string DesktopEntryString(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  // A leading blank would be trimmed by readers.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

// An empty argument becomes a pair of quotes, otherwise it would vanish from the line. Two layers
// are applied in the reverse of the order a reader undoes them, quoting first and string escapes
// last: a$b becomes "a\$b" in quotes, then "a\\$b" in the file.
std::string DesktopExecArgument(std::string_view argument) {
  bool quote = argument.empty();
  for (char c : argument) quote = quote || IsReservedInExec(c);
  std::string unescaped;
  if (quote) unescaped += '"';
  for (char c : argument) {
    if (c == '%') {
      unescaped += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) unescaped += '\\';
    unescaped += c;
  }
  if (quote) unescaped += '"';
  return DesktopEntryString(unescaped);
}

std::string AnsiToUtf8(std::string_view text) {
  if (auto whole = platform::codepage::AnsiToUtf8(text)) return *whole;
  // A byte the code page leaves undefined becomes "?", the rest as it is.
  std::string out;
  for (const char c : text)
    out += platform::codepage::AnsiToUtf8(std::string_view(&c, 1)).value_or("?");
  return out;
}

DesktopMenu::DesktopMenu(DesktopMenuOptions options) {
  const std::string data = options.dataHome.empty()
                               ? EnvironmentFolder("XDG_DATA_HOME", ".local/share")
                               : options.dataHome;
  const std::string config = options.configHome.empty()
                                 ? EnvironmentFolder("XDG_CONFIG_HOME", ".config")
                                 : options.configHome;
  applicationsDir_ = data + "/applications";
  iconsDir_ = data + "/tinstall/icons";
  directoriesDir_ = data + "/desktop-directories";
  mergedDir_ = config + "/menus/applications-merged";
  // Split as the program start splits it, so the menu runs what WinExec would run.
  launcherWords_ = session::SplitCommand(options.launcher);
  runCommand_ = std::move(options.runCommand);
}

std::string InstallationTag(std::string_view installation) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (char c : installation) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  char tag[9];
  std::snprintf(tag, sizeof tag, "%08x", hash);
  return tag;
}

std::string DesktopMenu::DirectoryFilePath(const std::string& groupId) const {
  return directoriesDir_ + "/" + std::string(kVendor) + groupId + ".directory";
}
std::string DesktopMenu::MenuFilePath(const std::string& groupId) const {
  return mergedDir_ + "/" + std::string(kVendor) + groupId + ".menu";
}
std::string DesktopMenu::EntryFilePath(const std::string& entryId) const {
  return applicationsDir_ + "/" + entryId;
}
std::string DesktopMenu::IconFilePath(const std::string& entryId) const {
  return iconsDir_ + "/" + entryId.substr(0, entryId.rfind('.')) + ".ico";
}

std::string DesktopMenu::ExecLine(const std::string& commandLine) const {
  std::vector<std::string> words = SplitBlanks(commandLine);
  std::string line;
  auto append = [&line](const std::string& word) {
    if (!line.empty()) line += ' ';
    line += DesktopExecArgument(word);
  };
  for (const std::string& word : launcherWords_) append(word);
  for (size_t i = 0; i < words.size(); ++i) {
    // Only the first word is a program path to translate; later words may be switches or DOS paths
    // and are passed as written.
    if (i == 0) {
      const auto host = dos::ToHostPath(words[0]);
      append(host ? *host : words[0]);
    } else {
      append(words[i]);
    }
  }
  return line;
}

// A merge file that cannot be opened gives an empty list, so a first export finds nothing to clean
// up.
std::vector<std::string> DesktopMenu::ListedEntries(const std::string& groupId) const {
  std::vector<std::string> entries;
  std::ifstream in(MenuFilePath(groupId), std::ios::binary);
  if (!in) return entries;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  const std::string open = "<Filename>", close = "</Filename>";
  // The closing hyphen keeps groups apart: with ids "a" and "ab", "tinstall-a-" does not match
  // "tinstall-ab-play.desktop". This relies on group ids holding no hyphen.
  const std::string prefix = std::string(kVendor) + groupId + "-";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    const std::string name = text.substr(at, end - at);
    // Only names this export makes: never a path, always our prefix.
    if (name.rfind(prefix, 0) == 0 && name.find('/') == std::string::npos && name.size() > 8 &&
        name.ends_with(".desktop"))
      entries.push_back(name);
  }
  return entries;
}

bool DesktopMenu::ExportGroup(const std::string& groupId, const GroupDefinition& group) {
  const std::vector<std::string> previous = ListedEntries(groupId);
  std::set<std::string> written;
  bool ok = true;

  std::string directory = "[Desktop Entry]\nType=Directory\nVersion=1.0\nName=" +
                          DesktopEntryString(AnsiToUtf8(group.name)) + "\n";
  ok = WriteFileAtomically(DirectoryFilePath(groupId), directory) && ok;

  std::string includes;
  for (const GroupItem& item : group.items) {
    const std::string base = std::string(kVendor) + groupId + "-" + Slug(item.name);
    std::string entryId = base + ".desktop";
    for (int n = 2; written.count(entryId); ++n)
      entryId = base + "-" + std::to_string(n) + ".desktop";
    written.insert(entryId);

    std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" +
                        DesktopEntryString(AnsiToUtf8(item.name)) + "\n";
    if (runCommand_.empty()) {
      entry += "Exec=" + ExecLine(item.command) + "\n";
    } else {
      std::string exec;
      for (const std::string& word : runCommand_) exec += DesktopExecArgument(word) + " ";
      entry += "Exec=" + exec + "--run " + DesktopExecArgument(AnsiToUtf8(group.name)) + " " +
               DesktopExecArgument(AnsiToUtf8(item.name)) + "\n";
    }
    if (!item.workingDir.empty()) {
      if (const auto host = dos::ToHostPath(item.workingDir))
        entry += "Path=" + DesktopEntryString(*host) + "\n";
    }
    // The item's icon file, else the program's own icon, else the project's.
    std::string icon = "tinstall";
    std::error_code missing;
    const auto iconFile = item.iconPath.empty() ? std::nullopt : dos::ToHostPath(item.iconPath);
    if (iconFile && fs::is_regular_file(*iconFile, missing)) {
      icon = *iconFile;
    } else if (const auto own = win::ProgramIcon(item.command.substr(0, item.command.find(' '))))
      if (WriteFileAtomically(IconFilePath(entryId), *own)) icon = IconFilePath(entryId);
    entry += "Icon=" + DesktopEntryString(icon) + "\n";
    entry += "Terminal=false\n";
    ok = WriteFileAtomically(EntryFilePath(entryId), entry) && ok;
    includes += "      <Filename>" + entryId + "</Filename>\n";
  }

  const std::string menu =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
      "<Menu>\n"
      "  <Name>Applications</Name>\n"
      "  <Menu>\n"
      "    <Name>" +
      XmlEscape(std::string(kVendor) + groupId) +
      "</Name>\n"
      "    <Directory>" +
      std::string(kVendor) + groupId +
      ".directory</Directory>\n"
      "    <Include>\n" +
      includes +
      "    </Include>\n"
      "  </Menu>\n"
      "</Menu>\n";
  ok = WriteFileAtomically(MenuFilePath(groupId), menu) && ok;

  std::error_code error;
  for (const std::string& old : previous)
    if (!written.count(old) && !session::record::Planning()) {
      fs::remove(EntryFilePath(old), error);
      fs::remove(IconFilePath(old), error);
    }
  return ok;
}

bool DesktopMenu::RemoveGroup(const std::string& groupId) {
  std::error_code error;
  bool ok = true;
  for (const std::string& entry : ListedEntries(groupId)) {
    fs::remove(EntryFilePath(entry), error);
    ok = ok && !error;
    fs::remove(IconFilePath(entry), error);
  }
  fs::remove(iconsDir_, error);  // when empty
  fs::remove(MenuFilePath(groupId), error);
  ok = ok && !error;
  fs::remove(DirectoryFilePath(groupId), error);
  return ok && !error;
}

}  // namespace desktop
