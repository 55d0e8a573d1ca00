// The shell around the setup program on a Linux host: the program's own setting, starting
// programs through the launcher, the help viewer, the font catalogue and the DDE registry.
//
// Programs are started with posix_spawn and an argument vector, never through a shell, so no
// text from SETUP.INI or a DOS path can turn into a shell command. WinExec watches its child
// for a moment only (WinExec never waited); finished ones are reaped at the next start.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "hostio/host_paths.h"
#include "setup/host/drives/dos.h"
#include "setup/host/log.h"
#include "setup/host/session/settings.h"
#include "setup/host/text.h"
#include "setup/host/win16/shell.h"

extern char** environ;

namespace win {

namespace {

void ReapChildren() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Starts argv[0] (looked up on PATH) in `workingDir` ("" = ours), its standard error on
// `errorFd` when that is not -1. The child's process id, or -1 with `problem` set.
pid_t Spawn(const std::vector<std::string>& words, const std::string& workingDir, int errorFd,
            std::string& problem) {
  if (words.empty()) {
    problem = "no launcher is set";
    return -1;
  }
  ReapChildren();
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // A Wine prefix chosen for the drives is the one the program must run in.
  std::vector<std::string> environment;
  const std::string& prefix = session::CurrentSettings().winePrefix;
  for (char** e = environ; *e != nullptr; ++e)
    if (prefix.empty() || std::string_view(*e).substr(0, 11) != "WINEPREFIX=")
      environment.emplace_back(*e);
  if (!prefix.empty()) environment.push_back("WINEPREFIX=" + prefix);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    problem = "the launcher " + words[0] + " cannot be started: " + std::strerror(rc);
    return -1;
  }
  return pid;
}

bool Spawn(const std::vector<std::string>& words, const std::string& workingDir) {
  std::string problem;
  return Spawn(words, workingDir, -1, problem) > 0;
}

// The exit status of a wait: the code, or 128 + the signal that ended the child.
int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a started launcher writes on its standard error while it is watched. The report needs
// only the last line; a talkative program's text beyond the bound goes on to ours at once.
class ErrorTail {
 public:
  static constexpr size_t kHeld = 64 * 1024;

  // Reads what is there without waiting; false once every writer has closed the pipe.
  bool ReadAvailable(int fd) {
    char buffer[4096];
    // A bounded share each time, so that a program that never stops talking ends no watch late.
    for (int reads = 0; reads < 64; ++reads) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EINTR;
      held_.append(buffer, static_cast<size_t>(n));
      if (held_.size() > kHeld) {
        Forward(held_.substr(0, held_.size() - kHeld));
        held_.erase(0, held_.size() - kHeld);
      }
    }
    return true;
  }
  void ForwardHeld() {
    Forward(held_);
    held_.clear();
  }
  std::string LastLine() const {
    std::string text = held_;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
  }

 private:
  static void Forward(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(2, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<size_t>(n));
    }
  }
  std::string held_;
};

