// The host side of lhpack: files, the temporary archive and the console, over POSIX. Paths
// are host paths in which both '\' and '/' separate directories.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "codec/stream.h"

namespace lh::archiver {

std::string hostPath(std::string_view path);

// A buffered stream over a file descriptor, with stdio's habits: reads and writes go
// through one buffer, a failed write marks the stream and returns a short count.
class PosixStream : public Stream {
 public:
  PosixStream(int fd, bool owned);
  ~PosixStream() override;
  PosixStream(const PosixStream&) = delete;
  PosixStream& operator=(const PosixStream&) = delete;

  size_t read(void* buffer, size_t n) override;
  size_t write(const void* buffer, size_t n) override;
  bool seek(int64_t offset, Origin origin) override;
  int64_t tell() override;
  bool failed() const override { return failed_; }
  bool close() override;
  // Writes out what is buffered; false when that fails.
  bool flush();

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  bool flushWrites();
  void dropReads();

  int fd_;
  bool owned_;
  bool failed_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  // Bytes of the buffer holding read-ahead: [readPos_, readEnd_); file offset of the
  // buffer's first byte is fdPos_ - readEnd_. Pending writes: [0, writeLen_).
  size_t readPos_ = 0;
  size_t readEnd_ = 0;
  size_t writeLen_ = 0;
  int64_t fdPos_ = 0;  // the descriptor's offset as this stream last left it
};

// The file services of lhpack, plus what rewriting an archive needs.
class ArchiverFiles : public FileServices {
 public:
  struct Temporary {
    std::string path;
    std::unique_ptr<Stream> stream;
  };
  // Creates a new, uniquely named file in the directory of `besidePath`, with the
  // permissions that file has (or those of a new file when it does not exist).
  virtual bool createTemporary(const std::string& besidePath, Temporary& temporary) = 0;
  // Puts `from` in place of `to` in one step (rename(2)); `to` stays intact on failure.
  virtual bool replaceFile(const std::string& from, const std::string& to) = 0;
  virtual bool removeFile(const std::string& path) = 0;
};

class HostFiles : public ArchiverFiles {
 public:
  std::unique_ptr<Stream> open(const std::string& path, Mode mode) override;
  bool getStamp(const std::string& path, DosStamp& stamp) override;
  bool setStamp(const std::string& path, DosStamp stamp) override;
  bool describe(const std::string& path, Facts& facts) override;
  bool createTemporary(const std::string& besidePath, Temporary& temporary) override;
  bool replaceFile(const std::string& from, const std::string& to) override;
  bool removeFile(const std::string& path) override;
};

// Standard output (buffered, shared by texts and member bytes), the error stream and one
// line of standard input.
class HostConsole : public Console {
 public:
  HostConsole();
  void out(std::string_view text) override;
  void err(std::string_view text) override;
  bool readLine(std::string& line) override;
  Stream& standardOutput() { return stdout_; }

 private:
  PosixStream stdout_;
};

// DOS date and time words of a host time, in local time (clamped to 1980-2107).
DosStamp dosStampOf(int64_t unixSeconds);
int64_t unixSecondsOf(DosStamp stamp);

}  // namespace lh::archiver
