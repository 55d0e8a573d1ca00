// Layout of a group file. Every number is a little-endian 16-bit word unless marked as a
// byte; every pointer is an offset from the start of the file.
//
//   0  "PMCC"                  identifier
//   4  wCheckSum               makes the words of the whole file sum to 0 (mod 2^16)
//   6  cbGroup                 size of everything before the tag data, where the tags start
//   8  nCmdShow                how the group window is shown
//  10  rcNormal                left, top, right, bottom of the restored window
//  18  ptMin                   x, y of the minimised window
//  22  pName                   the group's name
//  24  wLogPixelsX, wLogPixelsY  resolution the icons were made for
//  28  bBitsPerPixel, bPlanes  (bytes) colour format the icons were made for
//  30  wReserved               0
//  32  cItems                  number of item slots
//  34  rgiItems[cItems]        offset of each item, 0 for an empty slot
//
// An item (24 bytes): pt.x, pt.y, iIcon, cbResource, cbANDPlane, cbXORPlane, pHeader,
// pANDPlane, pXORPlane, pName, pCommand, pIconPath. The icon is a resource header of
// cbResource bytes at pHeader and two bitmaps at pANDPlane and pXORPlane. Items without icon
// data of their own get a blank 32x32 monochrome icon: a 12-byte header (xHotSpot, yHotSpot,
// cx, cy, cbWidth, then the bytes planes and bitsPixel), an all-ones AND plane (transparent)
// and an all-zero XOR plane, 128 bytes each.
//
// Tag data from cbGroup to the end of the file: records of wID, wItem, cb (the record's size,
// these six bytes included) and cb - 6 bytes of data.
//   0x8000  wItem 0xFFFF, data "PMCC"   first record: tag data follows
//   0x8101  working directory of item wItem, zero-terminated
//   0x8102  hot key of item wItem, one word
//   0x8103  item wItem runs minimised, no data
//   0xFFFF  wItem 0xFFFF, cb 0          end
// wItem is a slot index of rgiItems; the extras of an empty slot are ignored. The writer pads
// strings and tag data to even lengths so that the file is a whole number of words; the reader
// accepts any length and ignores tags it does not know. Files without tag data (cbGroup equal to
// the file size) are accepted.
#include "setup/desktop/group_file.h"

#include <algorithm>
#include <array>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"

