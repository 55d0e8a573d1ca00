/*
 * Takes the first icon group out of a Windows program and rebuilds it as the bytes of an .ico
 * file. The program is read whole into memory, its header picks the NE or the PE reader, and that
 * reader walks the resources, collecting the first group and the icons by id. Only then are the
 * two joined, since a group merely names its icons and may be stored before or after them. Reads
 * go through bounds-checked helpers, and a structure that does not hold together gives no icon.
 */
#include "setup/host/win16/program_icon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "setup/host/drives/dos.h"
#include "setup/host/session/install_record.h"

namespace win {
namespace {

constexpr uint32_t kIcon = 3, kGroupIcon = 14;
constexpr size_t kMaxProgram = 64u << 20;
// Limits both the icons kept from a program and the entries a group may have, so the count fits
// the one byte MakeIco writes for it.
constexpr size_t kMaxImages = 64;

// Little-endian reads that answer false rather than read past the end.
struct Bytes {
  std::span<const uint8_t> data;
  bool U16(uint64_t at, uint32_t& out) const {
    if (at + 2 > data.size()) return false;
    out = data[at] | data[at + 1] << 8;
    return true;
  }
  bool U32(uint64_t at, uint32_t& out) const {
    if (at + 4 > data.size()) return false;
    // The top byte is widened before its shift: as a promoted int, a value of 0x80 or more would
    // reach the sign bit.
    out = static_cast<uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16) |
          static_cast<uint32_t>(data[at + 3]) << 24;
    return true;
  }
  std::optional<std::span<const uint8_t>> Slice(uint64_t at, uint64_t size) const {
    // Compared by subtraction, after `at` is known to be inside, so a huge size cannot wrap the
    // sum round.
    if (at > data.size() || size > data.size() - at) return std::nullopt;
    return data.subspan(at, size);
  }
};

// What the readers give: the icon group's bytes and the icons by their id.
struct Icons {
  // Both members are views into the program's bytes, so that buffer must outlive them; MakeIco
  // copies what it uses into its own string.
  std::optional<std::span<const uint8_t>> group;
  std::map<uint32_t, std::span<const uint8_t>> images;
};

// The .ico file of a group (GRPICONDIR, entries of 14 bytes naming an icon by id).
std::optional<std::string> MakeIco(const Icons& icons) {
  if (!icons.group) return std::nullopt;
  const Bytes group{*icons.group};
  uint32_t reserved = 0, type = 0, count = 0;
  if (!group.U16(0, reserved) || !group.U16(2, type) || !group.U16(4, count) || type != 1 ||
      count == 0 || count > kMaxImages)
    return std::nullopt;
  std::string header(6, '\0'), images;
  header[2] = 1;
  std::vector<std::string> entries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = 6 + 14 * i;
    uint32_t id = 0;
    const auto entry = group.Slice(at, 14);
    if (!entry || !group.U16(at + 12, id)) return std::nullopt;
    const auto image = icons.images.find(id);
    // An icon the group names but the program lacks is left out, and the rest still make a file.
    // The offsets therefore have to wait until the number of surviving entries is known.
    if (image == icons.images.end() || image->second.empty()) continue;
    // The first 8 bytes are the same in both entry formats. The size is then taken from the data
    // found, not from the group, so that the offsets below agree with the bytes appended.
    std::string e(reinterpret_cast<const char*>(entry->data()), 8);
    const uint32_t size = static_cast<uint32_t>(image->second.size());
    for (int b = 0; b < 4; ++b) e += static_cast<char>(size >> (8 * b));
    e += std::string(4, '\0');  // the offset, once the count is known
    entries.push_back(e);
    images.append(reinterpret_cast<const char*>(image->second.data()), image->second.size());
  }
  if (entries.empty()) return std::nullopt;
  header[4] = static_cast<char>(entries.size());
  // The images follow the 6-byte header and 16 bytes per entry: with two entries the first image
  // starts at 38, and if it has 744 bytes the second starts at 782.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  std::string ico = header;
  size_t imageAt = 0;
  for (std::string& e : entries) {
    const uint32_t size = static_cast<uint8_t>(e[8]) | static_cast<uint8_t>(e[9]) << 8 |
                          static_cast<uint8_t>(e[10]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(e[11])) << 24;
    for (int b = 0; b < 4; ++b) e[12 + b] = static_cast<char>((offset + imageAt) >> (8 * b));
    imageAt += size;
    ico += e;
  }
  return ico + images;
}

