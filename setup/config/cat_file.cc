/*
 * Converts a labelled list of names to and from a compact binary form. The layout is a format
 * word, the label, a reserved word, a name count and then the names; words are 16-bit with the low
 * byte first, and strings carry a length word followed by scrambled bytes. Two lookup tables built
 * at compile time serve both directions, so writing and reading stay exact inverses for text the
 * writer accepts.
 */
#include "setup/config/cat_file.h"

#include <array>

#include "codec/stream.h"

namespace setup {
namespace {

// Plain bit i goes to stored bit kBitTarget[i]; then the stored bits of kInverted flip.
constexpr std::array<int, 8> kBitTarget = {5, 2, 7, 0, 3, 6, 1, 4};
constexpr uint8_t kInverted = 0x24;

struct ScrambleTables {
  std::array<uint8_t, 256> forward{};
  std::array<uint8_t, 256> backward{};
};

// Moving bits and flipping some of them maps each byte to a different one, so filling backward at
// the stored index leaves no gaps. Plain 0x00 becomes 0x24, and plain 0x01 moves to 0x20 and flips
// to 0x04.
constexpr ScrambleTables MakeTables() {
  ScrambleTables tables;
  for (int plain = 0; plain < 256; ++plain) {
    int stored = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (plain & (1 << bit)) stored |= 1 << kBitTarget[static_cast<size_t>(bit)];
    stored ^= kInverted;
    tables.forward[static_cast<size_t>(plain)] = static_cast<uint8_t>(stored);
    tables.backward[static_cast<size_t>(stored)] = static_cast<uint8_t>(plain);
  }
  return tables;
}

constexpr ScrambleTables kTables = MakeTables();

constexpr size_t kMaxString = 0xFFFF;
// The reader takes the count as a signed 16-bit number, so a larger one would turn negative.
constexpr size_t kMaxNames = 0x7FFF;

void PutWord(std::string& bytes, uint16_t word) {
  bytes += static_cast<char>(word & 0xFF);
  bytes += static_cast<char>(word >> 8);
}

bool PutString(std::string& bytes, const std::string& text, const std::string& what,
               std::string& error) {
  if (text.size() > kMaxString) {
    error = what + " is longer than 65535 bytes";
    return false;
  }
  // Besides keeping names printable, this keeps zero out of the stored bytes: only plain 0x03
  // scrambles to zero, and the reader ends a string there.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      error = what + " holds a control character";
      return false;
    }
  }
  PutWord(bytes, static_cast<uint16_t>(text.size()));
  for (unsigned char c : text) bytes += static_cast<char>(ScrambleCatByte(c));
  return true;
}

bool GetWord(lh::Stream& stream, uint16_t& word) {
  uint8_t two[2];
  if (stream.read(two, 2) != 2) return false;
  word = static_cast<uint16_t>(two[0] | (two[1] << 8));
  return true;
}

bool GetString(lh::Stream& stream, std::string& text) {
  uint16_t length = 0;
  if (!GetWord(stream, length)) return false;
  std::string stored(length, '\0');
  // A zero length is a valid empty string and needs no read; a short read fails.
  if (length != 0 && stream.read(stored.data(), length) != length) return false;
  const size_t zero = stored.find('\0');
  if (zero != std::string::npos) stored.resize(zero);
  text.clear();
  text.reserve(stored.size());
  for (unsigned char c : stored) text += static_cast<char>(UnscrambleCatByte(c));
  return true;
}

}  // namespace

uint8_t ScrambleCatByte(uint8_t plain) {
  return kTables.forward[plain];
}

uint8_t UnscrambleCatByte(uint8_t stored) {
  return kTables.backward[stored];
}

// On failure, bytes may hold the parts written before the refused string, so it is usable only
// when the result is true.
bool WriteCatFile(const CatFile& file, std::string& bytes, std::string& error) {
  bytes.clear();
  if (file.names.size() > kMaxNames) {
    error = "more than 32767 names";
    return false;
  }
  PutWord(bytes, file.format);
  if (!PutString(bytes, file.label, "the label", error)) return false;
  PutWord(bytes, file.reserved);
  PutWord(bytes, static_cast<uint16_t>(file.names.size()));
  for (size_t i = 0; i < file.names.size(); ++i) {
    if (!PutString(bytes, file.names[i], "name " + std::to_string(i + 1), error)) return false;
  }
  return true;
}

bool ReadCatFile(lh::Stream& stream, CatFile& file) {
  file = CatFile{};
  uint16_t count = 0;
  if (!GetWord(stream, file.format) || !GetString(stream, file.label) ||
      !GetWord(stream, file.reserved) || !GetWord(stream, count))
    return false;
  // A count of 0xFFFF becomes -1, so the loop does not run and the file reads as having no names.
  const int declared = static_cast<int16_t>(count);
  std::string name;
  for (int i = 0; i < declared; ++i) {
    if (!GetString(stream, name)) return false;
    file.names.push_back(name);
  }
  return true;
}

}  // namespace setup
