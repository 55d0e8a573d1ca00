// DOS drives, paths and files over host folders.
//
// A drive map gives each letter a host folder and a kind. Every path the setup logic uses is a
// DOS path (X:\DIR\NAME.EXT); this layer resolves it onto the host: existing names are found
// without regard to case, new names are created as written, and ".." never leaves the drive's
// folder. Nothing above this layer sees a host path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/stream.h"

namespace dos {

enum class DriveKind { removable, fixed, remote, cdrom, ramdisk };

struct DriveSpec {
  char letter = 'C';  // 'A'..'Z'
  // The folder that is the drive's root (the disk in the drive), or an ISO 9660 or FAT image
  // file, which makes the drive an image drive: read-only, as a write-protected disk.
  std::string hostPath;
  DriveKind kind = DriveKind::fixed;
  // Reported free space instead of the host's. Such a drive also takes no more bytes than
  // that: every byte written through a stream on it lowers the figure, and a write past it
  // fails as on a full disk.
  std::optional<uint64_t> freeBytes;
  std::vector<std::string> disks;  // removable drives: the disk set (folders or image files)
};

// Installs the process-wide drive map (replacing any earlier one). Tests and start-up call it.
void SetDriveMap(std::vector<DriveSpec> drives);
const std::vector<DriveSpec>& GetDriveMap();

// GetDriveType codes: 0 no drive, 2 removable, 3 fixed, 4 remote. A CD-ROM drive reports 4 and
// a RAM disk 3, as they did under the CD-ROM extension and DOS.
int GetDriveType(int driveIndex);  // 0 = A:
// The CD-ROM extension's queries: its drives (indices, A: = 0, in order), their number, and
// whether a drive is one of them.
std::vector<int> CdromDrives();
int CdromDriveCount();
bool IsCdromDrive(int driveIndex);
// Absolute read of sector 0 (512 bytes); a RAM disk's boot sector has 1 FAT, a fixed disk's 2.
bool ReadBootSector(int driveIndex, uint8_t sector[512]);

struct DiskFree {
  uint32_t availableClusters = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerSector = 0;
};
// Chosen so that the product of the three saturates at 0xFFFFFFFF for large disks.
bool GetDiskFree(int driveIndex, DiskFree& out);

// Removable drives with a disk set: puts into the drive the disk whose root holds the marker
// file `markerName` (for example "setup.2"), as a person would. False when no disk has it.
bool InsertDiskWithMarker(int driveIndex, const std::string& markerName);

// What is in a drive: the host folder of its disk or the image file (of a disk set, its
// first disk), and the volume label an image shows ("" for a folder). nullopt when the
// letter is not mapped.
struct Medium {
  std::string hostPath, label;
};
std::optional<Medium> MediumIn(int driveIndex);

// Host path of a DOS path, for the platform layer's own use (front-ends, launcher, help).
// nullopt when the path is not on a mapped drive or is malformed.
std::optional<std::string> ToHostPath(const std::string& dosPath);
// The DOS path of a host path that lies on a mapped drive, nullopt otherwise.
std::optional<std::string> FromHostPath(const std::string& hostPath);

// File attributes, as DOS has them.
constexpr uint8_t ATTR_READONLY = 0x01;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
constexpr uint8_t ATTR_VOLUME = 0x08;
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_ARCHIVE = 0x20;
constexpr uint8_t ATTR_NORMAL = 0x00;  // plain files only

struct FindData {
  std::string name;  // as on the host (case kept)
  uint8_t attributes = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t size = 0;  // saturated at 0xFFFFFFFF
};

// Whether a file name matches a pattern by the DOS wildcard rules of FindHandle: name and
// extension are split at the last dot and matched separately, each position by position ("?"
// also takes the blank padding past the end, "*" the rest of the part). A pattern without a
// dot has an empty extension, so "*" is "*." and only "*.*" matches names with and without a
// dot.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Directory search by pattern with DOS wildcard rules ("*.*", "A?.TXT", "*" ...) on the last
// component and an attribute mask as _dos_findfirst takes it: plain files always match;
// hidden, system and directory entries only when their bit is in the mask. A host name that
// starts with "." is hidden; a file without its owner's write bit is read-only.
class FindHandle {
 public:
  FindHandle();
  ~FindHandle();
  FindHandle(FindHandle&&) noexcept;
  FindHandle& operator=(FindHandle&&) noexcept;
  bool First(const std::string& pattern, uint8_t attributeMask, FindData& out);
  bool Next(FindData& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The entries of a directory as FindHandle finds them for "*.*" with hidden and directory
// entries wanted, in the same order, but only names and kinds: no size, stamp or read-only
// bit, and so no stat for an entry whose kind the directory itself tells. For walks over
// many directories. False when `directory` is not an existing directory.
struct DirEntry {
  std::string name;  // as on the host (case kept); hidden when it starts with "."
  bool directory = false;
};
bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries);

bool GetFileStamp(const std::string& path, uint16_t& date, uint16_t& time);
bool SetFileStamp(const std::string& path, uint16_t date, uint16_t time);
bool GetAttributes(const std::string& path, uint8_t& attributes);
// Only the read-only bit of a file reaches the host (the owner's write bit). Hidden and system
// cannot be set there without renaming the file, so they are ignored, as is read-only on a
// directory, whose write bit would lock its contents.
bool SetAttributes(const std::string& path, uint8_t attributes);
bool MakeDirectory(const std::string& path);
bool RemoveDirectory(const std::string& path);
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
bool Exists(const std::string& path);  // file or directory
// The host's identity of an existing file or directory: its device and inode.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};
// On an image drive only directories have one, taken from what they hold (first cluster,
// extent), so that a walk knows an entry leading back to an ancestor.
std::optional<FileId> IdentityOf(const std::string& path);
// ListDirectory with the directory's identity, taken from the one open that reads it: a walk
// that must know a directory met again pays no second lookup for it.
bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries,
                   std::optional<FileId>& identity);
// Whether two paths name one file on the host (one device and inode): drives over nested
// folders, links or hard links can give one file two names.
bool SameFile(const std::string& a, const std::string& b);

// Binary streams on DOS paths (the lh::Stream interface, so the codec runs over them). Only
// plain files open; a read-only file opens for reading only, as under DOS.
enum class OpenMode { read, writeTruncate, readWrite, append };
std::unique_ptr<lh::Stream> Open(const std::string& path, OpenMode mode);

// What a staged file tells before it makes its work file and before the work file takes the
// final name. The installation record, a room above the drives, sets these when it is first
// used, so a killed run's work files and new bytes are on record without the drives knowing of
// it.
struct StagingHooks {
  void (*workFileMade)(const std::string& workPath) = nullptr;
  void (*fileCommitting)(const std::string& path, const std::string& workPath) = nullptr;
};
void SetStagingHooks(const StagingHooks& hooks);

// A file written whole under a work name in its own folder (the name's base, "." and "$" with
// the first two letters of its extension, so VIEWER.EXE is written as VIEWER.$EX). Only
// Commit gives it its name: every write and the close checked, the data synced (unless
// asked not to), the stamp set, then the rename over any earlier file. Until then, and when it is
// dropped, an earlier file of the name stays as it was; a work file left by a killed run is
// overwritten by the next write of the name. A read-only earlier file is not replaced, as Open
// would refuse it.
class StagedFile {
 public:
  // nullptr when the folder does not exist or the work file cannot be made.
  static std::unique_ptr<StagedFile> Create(const std::string& path);
  ~StagedFile();  // drops the work file unless committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  lh::Stream& Stream() { return *stream_; }
  // The bytes go to a work name beside the file's (IsWorkName) that was free until Commit.
  // With `stamp` the file gets that DOS date and time. `sync` puts the data and the new name
  // on the disk first (a rewrite of a file of the user's); files the installation brings can
  // go without, since an unfinished installation is redone anyway. False when anything
  // failed; the work file is then gone and the earlier file untouched.
  bool Commit(std::optional<std::pair<uint16_t, uint16_t>> stamp = std::nullopt, bool sync = true);