// NE: the resource table names each resource by type and id, its place in shifted units.
std::optional<std::string> FromNe(const Bytes& b, uint32_t ne) {
  uint32_t tableOffset = 0, shift = 0;
  if (!b.U16(ne + 0x24, tableOffset)) return std::nullopt;
  // The table's place is counted from the NE header, whereas the data offsets inside the table are
  // counted from the start of the file.
  uint64_t at = ne + tableOffset;
  if (!b.U16(at, shift) || shift > 16) return std::nullopt;
  at += 2;
  Icons icons;
  for (int types = 0; types < 256; ++types) {
    uint32_t typeId = 0, count = 0;
    if (!b.U16(at, typeId)) return std::nullopt;
    if (typeId == 0) break;
    if (!b.U16(at + 2, count)) return std::nullopt;
    // Past the type's 8-byte head; the inner loop then steps over its 12-byte entries, which
    // leaves `at` on the next type.
    at += 8;
    for (uint32_t i = 0; i < count; ++i, at += 12) {
      uint32_t offset = 0, length = 0, id = 0;
      if (!b.U16(at, offset) || !b.U16(at + 2, length) || !b.U16(at + 6, id)) return std::nullopt;
      // Offset and length are both in units of 1 << shift: with shift 4, offset 0x123 is byte
      // 0x1230 and length 47 is 752 bytes.
      const auto data = b.Slice(uint64_t{offset} << shift, uint64_t{length} << shift);
      if (!data) continue;
      if (typeId == (0x8000 | kGroupIcon) && !icons.group) icons.group = data;
      // The high bit marks a numeric id. It is taken off for the key because the group names the
      // icon without it: 0x8001 is stored as 1.
      if (typeId == (0x8000 | kIcon) && (id & 0x8000) && icons.images.size() < kMaxImages)
        icons.images[id & 0x7FFF] = *data;
    }
  }
  return MakeIco(icons);
}

