// Runs the built lhpack in a scratch folder and captures what it writes.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lh::test {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lhpack-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }
  // Names of the entries directly in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs lhpack with `args` in this folder, feeding `input` to its standard input.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "") const {
    return runIn("", args, input);
  }
  // The same in `folder`, a subfolder of this one, after `prefix` (a command such as
  // "setpriv ... " that lhpack runs under).
  Outcome runIn(const std::string& folder, const std::vector<std::string>& args,
                const std::string& input = "", const std::string& prefix = "") const {
    write(".stdin", input);
    std::string command =
        "cd '" + (path_ / folder).string() + "' && " + prefix + "'" LHPACK_PATH "'";
    for (const std::string& arg : args) {
      std::string quoted;
      for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      command += " '" + quoted + "'";
    }
    const std::string back = folder.empty() ? "" : path_.string() + "/";
    command += " <'" + back + ".stdin' >'" + back + ".stdout' 2>'" + back + ".stderr'";
    int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = read(".stdout");
    outcome.err = read(".stderr");
    std::filesystem::remove(path_ / ".stdin");
    std::filesystem::remove(path_ / ".stdout");
    std::filesystem::remove(path_ / ".stderr");
    return outcome;
  }

 private:
  std::filesystem::path path_;
};

// In a child process: becomes lhpack with `args`.
[[noreturn]] inline void execLhpack(const std::vector<std::string>& args) {
  std::vector<char*> argv = {const_cast<char*>(LHPACK_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(LHPACK_PATH, argv.data());
  _exit(127);
}

// lhpack started in the background in a folder; what it writes is kept in a folder of its own.
class Background {
 public:
  explicit Background(const ScratchDir& dir, const std::vector<std::string>& args) {
    const std::string out = (logs_ / "out").string(), err = (logs_ / "err").string();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      dup2(::open("/dev/null", O_RDONLY), 0);
      dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execLhpack(args);
    }
  }
  ~Background() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string errorsSoFar() const { return logs_.read("err"); }
  bool running() {
    if (ended_) return false;
    if (waitpid(pid_, &raw_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  // Waits for the end; the raw wait status.
  int wait() {
    if (!ended_ && waitpid(pid_, &raw_, 0) == pid_) ended_ = true;
    return raw_;
  }
  // The exit status after a normal end, -1 otherwise.
  Outcome finish() {
    int raw = wait();
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = logs_.read("out");
    outcome.err = logs_.read("err");
    return outcome;
  }

 private:
  ScratchDir logs_;
  pid_t pid_ = -1;
  int raw_ = 0;
  bool ended_ = false;
};

// Runs lhpack in `dir` with all three standard streams on a terminal, typing `input`; what
// the terminal was sent. `status` (if given) receives the exit status; standard output goes
// to the file `outputFile` instead when one is named.
inline std::string onTerminal(const ScratchDir& dir, const std::vector<std::string>& args,
                              const std::string& input = "", int* status = nullptr,
                              const std::string& outputFile = "") {
  int master = -1;
  struct termios noEcho {};
  cfmakeraw(&noEcho);
  pid_t pid = forkpty(&master, nullptr, &noEcho, nullptr);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    if (!outputFile.empty())
      dup2(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    execLhpack(args);
  }
  if (!input.empty() && ::write(master, input.data(), input.size()) < 0) return "";
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, n);
  ::close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return seen;
}

// The text a terminal shows after `bytes`: a carriage return goes to the start of the line,
// a backspace one column back, and later characters overwrite earlier ones.
inline std::string rendered(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (char c : bytes) {
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else {
      if (column < line.size())
        line[column] = c;
      else
        line.push_back(c);
      ++column;
    }
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    line.erase(line.find_last_not_of(' ') + 1);  // blanks left by cleared text
    text += line + (i + 1 < lines.size() ? "\n" : "");
  }
  return text;
}

// Polls `done` for up to ten seconds.
template <class Condition>
bool eventually(Condition done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(2000);
  }
  return true;
}

}  // namespace lh::test
