// The transcript and the diagnostic sink: plain host files, written unbuffered so that every
// line is on disk before the program goes on.
#include "setup/host/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "hostio/host_paths.h"

namespace platform {

namespace {

class Sink {
 public:
  Sink(bool makeParents, const char* what) : makeParents_(makeParents), what_(what) {}
  ~Sink() { Close(); }

  bool Open(const std::string& hostPath, bool lazy) {
    Close();
    path_ = hostPath;
    if (hostPath.empty() || lazy) return true;
    if (Ensure()) return true;
    path_.clear();
    return false;
  }

  void Write(std::string_view text) {
    if (path_.empty()) return;
    if (!Ensure()) return Lost(errno);
    while (!text.empty()) {
      const ssize_t put = ::write(fd_, text.data(), text.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Lost(put < 0 ? errno : ENOSPC);
      text.remove_prefix(static_cast<size_t>(put));
    }
  }

  bool LostText() const { return lost_; }

  bool IsOpen() const { return !path_.empty(); }

 private:
  bool Ensure() {
    if (fd_ >= 0) return true;
    if (failed_) return false;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno == ENOENT && makeParents_) {
      hostio::makeFolders(path_.substr(0, path_.find_last_of('/') + 1));
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    failed_ = fd_ < 0;
    return !failed_;
  }

  // The record is incomplete: said once on stderr at once, and the run's status says it too.
  void Lost(int error) {
    if (lost_) return;
    lost_ = true;
    std::fprintf(stderr, "tinstall: cannot write the %s %s: %s\n", what_, path_.c_str(),
                 std::strerror(error));
  }

  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    failed_ = false;
    path_.clear();
  }

  const bool makeParents_;
  const char* const what_;
  bool lost_ = false;
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
};

Sink& Transcript() {
  static Sink sink(false, "transcript");
  return sink;
}

// The default diagnostic file lies in a state folder that may not exist yet.
Sink& Diagnostics() {
  static Sink sink(true, "diagnostic file");
  return sink;
}

}  // namespace

bool OpenTranscript(const std::string& hostPath) {
  return Transcript().Open(hostPath, false);
}

void TranscriptLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  Transcript().Write(text);
}

bool TranscriptOpen() {
  return Transcript().IsOpen();
}

// The diagnostic file is made only when the codec first reports something, so a clean run
// leaves none behind.
bool OpenDiagnostics(const std::string& hostPath) {
  return Diagnostics().Open(hostPath, true);
}

void DiagnosticText(std::string_view text) {
  Diagnostics().Write(text);
}

bool RecordLost() {
  return Transcript().LostText() || Diagnostics().LostText();
}

}  // namespace platform
