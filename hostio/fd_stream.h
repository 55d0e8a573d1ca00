// A buffered stream over a POSIX file descriptor, shared by lhpack's files and the setup
// program's drives. One buffer serves either reading or writing at a time, as stdio's does:
// a failed write marks the stream and returns a short count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/stream.h"

namespace hostio {

class FdStream : public lh::Stream {
 public:
  // Takes `fd` over when `owned`. The descriptor's offset is asked for, or given as
  // `position` where asking would be wrong (a file opened to append stands at its end).
  FdStream(int fd, bool owned);
  FdStream(int fd, bool owned, int64_t position);
  ~FdStream() override;
  FdStream(const FdStream&) = delete;
  FdStream& operator=(const FdStream&) = delete;

  size_t read(void* buffer, size_t n) override;
  size_t write(const void* buffer, size_t n) override;
  bool seek(int64_t offset, Origin origin) override;
  int64_t tell() override;
  bool failed() const override { return failed_; }
  bool close() override;
  bool truncate(int64_t size) override;
  // After the last write: the stamp stays, as nothing is written after it.
  bool setStamp(lh::DosStamp stamp) override;
  // Writes out what is buffered; false when that fails.
  bool flush();
  // Flushes, puts the data on the disk when asked to, and closes; false when any of it failed.
  bool syncAndClose(bool sync);

 protected:
  // How many of the `n` bytes about to be written may be; fewer make the write short and
  // mark the stream, as a full disk would. The default grants them all.
  virtual size_t grant(size_t n) { return n; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  bool writeAll(const uint8_t* from, size_t n);
  bool flushWrites();
  void dropReads();
  void makeBuffer();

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

}  // namespace hostio
