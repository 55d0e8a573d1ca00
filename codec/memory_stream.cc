/*
 * Reads, writes and seeks over bytes in memory, through one position that each stream's calls
 * share. A seek may land past the end: reads there return 0, and a write there first fills the gap
 * with zeros.
 */
#include "codec/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace lh {

namespace {
// Where a seek lands, or -1 when it would land before the start.
int64_t seekTarget(int64_t offset, Stream::Origin origin, size_t position, size_t size) {
  int64_t base = origin == Stream::Origin::begin     ? 0
                 : origin == Stream::Origin::current ? static_cast<int64_t>(position)
                                                     : static_cast<int64_t>(size);
  // With 10 bytes, offset -3 from the end gives 7; -11 gives -1, which is refused.
  int64_t target = base + offset;
  return target < 0 ? -1 : target;
}
}  // namespace

size_t MemoryStream::read(void* buffer, size_t n) {
  // The position can lie past the end, where the subtraction below would wrap around.
  if (position_ >= bytes_.size()) return 0;
  size_t got = std::min(n, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, got);
  position_ += got;
  return got;
}

size_t MemoryStream::write(const void* buffer, size_t n) {
  // Without this, an empty write past the end would still grow the vector.
  if (n == 0) return 0;
  if (position_ + n > bytes_.size()) bytes_.resize(position_ + n);
  std::memcpy(bytes_.data() + position_, buffer, n);
  position_ += n;
  return n;
}

bool MemoryStream::seek(int64_t offset, Origin origin) {
  int64_t target = seekTarget(offset, origin, position_, bytes_.size());
  // A refused seek leaves the position as it was.
  if (target < 0) return false;
  position_ = static_cast<size_t>(target);
  return true;
}

bool MemoryStream::truncate(int64_t size) {
  if (size < 0) return false;
  // Only shrinks; the position stays put, even if now past the end.
  if (static_cast<size_t>(size) < bytes_.size()) bytes_.resize(static_cast<size_t>(size));
  return true;
}

size_t SpanStream::read(void* buffer, size_t n) {
  if (position_ >= bytes_.size()) return 0;
  size_t got = std::min(n, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, got);
  position_ += got;
  return got;
}

bool SpanStream::seek(int64_t offset, Origin origin) {
  int64_t target = seekTarget(offset, origin, position_, bytes_.size());
  if (target < 0) return false;
  position_ = static_cast<size_t>(target);
  return true;
}

}  // namespace lh
