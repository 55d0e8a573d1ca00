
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
  // The volume label the medium shows (a CD-ROM's volume identifier, a floppy's label), for
  // a drive that gives the medium again at run time; empty when it has none.
  virtual std::string Label() const { return {}; }
};

// Opens an ISO 9660 image (with Joliet or Rock Ridge names where present), a CD image of
// whole sectors with or without its cue sheet, or a FAT12/FAT16 image, told apart by their
// contents. nullptr with `error` set when it is none of them or cannot be read.
std::unique_ptr<Reader> OpenImage(const std::string& hostPath, std::string& error);
std::unique_ptr<Reader> OpenIso(const std::string& hostPath, std::string& error);
std::unique_ptr<Reader> OpenFat(const std::string& hostPath, std::string& error);
// A cue sheet and the track files it names; the first data track is the CD-ROM's volume.
std::unique_ptr<Reader> OpenCue(const std::string& hostPath, std::string& error);
// A CHD image of a CD, through chdman (mame-tools), which extracts its tracks for the run.
std::unique_ptr<Reader> OpenChd(const std::string& hostPath, std::string& error);
// A cdrdao table of contents (.toc) and the files it names.
std::unique_ptr<Reader> OpenToc(const std::string& hostPath, std::string& error);
// A CloneCD control file (.ccd) and the .img beside it.
std::unique_ptr<Reader> OpenCloneCd(const std::string& hostPath, std::string& error);

// What an image file holds, told by its contents: an ISO 9660 volume of 2048-byte blocks, a
// FAT disk, a cue sheet, a cdrdao table of contents, a CloneCD control file, a CHD image, whole CD
// sectors (a BIN named without its cue sheet), or a floppy in the file of a disk copying tool
// (ImageDisk, TeleDisk, CopyQM).
enum class Format { none, iso, fat, cue, toc, cloneCd, rawCd, chd, imd, teledisk, copyqm, zip };
Format ProbeFormat(const std::string& hostPath);
// Whether a drive of the image is a CD-ROM drive (else a floppy drive).
bool IsCdrom(Format format);
// The kind of image in words, for messages and for what finds the medium again.
const char* FormatName(Format format);

// A floppy of a disk copying tool, of one of the formats so named, through libdsk.
std::unique_ptr<Reader> OpenDsk(const std::string& hostPath, Format format, std::string& error);

// A zipped distribution unpacked into a temporary folder of the run, which is removed when
// the program ends; "" with `error` set when the zip is damaged or refused (names that leave
// it, members that expand past a sane size, a zip inside it).
std::string UnpackZip(const std::string& zipPath, std::string& error);
// Removes such a folder before the end (for a process that unpacks many).
void RemoveUnpacked(const std::string& folder);
// Whether a path lies in such a folder, which is gone once the program ends.
bool IsUnpacked(const std::string& path);
// The zip whose folder holds the path; "" when it lies in none.
std::string ZipUnpackedInto(const std::string& path);

// What the image readers copy out (a cue sheet's data track, a CHD's tracks) and unpack lives
// in a folder of the run's own under $TMPDIR, removed at exit and on SIGINT, SIGTERM and
// SIGHUP. This removes the folders that killed runs left; a live run's stay. Called at start.
void SweepDeadRuns();

// What an unpacked distribution holds to install from, below any folders that hold only one
// folder: a setup directory, the first disk folder of a floppy set (the folder with SETUP.INI
// beside the others), or a disk image (a cue sheet before its tracks; of a floppy set, the
// first image). False with `error` set when it holds none of these.
struct Distribution {
  enum class Kind { setupDirectory, diskFolder, image } kind = Kind::setupDirectory;
  std::string path;
};
bool FindDistribution(const std::string& folder, Distribution& found, std::string& error);

// The set of floppy images that `hostPath` belongs to: the files beside it whose names differ
// from its own only in the last number of the name (DISK1.IMG, DISK2.IMG, ...; MERID_1.IMA,
// MERID_2.IMA, ...), compared without regard to case, in the order of that number. A name
// without a number is a set of one.
std::vector<std::string> ImageSet(const std::string& hostPath);

// Whether a name can stand in a DOS directory entry as this layer looks names up.
bool UsableName(const std::string& name);

}  // namespace dos::image
