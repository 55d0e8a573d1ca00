// Member headers: reading with the checksum check, writing, skipping and copying members.
#include <algorithm>
#include <cstring>

#include "codec/archive.h"

namespace lh {

// The name runs from body offset 20 to the first zero byte, not for the length in body[19], so it
// relies on the terminator that setName and readHeader put there. Without a zero, the search stops
// at the end of the body array.
std::string ArchiveHeader::name() const {
  const uint8_t* first = body.data() + 20;
  const uint8_t* end = std::find(first, body.data() + body.size(), uint8_t{0});
  return std::string(first, end);
}

void ArchiveHeader::setName(std::string_view newName) {
  // A longer name is cut without notice. header.size is left alone, so a changed name length has
  // to be reflected there separately.
  size_t n = std::min(newName.size(), kMaxNameLength);
  body[19] = static_cast<uint8_t>(n);
  std::memcpy(body.data() + 20, newName.data(), n);
  body[20 + n] = 0;
}

uint32_t ArchiveHeader::bodyNumber(size_t index, size_t width) const {
  uint32_t value = 0;
  // Bytes are stored low first, so the loop starts at the highest: 34 12 (hex) gives 0x12 * 256 +
  // 0x34 = 0x1234.
  for (size_t k = width; k-- > 0;) value = value * 256 + body[index + k];
  return value;
}

void ArchiveHeader::storeBodyNumber(size_t index, size_t width, uint32_t value) {
  for (size_t k = 0; k < width; ++k) {
    body[index + k] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

Status readHeader(Stream& archive, ArchiveHeader& header, MemberTally& tally, bool& present) {
  present = false;
  uint8_t lead[2];
  if (archive.read(lead, 1) != 1) return fatalStatus(fatal::kHeaderSumError);
  // A zero size byte ends the archive: the call succeeds with present still false, so callers must
  // test both.
  if (lead[0] == 0) return {};
  if (archive.read(lead + 1, 1) != 1) return fatalStatus(fatal::kHeaderSumError);
  header.size = lead[0];
  header.checksum = lead[1];
  const size_t s = header.size;
  if (readCounted(header.body.data(), s, archive, tally) != s)
    return fatalStatus(fatal::kHeaderSumError);
  unsigned sum = 0;
  for (size_t i = 0; i < s; ++i) sum += header.body[i];
  if ((sum & 0xFF) != header.checksum) return fatalStatus(fatal::kHeaderSumError);
  // Only this system's writer's layout is accepted: the fixed fields and the name must fit.
  if (s < kHeaderOverhead || header.body[19] > s - kHeaderOverhead)
    return fatalStatus(fatal::kHeaderSumError);

  // Set only after readCounted, which is handed the same tally, so the member's own sizes are what
  // remains.
  tally.packedSize = header.bodyNumber(5, 4);
  tally.unpackedSize = header.bodyNumber(9, 4);
  header.date = static_cast<uint16_t>(header.bodyNumber(15, 2));
  header.time = static_cast<uint16_t>(header.bodyNumber(17, 2));
  header.dataCrc = static_cast<uint16_t>(header.bodyNumber(s - 5, 2));
  header.extendedSize = static_cast<uint16_t>(header.bodyNumber(s - 2, 2));
  // With a name reaching to s - 5 this zero lands on the CRC's low byte, so the CRC must be read
  // first; writeHeader restores it from dataCrc.
  header.body[20 + header.body[19]] = 0;
  present = true;
  return {};
}

Status writeHeader(Stream& output, ArchiveHeader& header, MemberTally& tally) {
  const size_t s = header.size;
  header.storeBodyNumber(15, 2, header.date);
  header.storeBodyNumber(17, 2, header.time);
  header.storeBodyNumber(s - 5, 2, header.dataCrc);
  // Summed after the fields are stored, since the checksum covers them. Only the low 8 bits are
  // kept, as readHeader compares: a sum of 0x1234 gives 0x34.
  unsigned sum = 0;
  for (size_t i = 0; i < s; ++i) sum += header.body[i];
  header.checksum = static_cast<uint8_t>(sum);
  const uint8_t lead[2] = {header.size, header.checksum};
  output.write(lead, 2);  // unchecked: a failure shows in the stream's error state
  if (!writeCounted(header.body.data(), s, output, tally))
    return fatalStatus(fatal::kUnableToWrite);
  return {};
}

void skipMember(Stream& archive, const MemberTally& tally) {
  // The seek is relative, so the archive must stand at the first packed byte, where readHeader
  // leaves it.
  archive.seek(static_cast<int64_t>(tally.packedSize), Stream::Origin::current);
}

Status copyMember(ArchiveContext& context) {
  ArchiveHeader& header = context.header;
  DosStamp stamp;
  // The name is the archive's, not the user's: only a file inside the current directory.
  if (isSafeMemberName(header.name()) && context.files.getStamp(header.name(), stamp)) {
    header.date = stamp.date;
    header.time = stamp.time;
  }
  LH_TRY(writeHeader(*context.output, header, context.tally));
  // packedSize serves as the countdown and is 0 after a successful copy.
  while (context.tally.packedSize > 0) {
    size_t n = std::min<size_t>(context.tally.packedSize, kTransferSize);
    if (context.archive->read(context.buffer.data(), n) != n) return fatalStatus(fatal::kCantRead);
    if (context.output->write(context.buffer.data(), n) != n) return fatalStatus(fatal::kCantWrite);
    context.tally.packedSize -= static_cast<uint32_t>(n);
  }
  return {};
}

}  // namespace lh
