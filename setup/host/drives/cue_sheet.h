#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dos::image {

// A CD image's cue sheet: the files that hold the tracks and where each track starts in its
// file. Only what reading the data track needs is kept; audio tracks are listed all the same.
struct CueTrack {
  int number = 0;
  std::string mode;     // "MODE1/2048", "MODE1/2352", "MODE2/2352", "AUDIO", ...
  size_t file = 0;      // index into CueSheet::files
  uint32_t start = 0;   // INDEX 01, in frames from the start of its file
  uint32_t pregap = 0;  // PREGAP frames, which no file holds
  uint32_t length = 0;  // frames, where the sheet says (else up to the next track or the end)
  uint32_t SectorSize() const;  // bytes a sector of the mode takes in the file; 0 if unknown
  uint32_t DataOffset() const;  // where the 2048 bytes of user data start in such a sector
  bool Data() const { return mode != "AUDIO"; }
};

struct CueFile {
  std::string name;     // as written in the sheet
  std::string type;     // BINARY, MOTOROLA, WAVE, MP3, ...
  uint64_t offset = 0;  // where the sheet's part of the file starts, in bytes
};

struct CueSheet {
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
};

// Parses the text of a cue sheet. False with `error` saying what is wrong (the line number
// included) when it is not one: binary bytes, a track before any file, numbers out of order
// or out of range, no track at all.
bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string& error);

// Parses a cdrdao table of contents (.toc): each TRACK with its mode and the DATAFILE, FILE or
// AUDIOFILE it is read from (a file of its own in `sheet.files`, at the #offset given, for the
// length given), comments and CD-TEXT blocks passed over.
bool ParseTocSheet(std::string_view text, CueSheet& sheet, std::string& error);

// Parses a CloneCD control file (.ccd) as the sheet of its one image file `image`, whose
// sectors are all whole 2352-byte ones: a [TRACK N] section for each track, from 1 on, with
// its MODE (0 audio, 1, 2) and INDEX 1 (the sector it starts at).
bool ParseCloneCdSheet(std::string_view text, const std::string& image, CueSheet& sheet,
                       std::string& error);

}  // namespace dos::image
