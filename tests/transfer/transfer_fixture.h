// What the transfer tests share: archives made with the codec's own writer, sample data, and
// a progress window that records the chunks it is told of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/transfer/progress_dialog.h"

namespace transfer_test {

struct Member {
  std::string name;
  std::string data;
  uint16_t date = 0x5A21;  // 2025-01-01
  uint16_t time = 0x6C40;  // 13:34:00
};

// An archive of the members, as lhpack would write it (compressed, or stored when that does
// not pay), ending with the end mark.
std::string BuildArchive(const std::vector<Member>& members);

// Byte offsets into an archive made by BuildArchive, for damaging it on purpose.
struct MemberLayout {
  size_t headerOffset = 0;  // the size byte
  size_t dataOffset = 0;    // first packed byte
  size_t packedSize = 0;
};
std::vector<MemberLayout> LayoutOf(const std::string& archive);
// Rewrites a header's checksum after a change to its body.
void FixChecksum(std::string& archive, const MemberLayout& member);

// Text-like bytes that compress, varied by `seed`.
std::string SampleText(size_t size, uint32_t seed);
// Bytes that do not compress (their members are stored).
std::string NoiseBytes(size_t size, uint32_t seed);

// A real progress window that also records every WM_TRANSFER_PROGRESS and its answer.
class RecordingProgress : public setup::TransferProgressDialog {
 public:
  explicit RecordingProgress(bool showNames = true) : TransferProgressDialog(showNames, nullptr) {}
  win::LRESULT WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) override;

  std::vector<uint32_t> chunks;
  std::vector<win::LRESULT> answers;
  uint64_t Total() const;
};

}  // namespace transfer_test