// Once the watch is over, the program's standard error goes on to ours through a small relay
// process that lives as long as some writer holds the pipe: the launcher outlives us (WinExec
// never waited), and a pipe left unread would stall it, a closed one end it. The relay keeps
// nothing: no memory grows with what the program says. Only async-signal-safe calls follow the
// fork.
void RelayToStandardError(int readFd) {
  const pid_t pid = ::fork();
  if (pid != 0) return;  // the parent, or no relay (the writers then meet a closed pipe)
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::dup2(readFd, 3);
  ::close_range(4, ~0u, 0);
  ::fcntl(3, F_SETFL, 0);  // the watch read without waiting; the relay waits
  ::close(0);
  ::close(1);
  char buffer[4096];
  bool writing = true;
  for (;;) {
    const ssize_t n = ::read(3, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(0);
    // Once our standard error is gone, the rest is read and dropped, the program unharmed.
    for (ssize_t at = 0; writing && at < n;) {
      const ssize_t w = ::write(2, buffer + at, static_cast<size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) writing = false;
      at += w;
    }
  }
}

std::string& StartProblem() {
  static std::string problem;
  return problem;
}

// The launcher's words for a DOS command line: the program as a host path, the arguments as
// DOS text (blanks part them, backslashes are theirs). False when the program is not there.
bool LauncherWords(const std::string& commandLine, std::vector<std::string>& words) {
  const size_t blank = commandLine.find(' ');
  const std::string program = commandLine.substr(0, blank);
  const auto host = dos::ToHostPath(program);
  if (!host || !dos::Exists(program)) return false;
  words = session::SplitCommand(session::CurrentSettings().launcher);
  words.push_back(*host);
  for (size_t start = blank; start != std::string::npos && start < commandLine.size();) {
    const size_t from = commandLine.find_first_not_of(' ', start);
    if (from == std::string::npos) break;
    const size_t to = commandLine.find(' ', from);
    words.push_back(commandLine.substr(from, to - from));
    start = to;
  }
  return true;
}

void RecordOutcome(const std::string& problem) {
  StartProblem() = problem;
  platform::TranscriptLine("WinExec result: " + (problem.empty() ? "started" : problem));
}

// --- fonts ---

// A configuration of its own, loaded on first use and released with the catalogue, so the
// process's other fontconfig users are not disturbed and nothing is left allocated at exit.
class FontconfigCatalogue final : public FontCatalogue {
 public:
  ~FontconfigCatalogue() override {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }

  void EnumFaces(const std::string& family,
                 const std::function<int(const FontFace&)>& callback) override {
    if (config_ == nullptr) config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) return;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_FONTFORMAT,
                                            static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(config_, pattern, objects);
    std::vector<FontFace> faces;
    std::set<std::string> seen;
    if (set != nullptr) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* value = nullptr;
        FontFace face;
        if (FcPatternGetString(font, FC_FAMILY, 0, &value) == FcResultMatch)
          face.family = reinterpret_cast<const char*>(value);
        if (FcPatternGetString(font, FC_FULLNAME, 0, &value) == FcResultMatch) {
          face.fullName = reinterpret_cast<const char*>(value);
        } else {
          face.fullName = face.family;
          if (FcPatternGetString(font, FC_STYLE, 0, &value) == FcResultMatch &&
              std::string_view(reinterpret_cast<const char*>(value)) != "Regular")
            face.fullName += std::string(" ") + reinterpret_cast<const char*>(value);
        }
        std::string format;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &value) == FcResultMatch)
          format = reinterpret_cast<const char*>(value);
        // Bitmap formats are the raster fonts; other outlines (CFF, Type 1) count as vector.
        if (format == "TrueType")
          face.fontType = TRUETYPE_FONTTYPE;
        else if (format == "PCF" || format == "BDF" || format == "PCF/BDF")
          face.fontType = RASTER_FONTTYPE;
        if (seen.insert(text::UpperAscii(face.fullName) + "\n" + std::to_string(face.fontType))
                .second)
          faces.push_back(std::move(face));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (const FontFace& face : faces)
      if (callback(face) == 0) break;
  }

 private:
  FcConfig* config_ = nullptr;
};

std::unique_ptr<FontCatalogue>& Catalogue() {
  static std::unique_ptr<FontCatalogue> catalogue = std::make_unique<FontconfigCatalogue>();
  return catalogue;
}

// --- DDE ---

std::map<std::string, std::shared_ptr<dde::Server>>& Servers() {
  static std::map<std::string, std::shared_ptr<dde::Server>> servers;
  return servers;
}

class InProcessConversation final : public dde::Conversation {
 public:
  InProcessConversation(std::shared_ptr<dde::Server> server, std::string topic)
      : server_(std::move(server)), topic_(std::move(topic)) {}
  bool Execute(const std::string& command, unsigned) override {
    return server_->Execute(topic_, command);
  }
  bool Request(const std::string& item, std::string& reply, unsigned) override {
    return server_->Request(topic_, item, reply);
  }

 private:
  std::shared_ptr<dde::Server> server_;  // kept while the conversation lasts
  std::string topic_;
};

}  // namespace

bool GetModuleFileName(std::string& out, size_t maxChars) {
  std::string path = session::CurrentSettings().programFile;
  if (path.empty()) {
    if (const std::string self = hostio::realPath("/proc/self/exe"); !self.empty())
      path = dos::FromHostPath(self).value_or("");
  }
  if (path.empty()) return false;
  out = path.substr(0, maxChars);
  return true;
}

std::string HostProgramPath() {
  return hostio::realPath("/proc/self/exe");
}

const std::string& GetCommandLineText() {
  return session::CurrentSettings().commandLineText;
}

std::string GetWindowsDirectory() {
  const std::string directory = session::CurrentSettings().windowsDirectory;
  if (!dos::Exists(directory) && !session::CurrentSettings().createNothing) {
    // Each missing level in turn, as a person would make them.
    for (size_t cut = directory.find('\\', 3);; cut = directory.find('\\', cut + 1)) {
      const std::string prefix = directory.substr(0, cut);
      if (!dos::Exists(prefix)) dos::MakeDirectory(prefix);
      if (cut == std::string::npos) break;
    }
  }
  return directory;
}

