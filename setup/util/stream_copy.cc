/*
 * Moves bytes between two streams that are already open, through a buffer the caller owns, and
 * finds such a buffer by trying ever smaller sizes. The caller allocates first, hands the
 * resulting size on with the buffer, and closes or commits the streams itself.
 */
#include "setup/util/stream_copy.h"

#include <new>

#include "setup/host/drives/dos.h"

namespace util {

namespace {

constexpr size_t kLargestBuffer = 10240;
constexpr size_t kBufferStep = 1024;

}  // namespace

std::unique_ptr<uint8_t[]> AllocateCopyBuffer(size_t& size, size_t heapLimit) {
  // The unsigned size cannot wrap: the last step goes from 1,024 to 0, which ends the loop.
  for (size = kLargestBuffer; size >= kBufferStep; size -= kBufferStep) {
    if (heapLimit != 0 && size > heapLimit) continue;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
    if (buffer) return buffer;
  }
  size = 0;
  return nullptr;
}

CopyResult CopyStream(lh::Stream& from, lh::Stream& to, std::optional<uint32_t> size,
                      uint8_t* buffer, size_t bufferSize, const CopyProgress& progress,
                      uint32_t& copied) {
  uint32_t remaining = size.value_or(0);
  // A known size of 0 finishes without a read or a progress call.
  bool atEnd = size && remaining == 0;
  while (!atEnd) {
    // For 25,000 bytes and a 10,240-byte buffer the chunks are 10,240, 10,240 and 4,520.
    const size_t want = size && remaining < bufferSize ? remaining : bufferSize;
    const size_t got = from.read(buffer, want);
    if (from.failed() || (size && got != want)) return CopyResult::readFailed;
    if (to.write(buffer, got) != got) return CopyResult::writeFailed;
    copied += static_cast<uint32_t>(got);
    if (size) {
      remaining -= static_cast<uint32_t>(got);
      atEnd = remaining == 0;
    } else {
      atEnd = got < want;
    }
    const bool stop = progress && !progress(static_cast<uint32_t>(got));
    if (stop && (size || !atEnd)) return CopyResult::cancelled;
  }
  return CopyResult::done;
}

}  // namespace util
