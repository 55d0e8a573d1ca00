// The one copy loop of the setup program: a stream copied to another in chunks, each told
// to a progress callback that can stop it. The file copy of the utilities, the transfer's
// copy and the joining of pieces each open and commit their own files around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace lh {
class Stream;
}

namespace util {

// How a copy ended. A stop asked for by the progress callback is `cancelled`, no failure.
enum class CopyResult { done, cancelled, readFailed, writeFailed };

// Told the byte count of each chunk once it is written; false asks the copy to stop.
using CopyProgress = std::function<bool(uint32_t bytes)>;

// The largest of 10,240, 9,216 ... 1,024 bytes that the heap gives, zero-filled, so a copy
// still runs when memory is short; `size` is set to it (0 and none when nothing could be had).
// `heapLimit` (0: none) is the largest block the heap is taken to give, as a small 16-bit
// heap would.
std::unique_ptr<uint8_t[]> AllocateCopyBuffer(size_t& size, size_t heapLimit = 0);

// Copies `from` into `to` through `buffer`, adding the bytes written to `copied`.
// With `size`: exactly that many bytes, the size the directory search gave; a short read is
// a read failure, and a stop answered to any chunk, the last one too, stops the copy.
// Without: up to the end of `from`. The short read that finds the end is the last chunk (an
// empty one when the file fills the last buffer exactly), and it is reported too; the end is
// tested before the answer, so a stop answered to that last chunk comes too late to matter.
// `progress` may be empty.
CopyResult CopyStream(lh::Stream& from, lh::Stream& to, std::optional<uint32_t> size,
                      uint8_t* buffer, size_t bufferSize, const CopyProgress& progress,
                      uint32_t& copied);

}  // namespace util