unsigned WinExec(const std::string& commandLine, int showCommand) {
  (void)showCommand;  // the launcher's windows show themselves
  StartProblem().clear();
  std::vector<std::string> words;
  if (!LauncherWords(commandLine, words)) return 2;  // file not found
  const std::string directory = dos::GetCurrentDirectory();
  platform::TranscriptLine("WinExec: " + commandLine + " in " + directory);
  if (session::CurrentSettings().launcher.empty()) return 33;

  // A launcher that fails at once (no 16-bit Wine, a broken prefix) must not pass for a
  // start: it is watched for a moment, the end of its standard error kept for the reason it
  // gives. A program still running then is left to run, as WinExec never waited, and what it
  // says from then on reaches our standard error, where a user who started it would look.
  int pipeFds[2] = {-1, -1};
  const bool piped = ::pipe2(pipeFds, O_CLOEXEC) == 0;
  std::string problem;
  const pid_t pid =
      Spawn(words, dos::ToHostPath(directory).value_or(""), piped ? pipeFds[1] : -1, problem);
  if (piped) {
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  }
  ErrorTail tail;
  bool open = piped;
  if (pid > 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
      if (open) {
        pollfd readable = {pipeFds[0], POLLIN, 0};
        ::poll(&readable, 1, 20);
        open = tail.ReadAvailable(pipeFds[0]);
      } else {
        ::usleep(20000);
      }
      int status = 0;
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid) {
        if (open) open = tail.ReadAvailable(pipeFds[0]);
        if (ExitStatus(status) != 0) {
          problem = "ended at once with exit status " + std::to_string(ExitStatus(status));
          const std::string reason = tail.LastLine();
          if (!reason.empty()) problem += ": " + reason;
        }
        break;
      }
      if (ended < 0) break;
    }
  }
  if (problem.empty()) tail.ForwardHeld();
  if (open) RelayToStandardError(pipeFds[0]);
  if (piped) ::close(pipeFds[0]);
  RecordOutcome(problem);
  if (problem.empty()) return 33;
  std::fprintf(stderr, "tinstall: %s could not be started: %s\n", commandLine.c_str(),
               problem.c_str());
  return 0;
}

const std::string& LastStartProblem() {
  return StartProblem();
}

int RunProgram(const std::string& commandLine) {
  StartProblem().clear();
  std::vector<std::string> words;
  if (!LauncherWords(commandLine, words)) {
    RecordOutcome("the program " + commandLine.substr(0, commandLine.find(' ')) + " is not there");
    return -1;
  }
  const std::string directory = dos::GetCurrentDirectory();
  platform::TranscriptLine("WinExec: " + commandLine + " in " + directory);
  std::string problem;
  const pid_t pid = Spawn(words, dos::ToHostPath(directory).value_or(""), -1, problem);
  if (pid < 0) {
    RecordOutcome(problem);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RecordOutcome("");
  platform::TranscriptLine("WinExec ended: exit status " + std::to_string(ExitStatus(status)));
  return ExitStatus(status);
}

bool WinHelp(Window* owner, const std::string& helpFile, unsigned command, uint32_t data) {
  (void)owner;
  const session::Settings& settings = session::CurrentSettings();
  const std::string request =
      command == HELP_CONTEXT
          ? helpFile + " context " + std::to_string(data)
          : helpFile + " command " + std::to_string(command) + " data " + std::to_string(data);
  if (settings.helpViewer.empty() || settings.unattended || command != HELP_CONTEXT) {
    platform::TranscriptLine("WinHelp: " + request);
    return true;
  }
  const auto host = dos::ToHostPath(helpFile);
  if (!host) return false;
  std::vector<std::string> words = session::SplitCommand(settings.helpViewer);
  words.push_back(*host);
  words.push_back(std::to_string(data));
  return Spawn(words, "");
}

void SetFontCatalogue(std::unique_ptr<FontCatalogue> catalogue) {
  Catalogue() = catalogue ? std::move(catalogue) : std::make_unique<FontconfigCatalogue>();
}

int EnumFontFamilies(Window* window, const std::string& family,
                     const std::function<int(const FontFace&)>& callback) {
  (void)window;
  int last = 1;
  Catalogue()->EnumFaces(family, [&](const FontFace& face) {
    last = callback(face);
    return last;
  });
  return last;
}

namespace dde {

std::unique_ptr<Conversation> Connect(const std::string& service, const std::string& topic) {
  const auto it = Servers().find(text::UpperAscii(service));
  if (it == Servers().end() || !it->second) return nullptr;
  return std::make_unique<InProcessConversation>(it->second, topic);
}

void RegisterServer(const std::string& service, std::shared_ptr<Server> server) {
  Servers()[text::UpperAscii(service)] = std::move(server);
}

void UnregisterServer(const std::string& service) {
  Servers().erase(text::UpperAscii(service));
}

}  // namespace dde

}  // namespace win
