/*
 * Hands each run a fresh transcript path in a per-user state folder and limits how many old ones
 * stay. NewRunLog makes the folder, collects the names IsRunLog accepts and deletes the oldest
 * before it builds the new name. It doesn't create the log; the caller gets only the path.
 */
#include "setup/host/run_log.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform {
namespace {

bool MakeFolders(const std::string& path) {
  struct stat st {};
  if (path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return true;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST counts as success, since another run may make the folder between the stat and this
  // call.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool IsRunLog(const std::string& name) {
  return name.size() > 8 && name.compare(0, 4, "run-") == 0 &&
         name.compare(name.size() - 4, 4, ".log") == 0;
}

}  // namespace

std::string RunLogFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tinstall";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/tinstall";
}

std::string NewRunLog(int kept) {
  const std::string folder = RunLogFolder();
  if (!MakeFolders(folder)) return {};

  // The names sort by their time; runs of one second sort by process id, close enough.
  std::vector<std::string> logs;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (IsRunLog(entry->d_name)) logs.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(logs.begin(), logs.end());
  // With kept = 10, nine old logs stay: of 12 found, 0 to 2 are deleted. The loop adds keepOld on
  // the left because size minus keepOld would wrap below zero.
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

}  // namespace platform
