// Streams over memory: for the in-memory decoder entry, tests and fuzzing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/stream.h"

namespace lh {

// A growable byte vector with a position; writes past the end extend it.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  size_t read(void* buffer, size_t n) override;
  size_t write(const void* buffer, size_t n) override;
  bool seek(int64_t offset, Origin origin) override;
  int64_t tell() override { return static_cast<int64_t>(position_); }
  bool failed() const override { return failed_; }
  bool close() override { return !failed_; }
  bool truncate(int64_t size) override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 protected:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

// Reads a caller-owned span without copying it.
class SpanStream : public Stream {
 public:
  explicit SpanStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t read(void* buffer, size_t n) override;
  size_t write(const void*, size_t) override {
    failed_ = true;
    return 0;
  }
  bool seek(int64_t offset, Origin origin) override;
  int64_t tell() override { return static_cast<int64_t>(position_); }
  bool failed() const override { return failed_; }
  bool close() override { return !failed_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace lh
