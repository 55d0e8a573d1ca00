// ISO 9660 images through libcdio's ISO 9660 library, with its Joliet and Rock Ridge names.
//
// The library reads whatever a directory record says, so sizes and places are checked against
// the image first: a directory or file that reaches past the end of the image is damage, not
// something to allocate or read.
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "hostio/local_time.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"

namespace dos::image {
namespace {

constexpr uint64_t kBlock = ISO_BLOCKSIZE;
// No CD-ROM directory of a title comes near this; a bigger one is a damaged record.
constexpr uint64_t kMaxDirectory = 16u << 20;

// The name DOS sees: the Joliet or Rock Ridge name when the library found one, else the
// ISO 9660 name without its version (";1") and without the dot of a name with no extension.
std::string DosName(const char* stored) {
  std::string name(stored);
  const size_t semicolon = name.find(';');
  if (semicolon != std::string::npos) name.resize(semicolon);
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

class IsoReader final : public Reader {
 public:
  IsoReader(iso9660_t* iso, uint64_t imageSize, std::string label, std::string temporary)
      : iso_(iso),
        imageSize_(imageSize),
        label_(std::move(label)),
        temporary_(std::move(temporary)) {}
  ~IsoReader() override {
    iso9660_close(iso_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  bool Init(std::string& error) {
    iso9660_stat_t* root = iso9660_ifs_stat(iso_, "/");
    if (root == nullptr) {
      error = "the CD-ROM image has no readable root directory";
      return false;
    }
    root_ = ToEntry(*root, "/");
    root_.name.clear();
    iso9660_stat_free(root);
    return true;
  }

  const Entry& Root() const override { return root_; }

  bool List(const Entry& directory, std::vector<Entry>& entries, std::string& problem) override {
    entries.clear();
    if (!Inside(directory) || directory.size > kMaxDirectory) {
      problem = "directory " + directory.key + " lies outside the image";
      return false;
    }
    if (!WellFormed(directory)) {
      problem = "directory " + directory.key + " is damaged (a record runs past its end)";
      return false;
    }
    CdioList_t* list = iso9660_ifs_readdir(iso_, directory.key.c_str());
    if (list == nullptr) {
      problem = "directory " + directory.key + " cannot be read";
      return false;
    }
    for (CdioListNode_t* node = _cdio_list_begin(list); node != nullptr;
         node = _cdio_list_node_next(node)) {
      const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
      if (stat == nullptr || std::strcmp(stat->filename, ".") == 0 ||
          std::strcmp(stat->filename, "..") == 0)
        continue;
      Entry entry = ToEntry(*stat, directory.key + stat->filename);
      // Joliet and Rock Ridge names come as UTF-8; DOS sees them in the ANSI code page, and a
      // name with no form there not at all.
      const auto ansi = platform::codepage::Utf8ToAnsi(entry.name);
      if (!ansi) {
        platform::codepage::RefuseImageName(entry.name);
        continue;
      }
      entry.name = *ansi;
      if (entry.directory) entry.key += '/';
      // A directory that names itself or its parent again would make the tree endless.
      if (entry.directory &&
          (entry.location == directory.location || entry.location == root_.location))
        continue;
      entries.push_back(std::move(entry));
    }
    iso9660_filelist_free(list);
    return true;
  }

  int64_t Read(const Entry& file, uint64_t offset, void* out, size_t n,
               std::string& problem) override {
    if (!Inside(file)) {
      problem = "file " + file.key + " is larger than its image";
      return -1;
    }
    if (offset >= file.size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, file.size - offset));
    auto* dest = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
      const uint64_t at = offset + done;
      const uint64_t block = at / kBlock;
      const size_t skip = static_cast<size_t>(at % kBlock);
      const size_t blocks = std::min<size_t>((skip + (n - done) + kBlock - 1) / kBlock, 32);
      const long got = iso9660_iso_seek_read(
          iso_, buffer_, static_cast<lsn_t>(file.location + block), static_cast<long>(blocks));
      if (got < static_cast<long>(kBlock * blocks)) {
        problem = "file " + file.key + " cannot be read";
        return -1;
      }
      const size_t take = std::min(n - done, static_cast<size_t>(kBlock * blocks) - skip);
      std::memcpy(dest + done, buffer_ + skip, take);
      done += take;
    }
    return static_cast<int64_t>(done);
  }

  bool BootSector(uint8_t[512]) override { return false; }
  std::string Label() const override { return label_; }

 private:
  Entry ToEntry(const iso9660_stat_t& stat, std::string key) const {
    Entry entry;
    entry.name = DosName(stat.filename);
    entry.directory = stat.type == iso9660_stat_s::_STAT_DIR;
    entry.attributes = entry.directory ? ATTR_DIRECTORY : ATTR_READONLY;
    const lh::DosStamp stamp = hostio::dosStampOf(stat.tm);
    entry.date = stamp.date;
    entry.time = stamp.time;
    entry.size = stat.size;
    entry.location = stat.lsn;
    if (entry.directory) entry.identity = stat.lsn;
    entry.key = std::move(key);
    return entry;
  }

  // The library trusts the lengths inside a directory's records; a record, its name or one of
  // its Rock Ridge entries that runs past the end of what holds it is checked for here first.
  bool WellFormed(const Entry& directory) {
    const uint64_t blocks = (directory.size + kBlock - 1) / kBlock;
    std::vector<uint8_t> bytes(static_cast<size_t>(blocks * kBlock));
    if (blocks == 0 ||
        iso9660_iso_seek_read(iso_, bytes.data(), static_cast<lsn_t>(directory.location),
                              static_cast<long>(blocks)) < static_cast<long>(bytes.size()))
      return false;
    for (size_t at = 0; at < bytes.size();) {
      const size_t length = bytes[at];
      if (length == 0) {  // the rest of the sector is padding
        at = (at / kBlock + 1) * kBlock;
        continue;
      }
      if (length < 34 || at + length > bytes.size() || at / kBlock != (at + length - 1) / kBlock)
        return false;
      const size_t nameLength = bytes[at + 32];
      if (33 + nameLength > length) return false;
      // The system use area, where Rock Ridge keeps its entries: signature, length, version.
      size_t use = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
      while (use + 4 <= length) {
        const size_t entryLength = bytes[at + use + 2];
        if (entryLength < 4 || use + entryLength > length) return false;
        use += entryLength;
      }
      at += length;
    }
    return true;
  }

  bool Inside(const Entry& entry) const {
    return entry.location <= imageSize_ / kBlock &&
           entry.size <= imageSize_ - entry.location * kBlock;
  }

  iso9660_t* iso_;
  uint64_t imageSize_;
  std::string label_;
  std::string temporary_;
  Entry root_;
  uint8_t buffer_[32 * kBlock];
};

}  // namespace

std::unique_ptr<Reader> OpenIso(const std::string& hostPath, std::string& error) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the image is not a file";
    return nullptr;
  }
  return detail::OpenIsoVolume(hostPath, {static_cast<uint64_t>(st.st_size) / kBlock, ""}, error);
}