// PE: the resource directory (data directory 2) is a tree of type, name and language.
std::optional<std::string> FromPe(const Bytes& b, uint32_t pe) {
  uint32_t sections = 0, optionalSize = 0, magic = 0;
  if (!b.U16(pe + 6, sections) || !b.U16(pe + 20, optionalSize)) return std::nullopt;
  const uint64_t optional = pe + 24;
  if (!b.U16(optional, magic) || (magic != 0x10B && magic != 0x20B)) return std::nullopt;
  // The 64-bit optional header is 16 bytes longer before its directories. The dword just ahead of
  // them is their count, and entry 2, at 8 bytes each, begins at +16.
  const uint64_t directories = optional + (magic == 0x10B ? 96 : 112);
  uint32_t count = 0, resourceRva = 0, resourceSize = 0;
  if (!b.U32(directories - 4, count) || count < 3 || !b.U32(directories + 16, resourceRva) ||
      !b.U32(directories + 20, resourceSize) || resourceRva == 0)
    return std::nullopt;
  // Where an RVA lies in the file.
  const uint64_t table = optional + optionalSize;
  const auto fileOffset = [&](uint32_t rva, uint32_t size) -> std::optional<uint64_t> {
    for (uint32_t s = 0; s < sections && s < 96; ++s) {
      uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawAt = 0;
      const uint64_t at = table + 40 * s;
      if (!b.U32(at + 8, virtualSize) || !b.U32(at + 12, virtualAddress) ||
          !b.U32(at + 16, rawSize) || !b.U32(at + 20, rawAt))
        return std::nullopt;
      const uint32_t span = std::max(virtualSize, rawSize);
      // The whole range must lie in the section's bytes on file, as memory beyond rawSize has
      // none. With a section at RVA 0x4000 stored at 0x1200, RVA 0x4010 is file offset 0x1210.
      if (rva >= virtualAddress && rva - virtualAddress < span &&
          uint64_t{rva} - virtualAddress + size <= rawSize)
        return uint64_t{rawAt} + (rva - virtualAddress);
    }
    return std::nullopt;
  };
  const auto root = fileOffset(resourceRva, 16);
  if (!root) return std::nullopt;
  // The entries of a directory at `offset` (from the root): id and the entry's target.
  const auto entriesOf = [&](uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    uint32_t named = 0, ids = 0;
    const uint64_t at = *root + offset;
    // Named entries come first and numbered ones after them in one array, so the two counts are
    // added; the limit bounds the work a damaged count could cause.
    if (!b.U16(at + 12, named) || !b.U16(at + 14, ids) || named + ids > 4096) return false;
    for (uint32_t i = 0; i < named + ids; ++i) {
      uint32_t name = 0, target = 0;
      if (!b.U32(at + 16 + 8 * i, name) || !b.U32(at + 20 + 8 * i, target)) return false;
      out.emplace_back(name, target);
    }
    return true;
  };
  // The data of the first language below a name: a leaf of RVA and size.
  const auto leafData = [&](uint32_t target) -> std::optional<std::span<const uint8_t>> {
    // The high bit of a target says that it leads to another directory; without it, the target is
    // the offset of a leaf.
    if (!(target & 0x80000000u)) return std::nullopt;
    std::vector<std::pair<uint32_t, uint32_t>> languages;
    if (!entriesOf(target & 0x7FFFFFFF, languages) || languages.empty() ||
        (languages[0].second & 0x80000000u))
      return std::nullopt;
    uint32_t rva = 0, size = 0;
    if (!b.U32(*root + languages[0].second, rva) || !b.U32(*root + languages[0].second + 4, size))
      return std::nullopt;
    // Directory offsets count from the resource root, but the leaf gives its data as an RVA, which
    // has to go through the sections again.
    const auto at = fileOffset(rva, size);
    if (!at) return std::nullopt;
    return b.Slice(*at, size);
  };
  std::vector<std::pair<uint32_t, uint32_t>> types;
  if (!entriesOf(0, types)) return std::nullopt;
  Icons icons;
  for (const auto& [type, target] : types) {
    if ((type != kIcon && type != kGroupIcon) || !(target & 0x80000000u)) continue;
    std::vector<std::pair<uint32_t, uint32_t>> names;
    if (!entriesOf(target & 0x7FFFFFFF, names)) return std::nullopt;
    for (const auto& [name, below] : names) {
      const auto data = leafData(below);
      if (!data) continue;
      if (type == kGroupIcon && !icons.group) icons.group = data;
      // An icon with a text name is passed over, since a group refers to icons by number; the
      // group itself may have either kind of name.
      if (type == kIcon && !(name & 0x80000000u) && icons.images.size() < kMaxImages)
        icons.images[name] = *data;
    }
  }
  return MakeIco(icons);
}

}  // namespace

std::optional<std::string> IconFromProgram(std::span<const uint8_t> program) {
  const Bytes b{program};
  uint32_t magic = 0, newHeader = 0, signature = 0;
  // The dword at 0x3C of the MZ header leads to the newer header, whose signature decides the
  // reader.
  if (!b.U16(0, magic) || magic != 0x5A4D || !b.U32(0x3C, newHeader) ||
      !b.U16(newHeader, signature))
    return std::nullopt;
  if (signature == 0x454E) return FromNe(b, newHeader);  // "NE"
  uint32_t zeros = 0;
  if (signature == 0x4550 && b.U16(newHeader + 2, zeros) && zeros == 0)  // "PE\0\0"
    return FromPe(b, newHeader);
  return std::nullopt;
}

std::optional<std::string> ProgramIcon(const std::string& dosPath) {
  // A plan's program is read from where its bytes would come from.
  std::unique_ptr<lh::Stream> in = session::record::OpenPlanned(dosPath);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    // A program over the limit gives no icon at all, rather than being parsed from a truncated
    // copy.
    if (bytes.size() > kMaxProgram) return std::nullopt;
  }
  return IconFromProgram(bytes);
}

}  // namespace win
