#pragma once
// What the image readers share among themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/host/drives/cue_sheet.h"

#include "setup/host/drives/image.h"

namespace dos::image::detail {

// The sync mark that starts every whole CD sector of data.
inline constexpr unsigned char kSync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};

// Where an ISO 9660 volume lies in a file.
struct IsoVolume {
  uint64_t blocks = 0;    // the volume's 2048-byte blocks that the file holds
  std::string temporary;  // a file of ours, removed with the reader
};

// The ISO 9660 reader over `file`; `volume.temporary` is removed also when this fails.
std::unique_ptr<Reader> OpenIsoVolume(const std::string& file, const IsoVolume& volume,
                                      std::string& error);

// The first data track of a sheet whose files are `paths` (of `sizes` bytes) as a CD-ROM.
std::unique_ptr<Reader> OpenSheet(const CueSheet& sheet, const std::vector<std::string>& paths,
                                  const std::vector<uint64_t>& sizes, std::string& error);

// A volume label as stored (blank- or NUL-padded) as the medium shows it: trailing padding
// dropped, and no label at all where it holds a byte outside printable ASCII.
std::string ShownLabel(std::string stored);

// `reader` with `release` run after it is gone: what it reads from (a memory file, a folder
// of extracted tracks) lives as long as it does.
std::unique_ptr<Reader> WithRelease(std::unique_ptr<Reader> reader, std::function<void()> release);

// A new folder, or a new file open for writing, named after `stem` in the run's temporary
// folder; "" or -1 with `error` set when it cannot be made.
std::string TemporaryFolder(const char* stem, std::string& error);
int TemporaryFile(const char* stem, std::string& path, std::string& error);

// The cue sheet probe: whether `hostPath` is a small text file that parses as one.
bool LooksLikeCueSheet(const std::string& hostPath);
// A CloneCD control file, by its name or its first section.
bool LooksLikeCloneCd(const std::string& hostPath);
// A cdrdao table of contents, by its name or its contents.
bool LooksLikeToc(const std::string& hostPath);

}  // namespace dos::image::detail
