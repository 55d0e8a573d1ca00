/*
 * Moves one block between a buffer and a stream, folding the bytes into the tally's CRC; only
 * reading advances unpackedSize.
 */
#include "codec/tally.h"

namespace lh {

size_t readCounted(uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally) {
  size_t got = stream.read(buffer, n);
  tally.unpackedSize += static_cast<uint32_t>(got);
  tally.runningCrc = crc16Update(tally.runningCrc, buffer, got);
  return got;
}

bool writeCounted(const uint8_t* buffer, size_t n, Stream& stream, MemberTally& tally) {
  size_t put = stream.write(buffer, n);
  // A short write leaves the CRC unchanged.
  if (put != n) return false;
  tally.runningCrc = crc16Update(tally.runningCrc, buffer, n);
  return true;
}

}  // namespace lh
