
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dos::image {

struct Entry {
  std::string name;  // the DOS name (8.3, or the image's long name where DOS sees one)
  bool directory = false;
  uint8_t attributes = 0;  // the DOS attribute bits
  uint16_t date = 0, time = 0;
  uint64_t size = 0;
  uint64_t location = 0;  // the reader's own address of the entry
  std::string key;        // the reader's own path of the entry
  // What a directory holds (its first cluster, its extent): two entries of one identity are
  // one directory, however they are reached, so a walk knows a loop back to an ancestor.
  // kUnknown where the reader cannot tell.
  static constexpr uint64_t kUnknown = ~uint64_t{0};
  uint64_t identity = kUnknown;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual const Entry& Root() const = 0;
  // The entries of a directory in the image's order, "." and ".." left out. False when the
  // directory cannot be read; `problem` then says what is wrong with the image.
  virtual bool List(const Entry& directory, std::vector<Entry>& entries, std::string& problem) = 0;
  // Up to `n` bytes of a file from `offset`; -1 when the image cannot give them.
  virtual int64_t Read(const Entry& file, uint64_t offset, void* out, size_t n,
                       std::string& problem) = 0;
  // The first sector of the image as the disk's boot sector; false where a drive of this
  // kind takes no absolute reads (CD-ROM).
  virtual bool BootSector(uint8_t sector[512]) = 0;
};

// Opens an ISO 9660 image (with Joliet or Rock Ridge names where present) or a FAT12/FAT16
// image, told apart by their contents. nullptr with `error` set when it is neither or cannot
// be read.
std::unique_ptr<Reader> OpenImage(const std::string& hostPath, std::string& error);
std::unique_ptr<Reader> OpenIso(const std::string& hostPath, std::string& error);
std::unique_ptr<Reader> OpenFat(const std::string& hostPath, std::string& error);

// What an image file holds, told by its contents.
enum class Format { none, iso, fat };
Format ProbeFormat(const std::string& hostPath);

// The set of floppy images that `hostPath` belongs to: the files beside it whose names differ
// from its own only in the last number of the name (DISK1.IMG, DISK2.IMG, ...; MERID_1.IMA,
// MERID_2.IMA, ...), compared without regard to case, in the order of that number. A name
// without a number is a set of one.
std::vector<std::string> ImageSet(const std::string& hostPath);

// Whether a name can stand in a DOS directory entry as this layer looks names up.
bool UsableName(const std::string& name);

// DOS date and time words of a broken-down local time (clamped to 1980..2107).
void DosWords(const struct tm& local, uint16_t& date, uint16_t& time);

}  // namespace dos::image