 private:
  StagedFile() = default;
  std::unique_ptr<lh::Stream> stream_;
  std::string workDos_, finalDos_, workHost_, finalHost_, folderHost_;
  bool done_ = false;
};
// Whether `name` (a file name, no folder) is of the kind setup gives its own files while it
// writes them: an extension beginning with "$" (work names, the installation marker).
bool IsWorkName(const std::string& name);

// The whole of a file, through a StagedFile.
bool WriteWholeFile(const std::string& path, std::string_view bytes);
// The bytes of a file; false when it cannot be opened or a read fails.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Codec file services over the drive layer (member output files, stamps).
lh::FileServices& CodecFileServices();

// A dry run's guard: while writes are held, every operation here that would change a drive
// (a stream opened for writing, a staged file, a stamp, an attribute, a directory made or
// removed, a rename, a deletion) refuses, so a run that plans its changes cannot make one by
// a path its planning missed. A deletion is put to `deletion` instead, whose answer stands
// for the deletion's (the plan takes note of it).
void HoldWrites(bool (*deletion)(const std::string& path));
void ReleaseWrites();
bool WritesHeld();

// Current drive and directory, for starting a program in the installation directory.
bool SetCurrentDirectory(const std::string& path);
std::string GetCurrentDirectory();

}  // namespace dos
