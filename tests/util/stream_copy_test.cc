// The one copy loop: its two ways of knowing the end, and what stops it.
#include "setup/util/stream_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "codec/memory_stream.h"

namespace {

// Takes `room` bytes, then fails as a full disk does.
class FullAfter final : public lh::MemoryStream {
 public:
  explicit FullAfter(size_t room) : room_(room) {}
  // A write past the remaining room stores only what fits and returns that short count. With room
  // 1500, the first 1000-byte chunk leaves 500, so the second stores 500 of its 1000.
  size_t write(const void* buffer, size_t n) override {
    const size_t taken = std::min(n, room_);
    room_ -= taken;
    return MemoryStream::write(buffer, taken);
  }

 private:
  size_t room_;
};

TEST(CopyStream, EndsCancelsAndFailsAsItsLengthSays) {
  const std::vector<uint8_t> source(2500, 7);
  const struct {
    const char* what;
    // Empty means copy until the source runs out; 0 is a real length that copies nothing.
    std::optional<uint32_t> size;
    // 9999 exceeds what any case writes, so only the 1500 case runs out of room.
    size_t room;
    int stopAt;  // the chunk answered with a stop, -1 none
    util::CopyResult result;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {"sized, whole", 2500, 9999, -1, util::CopyResult::done, {1000, 1000, 500}},
      {"to the end, whole", {}, 9999, -1, util::CopyResult::done, {1000, 1000, 500}},
      {"sized, stop on the last chunk",
       2500,
       9999,
       2,
       util::CopyResult::cancelled,
       {1000, 1000, 500}},
      {"to the end, stop on the last chunk is too late",
       {},
       9999,
       2,
       util::CopyResult::done,
       {1000, 1000, 500}},
      {"stop in the middle", {}, 9999, 0, util::CopyResult::cancelled, {1000}},
      {"sized, the file is shorter", 3000, 9999, -1, util::CopyResult::readFailed, {1000, 1000}},
      {"sized, nothing to copy reports nothing", 0, 9999, -1, util::CopyResult::done, {}},
      {"disk full on the second chunk", 2500, 1500, -1, util::CopyResult::writeFailed, {1000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lh::MemoryStream from(source);
    FullAfter to(c.room);
    std::vector<uint32_t> chunks;
    uint8_t buffer[1000];
    uint32_t copied = 0;
    const util::CopyResult result = util::CopyStream(
        from, to, c.size, buffer, sizeof buffer,
        [&](uint32_t bytes) {
          chunks.push_back(bytes);
          // The index of the chunk just recorded is compared with stopAt; false asks for a stop.
          // Indexes start at 0, so -1 never matches.
          return static_cast<int>(chunks.size()) - 1 != c.stopAt;
        },
        copied);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(chunks, c.chunks);
    // In the disk-full case `to` holds 1500 bytes, yet both sums must be 1000, as the half-written
    // chunk is not reported.
    uint32_t reported = 0;
    for (uint32_t chunk : chunks) reported += chunk;
    EXPECT_EQ(copied, reported);  // a chunk is counted once written whole
  }
}

// 2000 bytes fill the buffer exactly twice, so only a third read, of 0 bytes, shows the end. With
// 2500 the short read of 500 already does.
TEST(CopyStream, AToTheEndCopyOfAWholeBufferReportsTheEmptyRead) {
  lh::MemoryStream from(std::vector<uint8_t>(2000, 1));
  lh::MemoryStream to;
  uint8_t buffer[1000];
  std::vector<uint32_t> chunks;
  uint32_t copied = 0;
  EXPECT_EQ(util::CopyStream(
                from, to, std::nullopt, buffer, sizeof buffer,
                [&](uint32_t bytes) {
                  chunks.push_back(bytes);
                  return true;
                },
                copied),
            util::CopyResult::done);
  EXPECT_EQ(chunks, (std::vector<uint32_t>{1000, 1000, 0}));
  EXPECT_EQ(copied, 2000u);
}

// From 10240 down in steps of 1024, a limit of 5000 rejects 5120 and gives 4096. A limit equal to
// the size still fits, 1000 is under the last step and yields null, and 0 sets no limit.
TEST(AllocateCopyBuffer, BacksOffBelowTheHeapLimitInKilobyteSteps) {
  const struct {
    size_t limit, size;
  } cases[] = {{0, 10240}, {99999, 10240}, {5000, 4096}, {1024, 1024}, {1000, 0}};
  for (const auto& c : cases) {
    // No case expects 1, so a call that leaves size untouched fails, even where 0 is expected.
    size_t size = 1;
    const auto buffer = util::AllocateCopyBuffer(size, c.limit);
    EXPECT_EQ(size, c.size) << c.limit;
    EXPECT_EQ(buffer != nullptr, c.size != 0) << c.limit;
  }
}

}  // namespace
