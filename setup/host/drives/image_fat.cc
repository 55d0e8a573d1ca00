// FAT12 and FAT16 disk images through The Sleuth Kit's file system library.
//
// DOS sees the 8.3 names only: where a long name exists the library gives it as the name and
// the 8.3 name beside it, which is the one taken, in capitals as DOS shows it. Entries the
// library adds of its own (the FATs, the boot record, orphan files) and deleted entries are
// not on the disk as DOS reads it.
#include <sys/stat.h>
#include <tsk/libtsk.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "hostio/local_time.h"
#include "setup/host/codepage.h"
#include "setup/host/drives/dos.h"
#include "setup/host/drives/image.h"
#include "setup/host/drives/image_internal.h"
#include "setup/host/text.h"

namespace dos::image {
namespace {

// An 8.3 name. The library names a volume label entry "LABEL (Volume Label Entry)", which
// this keeps out with the long names.
bool ShortName(const std::string& name) {
  const size_t dot = name.find('.');
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  return base >= 1 && base <= 8 && ext <= 3 &&
         (dot == std::string::npos || name.find('.', dot + 1) == std::string::npos) &&
         name.find(' ') == std::string::npos;
}

class FatReader final : public Reader {
 public:
  FatReader(TSK_IMG_INFO* img, TSK_FS_INFO* fs, uint64_t imageSize)
      : img_(img), fs_(fs), imageSize_(imageSize) {
    // The first byte after the FATs (the root directory of FAT12 and FAT16), from the BPB.
    uint8_t boot[512];
    if (tsk_img_read(img_, 0, reinterpret_cast<char*>(boot), sizeof boot) == sizeof boot) {
      const uint64_t bytesPerSector = boot[11] | boot[12] << 8;
      const uint64_t reserved = boot[14] | boot[15] << 8;
      const uint64_t fatSectors = boot[22] | boot[23] << 8;
      dataStart_ = (reserved + uint64_t{boot[16]} * fatSectors) * bytesPerSector;
      // The label of an extended boot record (DOS 4 on), blank-padded.
      if (boot[38] == 0x29) {
        label_ = detail::ShownLabel(std::string(reinterpret_cast<const char*>(boot + 43), 11));
        if (label_ == "NO NAME") label_.clear();
      }
    }
    root_.directory = true;
    root_.attributes = ATTR_DIRECTORY;
    root_.location = fs_->root_inum;
    root_.identity = 0;  // the cluster number a directory record gives for the root
    root_.key = "/";
  }
  ~FatReader() override {
    if (file_ != nullptr) tsk_fs_file_close(file_);
    tsk_fs_close(fs_);
    tsk_img_close(img_);
  }

  const Entry& Root() const override { return root_; }

  bool List(const Entry& directory, std::vector<Entry>& entries, std::string& problem) override {
    entries.clear();
    tsk_error_reset();
    TSK_FS_DIR* dir = tsk_fs_dir_open_meta(fs_, static_cast<TSK_INUM_T>(directory.location));
    if (dir == nullptr) {
      problem = "directory " + directory.key + " cannot be read";
      return false;
    }
    const size_t count = tsk_fs_dir_getsize(dir);
    for (size_t i = 0; i < count; ++i) {
      const TSK_FS_NAME* name = tsk_fs_dir_get_name(dir, i);
      if (name == nullptr || (name->flags & TSK_FS_NAME_FLAG_ALLOC) == 0) continue;
      if (name->type != TSK_FS_NAME_TYPE_DIR && name->type != TSK_FS_NAME_TYPE_REG) continue;
      const char* shown =
          name->shrt_name != nullptr && name->shrt_name[0] != '\0' ? name->shrt_name : name->name;
      if (shown == nullptr) continue;
      Entry entry;
      entry.name = text::UpperAscii(std::string(shown));
      if (!ShortName(entry.name)) continue;
      entry.directory = name->type == TSK_FS_NAME_TYPE_DIR;
      entry.location = name->meta_addr;
      // The library shows a byte beyond ASCII as "^": the record holds it in the OEM code page.
      uint8_t record[32];
      std::string stored;
      const bool own = OwnRecord(entry, record, stored);
      if (own && stored != entry.name) {
        const auto ansi = platform::codepage::OemToAnsi(stored);
        if (!ansi) {  // no form in the ANSI code page: DOS here cannot name it
          platform::codepage::RefuseImageName(
              platform::codepage::OemToUtf8(stored).value_or(stored));
          continue;
        }
        entry.name = *ansi;
      }
      // A directory that leads back to this one or to the root would make the tree endless.
      if (entry.directory &&
          (entry.location == directory.location || entry.location == root_.location))
        continue;
      TSK_FS_FILE* file = tsk_fs_dir_get(dir, i);
      if (file == nullptr || file->meta == nullptr) {
        if (file != nullptr) tsk_fs_file_close(file);
        continue;
      }
      entry.size =
          entry.directory || file->meta->size < 0 ? 0 : static_cast<uint64_t>(file->meta->size);
      entry.attributes = AttributesOf(entry, own ? record : nullptr);
      if (entry.directory && own) entry.identity = record[26] | record[27] << 8;
      const lh::DosStamp stamp = hostio::dosStampOf(int64_t{file->meta->mtime});
      entry.date = stamp.date;
      entry.time = stamp.time;
      tsk_fs_file_close(file);
      entry.key = directory.key + entry.name + (entry.directory ? "/" : "");
      entries.push_back(std::move(entry));
    }
    tsk_fs_dir_close(dir);
    return true;
  }

