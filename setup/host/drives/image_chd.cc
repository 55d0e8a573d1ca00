// CHD images of CDs (MAME's compressed hunks), through Debian's chdman: its tracks are
// extracted as a cue sheet and one BIN into a temporary folder, which the reader of cue
// sheets then reads and which goes with that reader. The format has no library in Debian but
// the one inside chdman.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"

extern char** environ;

namespace dos::image {
namespace {

// A whole CD extracts in seconds; a chdman still at it is stuck.
constexpr auto kMaxExtraction = std::chrono::minutes(5);

std::string FindChdman() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/chdman";
    start = end + 1;
    if (candidate.front() == '/' && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

std::unique_ptr<Reader> OpenChd(const std::string& hostPath, std::string& error) {
  const std::string chdman = FindChdman();
  if (chdman.empty()) {
    error = "reading a CHD image needs chdman (Debian package mame-tools), which is not installed";
    return nullptr;
  }
  const std::string folder = detail::TemporaryFolder("chd", error);
  if (folder.empty()) return nullptr;
  // chdman picks the sheet's format by the extension, in lower case.
  const std::string cue = folder + "/title.cue";
  const std::string bin = folder + "/title.bin";
  const char* argv[] = {chdman.c_str(), "extractcd", "-i",        hostPath.c_str(), "-o",
                        cue.c_str(),    "-ob",       bin.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, chdman.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    RemoveFolder(folder);
    error = std::string("cannot run chdman: ") + std::strerror(spawned);
    return nullptr;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kMaxExtraction;
  bool stuck = false;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      stuck = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (stuck || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    RemoveFolder(folder);
    error = stuck ? "the CHD image does not extract (chdman did not end)"
                  : "the CHD image is damaged or holds no CD (chdman extractcd failed)";
    return nullptr;
  }
  auto reader = OpenCue(cue, error);
  if (!reader) {
    RemoveFolder(folder);
    return nullptr;
  }
  return detail::WithRelease(std::move(reader), [folder] { RemoveFolder(folder); });
}

}  // namespace dos::image