namespace desktop {
namespace {

constexpr size_t kHeaderSize = 34;
constexpr size_t kItemSize = 24;
constexpr size_t kTagHeaderSize = 6;
constexpr uint16_t kTagFirst = 0x8000;
constexpr uint16_t kTagWorkingDir = 0x8101;
constexpr uint16_t kTagHotKey = 0x8102;
constexpr uint16_t kTagMinimise = 0x8103;
constexpr uint16_t kTagEnd = 0xFFFF;
constexpr uint16_t kNoItem = 0xFFFF;

constexpr size_t kBlankPlaneSize = 32 * 32 / 8;
constexpr std::array<uint8_t, 12> kBlankIconHeader = {0, 0, 0, 0, 32, 0, 32, 0, 4, 0, 1, 1};

class Writer {
 public:
  size_t Size() const { return bytes_.size(); }
  void Word(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void Signed(int16_t value) { Word(static_cast<uint16_t>(value)); }
  void Byte(uint8_t value) { bytes_.push_back(value); }
  void Bytes(std::span<const uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  void Fill(size_t count, uint8_t value) { bytes_.insert(bytes_.end(), count, value); }
  void String(const std::string& text) {
    // A zero inside a name would end it early for every reader; the text stops there.
    for (char c : text) {
      if (c == '\0') break;
      bytes_.push_back(static_cast<uint8_t>(c));
    }
    bytes_.push_back(0);
  }
  void Align() {
    if (bytes_.size() % 2 != 0) bytes_.push_back(0);
  }
  void Patch(size_t offset, uint16_t value) {
    bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  std::vector<uint8_t>& Data() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

uint16_t WordSum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += bytes[i] | (bytes[i + 1] << 8);
  if (bytes.size() % 2 != 0) sum += bytes.back();
  return static_cast<uint16_t>(sum);
}

// Bounds-checked access to untrusted bytes: every read names the limit it must stay within.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Word(size_t offset, size_t limit, uint16_t& value) const {
    if (offset + 2 > limit) return false;
    value = static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    return true;
  }
  bool Signed(size_t offset, size_t limit, int16_t& value) const {
    uint16_t raw = 0;
    if (!Word(offset, limit, raw)) return false;
    value = static_cast<int16_t>(raw);
    return true;
  }
  bool String(size_t offset, size_t limit, std::string& text) const {
    if (offset >= limit) return false;
    const auto begin = bytes_.begin() + static_cast<ptrdiff_t>(offset);
    const auto end = bytes_.begin() + static_cast<ptrdiff_t>(limit);
    const auto zero = std::find(begin, end, uint8_t{0});
    if (zero == end) return false;
    text.assign(begin, zero);
    return true;
  }
  bool Block(size_t offset, size_t length, size_t limit, std::vector<uint8_t>& out) const {
    if (length == 0) {
      out.clear();
      return true;
    }
    if (offset > limit || length > limit - offset) return false;
    const auto begin = bytes_.begin() + static_cast<ptrdiff_t>(offset);
    out.assign(begin, begin + static_cast<ptrdiff_t>(length));
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

bool ReadTags(const Reader& reader, size_t start, size_t size, const std::vector<int>& itemOfSlot,
              GroupDefinition& group) {
  size_t offset = start;
  bool first = true;
  while (offset < size) {
    uint16_t id = 0, slot = 0, length = 0;
    if (!reader.Word(offset, size, id) || !reader.Word(offset + 2, size, slot) ||
        !reader.Word(offset + 4, size, length))
      return false;
    if (id == kTagEnd) return true;
    if (first && id != kTagFirst) return false;
    first = false;
    if (length < kTagHeaderSize || length > size - offset) return false;
    const size_t dataStart = offset + kTagHeaderSize;
    const size_t dataEnd = offset + length;
    if (id == kTagWorkingDir || id == kTagHotKey || id == kTagMinimise) {
      if (slot >= itemOfSlot.size()) return false;
      // The extras of an emptied slot are left over from a deleted item.
      if (itemOfSlot[slot] < 0) {
        offset = dataEnd;
        continue;
      }
      GroupItem& item = group.items[static_cast<size_t>(itemOfSlot[slot])];
      if (id == kTagWorkingDir && !reader.String(dataStart, dataEnd, item.workingDir)) return false;
      if (id == kTagHotKey && !reader.Word(dataStart, dataEnd, item.hotKey)) return false;
      if (id == kTagMinimise) item.minimise = true;
    }
    offset = dataEnd;
  }
  // Tag data that stops without its end record is cut off.
  return first;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeGroupFile(const GroupDefinition& group) {
  const size_t count = group.items.size();
  if (count > 0xFFFF) return std::nullopt;
  Writer out;
  out.Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("PMCC"), 4));
  out.Word(0);  // checksum, set last
  out.Word(0);  // cbGroup
  out.Word(group.showCommand);
  out.Signed(group.normalLeft);
  out.Signed(group.normalTop);
  out.Signed(group.normalRight);
  out.Signed(group.normalBottom);
  out.Signed(group.minimisedX);
  out.Signed(group.minimisedY);
  out.Word(0);  // pName
  out.Word(96);
  out.Word(96);
  out.Byte(1);  // the blank icons are monochrome
  out.Byte(1);
  out.Word(0);
  out.Word(static_cast<uint16_t>(count));
  out.Fill(2 * count, 0);  // rgiItems

  // Offsets are patched in only once the whole group is known to fit in 16 bits.
  std::vector<std::pair<size_t, size_t>> patches;  // (where, value)
  patches.emplace_back(22, out.Size());
  out.String(group.name);
  out.Align();

  for (size_t i = 0; i < count; ++i) {
    const GroupItem& item = group.items[i];
    const size_t itemOffset = out.Size();
    patches.emplace_back(kHeaderSize + 2 * i, itemOffset);
    const bool ownIcon = !item.iconHeader.empty();
    const size_t headerSize = ownIcon ? item.iconHeader.size() : kBlankIconHeader.size();
    const size_t andSize = ownIcon ? item.iconAndPlane.size() : kBlankPlaneSize;
    const size_t xorSize = ownIcon ? item.iconXorPlane.size() : kBlankPlaneSize;
    if (headerSize > 0xFFFF || andSize > 0xFFFF || xorSize > 0xFFFF) return std::nullopt;
    out.Signed(item.x);
    out.Signed(item.y);
    out.Word(item.iconIndex);
    out.Word(static_cast<uint16_t>(headerSize));
    out.Word(static_cast<uint16_t>(andSize));
    out.Word(static_cast<uint16_t>(xorSize));
    out.Fill(12, 0);  // the six pointers

    patches.emplace_back(itemOffset + 12, out.Size());
    if (ownIcon)
      out.Bytes(item.iconHeader);
    else
      out.Bytes(kBlankIconHeader);
    out.Align();
    patches.emplace_back(itemOffset + 14, out.Size());
    if (ownIcon)
      out.Bytes(item.iconAndPlane);
    else
      out.Fill(kBlankPlaneSize, 0xFF);
    out.Align();
    patches.emplace_back(itemOffset + 16, out.Size());
    if (ownIcon)
      out.Bytes(item.iconXorPlane);
    else
      out.Fill(kBlankPlaneSize, 0x00);
    out.Align();
    patches.emplace_back(itemOffset + 18, out.Size());
    out.String(item.name);
    patches.emplace_back(itemOffset + 20, out.Size());
    out.String(item.command);
    patches.emplace_back(itemOffset + 22, out.Size());
    out.String(item.iconPath);
    out.Align();
    if (out.Size() > 0xFFFF) return std::nullopt;
  }
  const size_t cbGroup = out.Size();
  if (cbGroup > 0xFFFF) return std::nullopt;
  for (const auto& [where, value] : patches) out.Patch(where, static_cast<uint16_t>(value));
  out.Patch(6, static_cast<uint16_t>(cbGroup));

  auto tag = [&out](uint16_t id, uint16_t slot, std::span<const uint8_t> data) {
    const size_t padded = data.size() + data.size() % 2;
    out.Word(id);
    out.Word(slot);
    out.Word(static_cast<uint16_t>(kTagHeaderSize + padded));
    out.Bytes(data);
    out.Align();
  };
  tag(kTagFirst, kNoItem, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("PMCC"), 4));
  for (size_t i = 0; i < count; ++i) {
    const GroupItem& item = group.items[i];
    const auto slot = static_cast<uint16_t>(i);
    if (!item.workingDir.empty()) {
      std::string text = item.workingDir.substr(0, item.workingDir.find('\0'));
      std::vector<uint8_t> data(text.begin(), text.end());
      data.push_back(0);
      tag(kTagWorkingDir, slot, data);
    }
    if (item.hotKey != 0) {
      const std::array<uint8_t, 2> data = {static_cast<uint8_t>(item.hotKey & 0xFF),
                                           static_cast<uint8_t>(item.hotKey >> 8)};
      tag(kTagHotKey, slot, data);
    }
    if (item.minimise) tag(kTagMinimise, slot, {});
  }
  out.Word(kTagEnd);
  out.Word(kNoItem);
  out.Word(0);
  if (out.Size() > 0xFFFF) return std::nullopt;

  out.Patch(4, static_cast<uint16_t>(0x10000 - WordSum(out.Data())));
  return std::move(out.Data());
}

std::optional<GroupDefinition> DecodeGroupFile(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  if (size < kHeaderSize || !std::equal(bytes.begin(), bytes.begin() + 4, "PMCC")) return {};
  if (WordSum(bytes) != 0) return {};
  const Reader reader(bytes);
  uint16_t cbGroup = 0, nameOffset = 0, count = 0;
  GroupDefinition group;
  reader.Word(6, size, cbGroup);
  if (cbGroup < kHeaderSize || cbGroup > size) return {};
  const size_t limit = cbGroup;
  reader.Word(8, limit, group.showCommand);
  reader.Signed(10, limit, group.normalLeft);
  reader.Signed(12, limit, group.normalTop);
  reader.Signed(14, limit, group.normalRight);
  reader.Signed(16, limit, group.normalBottom);
  reader.Signed(18, limit, group.minimisedX);
  reader.Signed(20, limit, group.minimisedY);
  reader.Word(22, limit, nameOffset);
  reader.Word(32, limit, count);
  if (kHeaderSize + 2 * size_t{count} > limit) return {};
  if (!reader.String(nameOffset, limit, group.name)) return {};

  std::vector<int> itemOfSlot(count, -1);
  for (size_t slot = 0; slot < count; ++slot) {
    uint16_t itemOffset = 0;
    reader.Word(kHeaderSize + 2 * slot, limit, itemOffset);
    if (itemOffset == 0) continue;
    if (itemOffset + kItemSize > limit) return {};
    GroupItem item;
    uint16_t field[12] = {};
    for (size_t k = 0; k < 12; ++k) reader.Word(itemOffset + 2 * k, limit, field[k]);
    item.x = static_cast<int16_t>(field[0]);
    item.y = static_cast<int16_t>(field[1]);
    item.iconIndex = field[2];
    if (!reader.Block(field[6], field[3], limit, item.iconHeader) ||
        !reader.Block(field[7], field[4], limit, item.iconAndPlane) ||
        !reader.Block(field[8], field[5], limit, item.iconXorPlane) ||
        !reader.String(field[9], limit, item.name) ||
        !reader.String(field[10], limit, item.command) ||
        !reader.String(field[11], limit, item.iconPath))
      return {};
    itemOfSlot[slot] = static_cast<int>(group.items.size());
    group.items.push_back(std::move(item));
  }
  if (!ReadTags(reader, cbGroup, size, itemOfSlot, group)) return {};
  return group;
}

bool WriteGroupFile(const std::string& dosPath, const GroupDefinition& group) {
  const auto bytes = EncodeGroupFile(group);
  if (!bytes) return false;
  // A dry run's group stands on the plan as the group and its items.
  if (session::record::Planning()) return true;
  // Replaced whole: a full disk leaves the earlier group file as it was.
  return dos::WriteWholeFile(
      dosPath, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<GroupDefinition> ReadGroupFile(const std::string& dosPath) {
  auto stream = dos::Open(dosPath, dos::OpenMode::read);
  if (!stream) return {};
  // A group file cannot exceed 64 KB; one byte more shows an oversized file.
  std::vector<uint8_t> bytes(0x10000 + 1);
  size_t total = 0;
  while (total < bytes.size()) {
    const size_t got = stream->read(bytes.data() + total, bytes.size() - total);
    if (got == 0) break;
    total += got;
  }
  stream->close();
  if (total > 0xFFFF) return {};
  bytes.resize(total);
  return DecodeGroupFile(bytes);
}

}  // namespace desktop