namespace detail {

std::unique_ptr<Reader> OpenIsoVolume(const std::string& file, const IsoVolume& volume,
                                      std::string& error) {
  const auto fail = [&](const std::string& what) -> std::unique_ptr<Reader> {
    if (!volume.temporary.empty()) ::unlink(volume.temporary.c_str());
    error = what;
    return nullptr;
  };
  // The library's own warnings would stand beside the one line that says what is wrong.
  static const cdio_log_handler_t quiet =
      cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  (void)quiet;
  iso9660_t* iso = iso9660_open_ext(file.c_str(), ISO_EXTENSION_ALL);
  if (iso == nullptr) return fail("the CD-ROM image cannot be read (no ISO 9660 volume)");
  // A volume larger than its file is a truncated image: most of it would fail to read.
  iso9660_pvd_t pvd{};
  std::string label;
  if (iso9660_ifs_read_pvd(iso, &pvd)) {
    if (static_cast<uint64_t>(iso9660_get_pvd_space_size(&pvd)) > volume.blocks) {
      iso9660_close(iso);
      return fail("the CD-ROM image is truncated (its volume is larger than the file)");
    }
    if (char* id = iso9660_get_volume_id(&pvd)) {
      label = detail::ShownLabel(id);
      std::free(id);
    }
  }
  auto reader =
      std::make_unique<IsoReader>(iso, volume.blocks * kBlock, std::move(label), volume.temporary);
  if (!reader->Init(error)) return nullptr;
  return reader;
}

}  // namespace detail
}  // namespace dos::image