  int64_t Read(const Entry& file, uint64_t offset, void* out, size_t n,
               std::string& problem) override {
    if (file.size > imageSize_) {
      problem = "file " + file.key + " is larger than its image";
      return -1;
    }
    if (offset >= file.size) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, file.size - offset));
    if (file_ == nullptr || fileAddress_ != file.location) {
      if (file_ != nullptr) tsk_fs_file_close(file_);
      tsk_error_reset();
      file_ = tsk_fs_file_open_meta(fs_, nullptr, static_cast<TSK_INUM_T>(file.location));
      fileAddress_ = file.location;
      if (file_ == nullptr) {
        problem = "file " + file.key + " cannot be read";
        return -1;
      }
    }
    tsk_error_reset();
    const ssize_t got = tsk_fs_file_read(file_, static_cast<TSK_OFF_T>(offset),
                                         static_cast<char*>(out), n, TSK_FS_FILE_READ_FLAG_NONE);
    // A short read inside the file is a chain that ends early or runs off the image.
    if (got != static_cast<ssize_t>(n)) {
      problem = "file " + file.key + " cannot be read (its cluster chain is damaged)";
      return -1;
    }
    return got;
  }

  // An entry's own directory record and the 8.3 name stored in it. The library numbers the
  // records of FAT12 and FAT16 volumes from the first sector after the FATs, 32 bytes each,
  // starting at 3; the record found there is taken only when it holds the entry's 8.3 name
  // (a "^" of the library's standing for any byte beyond ASCII), so a different numbering
  // costs the hidden, system and read-only bits, the OEM letters and the directory's
  // identity, never a wrong one.
  bool OwnRecord(const Entry& entry, uint8_t record[32], std::string& stored) {
    if (entry.location < 3 || dataStart_ == 0 ||
        tsk_img_read(img_, static_cast<TSK_OFF_T>(dataStart_ + (entry.location - 3) * 32),
                     reinterpret_cast<char*>(record), 32) != 32)
      return false;
    std::string name, extension;
    for (int i = 0; i < 8 && record[i] != ' '; ++i)
      name += static_cast<char>(i == 0 && record[0] == 0x05 ? 0xE5 : record[i]);
    for (int i = 8; i < 11 && record[i] != ' '; ++i) extension += static_cast<char>(record[i]);
    if (!extension.empty()) name += "." + extension;
    stored = text::UpperAscii(name);
    if (stored.size() != entry.name.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i)
      if (stored[i] != entry.name[i] &&
          !(entry.name[i] == '^' && static_cast<unsigned char>(stored[i]) >= 0x80))
        return false;
    return true;
  }

  // The attribute byte of the entry's own record (nullptr: not found).
  static uint8_t AttributesOf(const Entry& entry, const uint8_t* record) {
    const uint8_t plain = entry.directory ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if (record == nullptr) return plain;
    const uint8_t bits = record[11] & (ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    return static_cast<uint8_t>(
        entry.directory ? (bits & ~ATTR_ARCHIVE & ~ATTR_READONLY) | ATTR_DIRECTORY : bits);
  }

  bool BootSector(uint8_t sector[512]) override {
    return tsk_img_read(img_, 0, reinterpret_cast<char*>(sector), 512) == 512;
  }
  std::string Label() const override { return label_; }

 private:
  TSK_IMG_INFO* img_;
  TSK_FS_INFO* fs_;
  uint64_t imageSize_;
  uint64_t dataStart_ = 0;
  std::string label_;
  Entry root_;
  TSK_FS_FILE* file_ = nullptr;
  uint64_t fileAddress_ = 0;
};

}  // namespace

std::unique_ptr<Reader> OpenFat(const std::string& hostPath, std::string& error) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the image is not a file";
    return nullptr;
  }
  tsk_error_reset();
  TSK_IMG_INFO* img = tsk_img_open_sing(hostPath.c_str(), TSK_IMG_TYPE_RAW, 0);
  if (img == nullptr) {
    error = "the disk image cannot be read";
    return nullptr;
  }
  TSK_FS_INFO* fs = tsk_fs_open_img(img, 0, TSK_FS_TYPE_FAT_DETECT);
  if (fs == nullptr || (fs->ftype != TSK_FS_TYPE_FAT12 && fs->ftype != TSK_FS_TYPE_FAT16)) {
    if (fs != nullptr) tsk_fs_close(fs);
    tsk_img_close(img);
    error = "the disk image holds no FAT12 or FAT16 file system";
    return nullptr;
  }
  // A file system larger than its file is a truncated image.
  if (static_cast<uint64_t>(fs->block_count) * fs->block_size > static_cast<uint64_t>(st.st_size)) {
    tsk_fs_close(fs);
    tsk_img_close(img);
    error = "the disk image is truncated (its file system is larger than the file)";
    return nullptr;
  }
  return std::make_unique<FatReader>(img, fs, static_cast<uint64_t>(st.st_size));
}

}  // namespace dos::image
