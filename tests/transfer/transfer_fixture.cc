/*
 * Builds archives in memory with the codec's own encoder, and finds and patches their members by
 * byte offset so that a test can damage a chosen spot. BuildArchive feeds the members to the codec
 * through in-memory file services, LayoutOf walks the result from header to header, and
 * FixChecksum makes a header consistent again after its body was edited. The sample generators
 * depend on size and seed alone, so a failing test can be repeated with the same bytes.
 */
#include "tests/transfer/transfer_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "codec/archive.h"
#include "codec/encoder.h"
#include "codec/memory_stream.h"
#include "setup/util/util.h"

namespace transfer_test {
namespace {

// Serves the members' bytes to addMember under their own names.
class MemberSources : public lh::FileServices {
 public:
  // Keeps pointers into the caller's vector, which must outlive this object and not be resized
  // meanwhile. Of two members with the same name, the later one is served.
  explicit MemberSources(const std::vector<Member>& members) {
    for (const Member& m : members) members_[m.name] = &m;
  }
  std::unique_ptr<lh::Stream> open(const std::string& path, Mode mode) override {
    auto it = members_.find(path);
    if (mode != Mode::read || it == members_.end()) return nullptr;
    const std::string& data = it->second->data;
    return std::make_unique<lh::MemoryStream>(std::vector<uint8_t>(data.begin(), data.end()));
  }
  bool getStamp(const std::string& path, lh::DosStamp& stamp) override {
    auto it = members_.find(path);
    if (it == members_.end()) return false;
    stamp = lh::DosStamp{it->second->date, it->second->time};
    return true;
  }
  bool setStamp(const std::string&, lh::DosStamp) override { return false; }

 private:
  std::map<std::string, const Member*> members_;
};

class QuietConsole : public lh::Console {
 public:
  void out(std::string_view) override {}
  void err(std::string_view) override {}
  bool readLine(std::string&) override { return false; }
};

}  // namespace

std::string BuildArchive(const std::vector<Member>& members) {
  MemberSources sources(members);
  QuietConsole console;
  lh::Lh5Encoder encoder;
  lh::MemoryStream output;
  auto context = std::make_unique<lh::ArchiveContext>(sources, console);
  context->output = &output;
  context->encoder = &encoder;
  for (const Member& m : members) {
    context->header.setName(m.name);
    bool added = false;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failure is recorded and the next member is still tried.
    EXPECT_TRUE(lh::addMember(*context, false, added).ok());
    EXPECT_TRUE(added) << m.name;
  }
  // A zero stands where the next header's size byte would be, which is where LayoutOf stops.
  const uint8_t endMark = 0;
  output.write(&endMark, 1);
  return std::string(output.bytes().begin(), output.bytes().end());
}

std::vector<MemberLayout> LayoutOf(const std::string& archive) {
  std::vector<MemberLayout> layout;
  size_t at = 0;
  while (at < archive.size() && archive[at] != 0) {
    const auto size = static_cast<uint8_t>(archive[at]);
    MemberLayout m;
    m.headerOffset = at;
    // The size byte does not count itself or the checksum byte after it, hence the 2: a size of 30
    // at offset 0 puts the data at 32.
    m.dataOffset = at + 2 + size;
    // The packed size is little-endian, so it is read from its highest byte down: 34 12 00 00
    // gives 0x1234.
    for (int k = 3; k >= 0; --k)
      m.packedSize = m.packedSize * 256 + static_cast<uint8_t>(archive[at + 7 + k]);
    layout.push_back(m);
    at = m.dataOffset + m.packedSize;
  }
  return layout;
}

void FixChecksum(std::string& archive, const MemberLayout& member) {
  const auto size = static_cast<uint8_t>(archive[member.headerOffset]);
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i)
    sum += static_cast<uint8_t>(archive[member.headerOffset + 2 + i]);
  archive[member.headerOffset + 1] = static_cast<char>(sum & 0xFF);
}

std::string SampleText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ", "title ", "index ",   "setup ", "database ",
                                       "of ",  "and ",   "CHAPTER ", "\r\n",   "reference "};
  std::string out;
  out.reserve(size + 16);
  uint32_t state = seed * 2654435761u + 1;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    // Uses the upper bits, since the low bits of such a generator repeat after short cycles.
    out += kWords[(state >> 16) % 10];
    if ((state >> 8) % 7 == 0) out += static_cast<char>('0' + (state >> 20) % 10);
  }
  out.resize(size);
  return out;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  // A zero state would stay zero through the shifts below; the 7 gives seed 0 a usable start.
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 7;
  for (char& c : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

win::LRESULT RecordingProgress::WindowProc(win::UINT message, win::WPARAM wParam,
                                           win::LPARAM lParam) {
  // The real dialog answers first, and its answer is passed on unchanged.
  const win::LRESULT answer = TransferProgressDialog::WindowProc(message, wParam, lParam);
  if (message == util::WM_TRANSFER_PROGRESS) {
    chunks.push_back(static_cast<uint32_t>(lParam));
    answers.push_back(answer);
  }
  return answer;
}

uint64_t RecordingProgress::Total() const {
  uint64_t total = 0;
  for (uint32_t c : chunks) total += c;
  return total;
}

}  // namespace transfer_test
