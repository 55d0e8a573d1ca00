/*
 * Composes the opening lines of a run's log and chooses the path for a new one. RunHeader turns
 * the settings and arguments into plain lines, with each argument quoted so that it can be pasted
 * back into a shell. NewRunLog makes the log folder, removes the oldest logs and returns a name
 * built from local time and process id. It does not create the file; that is left to the caller.
 * The two keep no state between them.
 */
#include "setup/host/session/run_log.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "hostio/host_paths.h"
#include "setup/host/session/settings.h"
#include "setup/host/session/settings_internal.h"

namespace session {
namespace {

// More than eight characters means that something stands between "run-" and ".log". A .diag file
// does not match, so it is not counted and goes only with its log.
bool IsRunLog(const std::string& name) {
  return name.size() > 8 && name.compare(0, 4, "run-") == 0 &&
         name.compare(name.size() - 4, 4, ".log") == 0;
}

// A word as a shell takes it back: bare when it holds nothing a shell reads, else in single
// quotes, and control bytes as $'\xHH' so that the header stays one line a field.
std::string ShellWord(const std::string& word) {
  const auto plain = [](unsigned char c) {
    return std::isalnum(c) || (c != 0 && std::strchr("_./:=@%+,-", c) != nullptr) || c >= 0x80;
  };
  // An empty word needs quotes, or it would vanish from the command line.
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return word;
  std::string quoted = "'";
  for (const unsigned char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[16];
      // Closes the single quotes, adds the coded byte and opens them again, so a newline becomes
      // '$'\x0A'' within the word.
      std::snprintf(hex, sizeof hex, "'$'\\x%02X''", c);
      quoted += hex;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "'";
}

}  // namespace

std::vector<std::string> RunHeader(const Settings& settings, const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::string& frontEnd) {
  std::vector<std::string> lines{program};
  std::string command = "command line:";
  for (const std::string& word : arguments) command += " " + ShellWord(word);
  lines.push_back(command);
  lines.push_back("configuration: " + (settings.loadedFrom.empty()
                                           ? std::string("none (the built-in drive C:)")
                                           : settings.loadedFrom));
  if (!settings.winePrefix.empty()) lines.push_back("Wine prefix: " + settings.winePrefix);
  std::vector<dos::DriveSpec> drives = settings.drives;
  std::sort(drives.begin(), drives.end(),
            [](const dos::DriveSpec& a, const dos::DriveSpec& b) { return a.letter < b.letter; });
  for (const dos::DriveSpec& drive : drives) {
    std::string line = std::string("drive ") + drive.letter + ": " + KindName(drive.kind) + " " +
                       (drive.hostPath.empty() ? std::string("(no disk)") : drive.hostPath);
    if (drive.freeBytes) line += " free=" + std::to_string(*drive.freeBytes);
    for (size_t i = 0; i < drive.disks.size(); ++i)
      line += (i == 0 ? " disks: " : ";") + drive.disks[i];
    lines.push_back(line);
  }
  lines.push_back("Windows directory: " + settings.windowsDirectory);
  lines.push_back("front-end: " + frontEnd);
  return lines;
}

std::string RunLogFolder() {
  // A relative path is ignored and the folder under HOME is used instead.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tinstall";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/tinstall";
}

// An empty result means that the folder could not be made.
std::string NewRunLog(int kept) {
  const std::string folder = RunLogFolder();
  if (!hostio::makeFolders(folder, 0700)) return {};

  // The names sort by their time; runs of one second sort by process id, close enough.
  std::vector<std::string> logs;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (IsRunLog(entry->d_name)) logs.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(logs.begin(), logs.end());
  // One place is kept for the new log. With `kept` at 10 and 12 old logs, nine stay and the first
  // three in name order go. At 1 or less, all old logs go.
  const size_t keepOld = kept > 1 ? static_cast<size_t>(kept - 1) : 0;
  for (size_t i = 0; i + keepOld < logs.size(); ++i) {
    const std::string path = folder + "/" + logs[i];
    ::unlink(path.c_str());
    ::unlink((path + ".diag").c_str());
  }

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return folder + "/run-" + stamp + "-" + std::to_string(::getpid()) + ".log";
}

}  // namespace session
