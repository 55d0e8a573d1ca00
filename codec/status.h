// How the codec reports a fatal condition. Nothing in the codec exits or throws: every
// operation that can meet one returns a Status, and the caller decides what it means
// (lhpack prints the message and ends with status 1, the setup program returns a failure).
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace lh {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status fatal(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // The fatal message, without the line feeds that lhpack puts around it.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

// The fixed fatal messages of the codec.
namespace fatal {
inline constexpr std::string_view kHeaderSumError = "Header sum error";
inline constexpr std::string_view kCantRead = "Can't read";
inline constexpr std::string_view kCantWrite = "Can't write";
inline constexpr std::string_view kUnableToWrite = "Unable to write";
inline constexpr std::string_view kBadTable = "Bad table";
// Decoding needed bits beyond the member's packed bytes (or beyond the end of the archive).
inline constexpr std::string_view kPackedDataEnds = "Packed data ends early";
inline constexpr std::string_view kOutOfMemory = "Out of memory.";
}  // namespace fatal

inline Status fatalStatus(std::string_view message) {
  return Status::fatal(std::string(message));
}

}  // namespace lh

// Returns the Status of `expr` from the enclosing function when it is a fatal condition.
#define LH_TRY(expr)                                                                 \
  do {                                                                               \
    if (::lh::Status lhTryStatus_ = (expr); !lhTryStatus_.ok()) return lhTryStatus_; \
  } while (false)
