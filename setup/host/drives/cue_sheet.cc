// The cue sheet parser. libcdio has one, but its BIN/CUE driver places every track of a sheet
// with one file per track at the start of the disc, which is how most collections keep them.
#include "setup/host/drives/cue_sheet.h"

#include <cctype>
#include <cstdint>

#include "setup/host/profile_text.h"
#include "setup/host/text.h"

namespace dos::image {
namespace {

// The next word of a line: a quoted string, or up to a blank.
bool NextWord(std::string_view& line, std::string& word) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  // Also the result for a line of nothing but blanks, which the sheet parsers use to skip empty
  // lines.
  if (line.empty()) return false;
  if (line.front() == '"') {
    const size_t close = line.find('"', 1);
    // A quote that is never closed is reported like a missing word, so the caller's own message
    // names what was expected.
    if (close == std::string_view::npos) return false;
    // The word may be empty for "", with a true result; callers that need a name test for that
    // themselves.
    word = std::string(line.substr(1, close - 1));
    line.remove_prefix(close + 1);
    return true;
  }
  size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  word = std::string(line.substr(0, end));
  line.remove_prefix(end);
  return true;
}

// The next line of `text`, without its line end.
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const size_t newline = text.find('\n');
  line = text.substr(0, newline);
  // A line end closing the text leaves nothing behind, so it does not produce one more empty line.
  text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  // Lines ended by CR LF must lose the CR here, because Text refuses it as a control byte.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// A line of text: no control byte but the tab.
bool Text(std::string_view line) {
  // The unsigned type matters: bytes from 0x80 up, as in accented file names, would be negative in
  // a signed char and fall below 0x20.
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// mm:ss:ff, in frames.
bool Frames(const std::string& word, uint32_t& frames) {
  // At 75 frames a second, 02:30:15 is (2 * 60 + 30) * 75 + 15 = 11265. Each part takes one to
  // three digits, so the largest result, 999:59:74, is 4499999 and fits easily. The output is
  // written only on success.
  unsigned parts[3] = {};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    size_t digits = 0;
    unsigned value = 0;
    while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at])) && digits < 3) {
      value = value * 10 + static_cast<unsigned>(word[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0) return false;
    parts[i] = value;
    // The first two parts must each be followed by a colon, which is consumed here. A fourth digit
    // is left standing where the colon belongs and fails the test.
    if (i < 2 && (at >= word.size() || word[at++] != ':')) return false;
  }
  if (at != word.size() || parts[1] >= 60 || parts[2] >= 75) return false;
  frames = (parts[0] * 60 + parts[1]) * 75 + parts[2];
  return true;
}

bool Number(const std::string& word, int& value) {
  // At most two digits, so the value lies between 0 and 99. Signs and longer forms such as 001 are
  // refused.
  if (word.empty() || word.size() > 2) return false;
  value = 0;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Zero means an unknown mode, and ParseCueSheet relies on that to validate TRACK lines. The
// comparison is exact, so the mode must be in upper case already.
uint32_t CueTrack::SectorSize() const {
  if (mode == "MODE1/2048" || mode == "MODE2/2048") return 2048;
  if (mode == "MODE2/2336") return 2336;
  if (mode == "MODE1/2352" || mode == "MODE2/2352" || mode == "AUDIO") return 2352;
  return 0;
}

// Where the user data begins within a stored sector. In a MODE1/2352 file, the data of sector 10
// starts at 10 * 2352 + 16 = 23536.
uint32_t CueTrack::DataOffset() const {
  if (mode == "MODE1/2352") return 16;
  if (mode == "MODE2/2352") return 24;  // after the header and the subheader of form 1
  // These sectors are stored without the 16 bytes of sync and header, so only the 8 of the
  // subheader come first.
  if (mode == "MODE2/2336") return 8;
  return 0;
}

// Goes through the sheet line by line, each TRACK belonging to the latest FILE and each INDEX or
// PREGAP to the latest TRACK. The result is cleared first and filled along the way, so after a
// failure it may hold part of the sheet and must not be used.
bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string& error) {
  sheet = {};
  // A UTF-8 byte order mark would otherwise stick to the first keyword and make it unknown.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  // True at the start, so that the first TRACK is not refused for want of a predecessor's index.
  bool indexed = true;  // whether the last track has its INDEX 01
  const auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNumber) + " of the cue sheet: " + what;
    return false;
  };
  for (std::string_view line; NextLine(text, line);) {
    ++lineNumber;
    if (!Text(line)) return fail("not text (a cue sheet is text)");
    std::string keyword;
    if (!NextWord(line, keyword)) continue;
    keyword = text::UpperAscii(keyword);
    std::string word;
    if (keyword == "FILE") {
      CueFile file;
      if (!NextWord(line, file.name) || file.name.empty() || !NextWord(line, file.type))
        return fail("FILE needs a name and a type");
      file.type = text::UpperAscii(file.type);
      if (sheet.files.size() >= 99) return fail("more than 99 files");
      sheet.files.push_back(std::move(file));
    } else if (keyword == "TRACK") {
      CueTrack track;
      if (sheet.files.empty()) return fail("TRACK before any FILE");
      if (!indexed)
        return fail("track " + std::to_string(sheet.tracks.back().number) + " has no INDEX 01");
      if (!NextWord(line, word) || !Number(word, track.number) || track.number < 1)
        return fail("TRACK needs a number from 1 to 99");
      // The first track may have any number from 1 to 99, and each later one must be the next: 5
      // may be followed by 6 but not by 7. With the two digits that Number allows, this also
      // limits the count.
      if (!sheet.tracks.empty() && track.number != sheet.tracks.back().number + 1)
        return fail("track " + std::to_string(track.number) + " is out of order");
      if (!NextWord(line, track.mode)) return fail("TRACK needs a mode");
      track.mode = text::UpperAscii(track.mode);
      if (track.SectorSize() == 0) return fail("unknown track mode " + track.mode);
      track.file = sheet.files.size() - 1;
      sheet.tracks.push_back(std::move(track));
      indexed = false;
    } else if (keyword == "INDEX") {
      int number = 0;
      uint32_t frames = 0;
      if (sheet.tracks.empty()) return fail("INDEX before any TRACK");
      if (!NextWord(line, word) || !Number(word, number)) return fail("INDEX needs a number");
      if (!NextWord(line, word) || !Frames(word, frames)) return fail("INDEX needs mm:ss:ff");
      CueTrack& track = sheet.tracks.back();
      // A start is counted from the beginning of the track's own file. A time given after a new
      // FILE line would refer to another file, so it cannot be stored for this track.
      if (track.file != sheet.files.size() - 1) return fail("INDEX of a track in an earlier FILE");
      // The other indexes, such as INDEX 00, are checked for their form but do not set the start.
      if (number == 1) {
        // Within one file the tracks follow one another.
        if (sheet.tracks.size() > 1) {
          const CueTrack& before = sheet.tracks[sheet.tracks.size() - 2];
          // Equal starts pass. Tracks in different files are not compared, since each file counts
          // from its own zero.
          if (before.file == track.file && frames < before.start)
            return fail("track " + std::to_string(track.number) + " starts before track " +
                        std::to_string(before.number));
        }
        track.start = frames;
        indexed = true;
      }
    } else if (keyword == "PREGAP") {
      // A pregap has its place between TRACK and that track's INDEX 01, which is just the stretch
      // where indexed is false.
      if (sheet.tracks.empty() || indexed) return fail("PREGAP outside a track's start");
      if (!NextWord(line, word) || !Frames(word, sheet.tracks.back().pregap))
        return fail("PREGAP needs mm:ss:ff");
    } else if (keyword != "REM" && keyword != "TITLE" && keyword != "PERFORMER" &&
               keyword != "SONGWRITER" && keyword != "CATALOG" && keyword != "FLAGS" &&
               keyword != "ISRC" && keyword != "CDTEXTFILE" && keyword != "POSTGAP") {
      return fail("unknown keyword " + keyword.substr(0, 32));
    }
  }
  if (sheet.tracks.empty()) {
    error = "the cue sheet names no track";
    return false;
  }
  // The TRACK branch makes this check for the track before it; the last one has no successor to do
  // so.
  if (!indexed) {
    error =
        "track " + std::to_string(sheet.tracks.back().number) + " of the cue sheet has no INDEX 01";
    return false;
  }
  return true;
}

namespace {

// The mode of a cue sheet for a cdrdao track mode; empty when there is none.
std::string CueModeOf(const std::string& toc) {
  if (toc == "AUDIO") return "AUDIO";
  // Both modes hold 2048 bytes of user data a sector with nothing in front, so one cue mode gives
  // the right size and offset for either.
  if (toc == "MODE1" || toc == "MODE2_FORM1") return "MODE1/2048";
  if (toc == "MODE1_RAW") return "MODE1/2352";
  if (toc == "MODE2_RAW") return "MODE2/2352";
  if (toc == "MODE2" || toc == "MODE2_FORM_MIX") return "MODE2/2336";
  // ParseTocSheet turns the empty result into an error, so a mode outside this table is refused
  // rather than guessed.
  return {};
}

}  // namespace

// Unlike a cue sheet, the TRACK line comes first and its file follows. Each track gets a file
// entry of its own, even when several name the same file, and its place in that file is kept as
// the entry's byte offset.
bool ParseTocSheet(std::string_view text, CueSheet& sheet, std::string& error) {
  sheet = {};
  int lineNumber = 0;
  int depth = 0;  // inside CD_TEXT { ... }
  const auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNumber) + " of the table of contents: " + what;
    return false;
  };
  for (std::string_view line; NextLine(text, line);) {
    ++lineNumber;
    if (!Text(line)) return fail("not text (a table of contents is text)");
    const size_t comment = line.find("//");
    // Cut before the braces are counted, so that a brace in a comment does not change the depth.
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    for (char c : line) {
      if (c == '{') ++depth;
      if (c == '}' && --depth < 0) return fail("a } without its {");
    }
    // The second test is for the line that closes a block: depth is back at 0 there, yet the line
    // still belongs to the block. It also skips a block opened and closed on one line.
    if (depth > 0 || line.find('}') != std::string_view::npos) continue;
    std::string keyword;
    if (!NextWord(line, keyword)) continue;
    keyword = text::UpperAscii(keyword);
    std::string word;
    if (keyword == "TRACK") {
      if (sheet.tracks.size() >= 99) return fail("more than 99 tracks");
      if (!NextWord(line, word)) return fail("TRACK needs a mode");
      CueTrack track;
      track.number = static_cast<int>(sheet.tracks.size()) + 1;
      track.mode = CueModeOf(text::UpperAscii(word));
      if (track.mode.empty()) return fail("unknown track mode " + word.substr(0, 32));
      // Marks a track that has no file yet. The file keywords use it to refuse a second file, and
      // the loop at the end to find tracks that never got one.
      track.file = SIZE_MAX;
      sheet.tracks.push_back(std::move(track));
    } else if (keyword == "DATAFILE" || keyword == "FILE" || keyword == "AUDIOFILE") {
      if (sheet.tracks.empty()) return fail(keyword + " before any TRACK");
      CueTrack& track = sheet.tracks.back();
      if (track.file != SIZE_MAX) return fail("a track of more than one file");
      CueFile file;
      if (!NextWord(line, file.name) || file.name.empty()) return fail(keyword + " needs a name");
      file.type = "BINARY";
      std::vector<std::string> rest;
      while (NextWord(line, word)) rest.push_back(word);
      // For an AUDIO track, FILE "a.bin" #4704 01:00:00 02:00:00 gives the offset 4704 + 4500 *
      // 2352 = 10588704 and a length of 9000 frames.
      size_t next = 0;
      if (next < rest.size() && rest[next].starts_with('#')) {
        const std::string digits = rest[next++].substr(1);
        // Twelve digits always fit in 64 bits, so std::stoull cannot throw on what passes here.
        if (digits.empty() || digits.size() > 12 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
          return fail("a byte offset needs digits");
        file.offset = std::stoull(digits);
      }
      // An audio file's start within it, then the length; a data file has the length only.
      uint32_t frames = 0;
      if (keyword != "DATAFILE" && next < rest.size()) {
        // A plain 0 is accepted as a start too; Frames rejects it for its missing colons but
        // leaves frames at 0.
        if (!Frames(rest[next], frames) && rest[next] != "0") return fail("a start needs mm:ss:ff");
        // Widened before multiplying: 999:59:74 at 2352 bytes a sector is over ten thousand
        // million bytes, more than 32 bits hold.
        file.offset += uint64_t{frames} * track.SectorSize();
        ++next;
      }
      if (next < rest.size() && !Frames(rest[next], track.length))
        return fail("a length needs mm:ss:ff");
      if (sheet.files.size() >= 99) return fail("more than 99 files");
      track.file = sheet.files.size();
      sheet.files.push_back(std::move(file));
    } else if (keyword == "PREGAP" || keyword == "START") {
      if (sheet.tracks.empty()) return fail(keyword + " before any TRACK");
      uint32_t frames = 0;
      // The time is optional, so a keyword standing alone passes; only a time that is present has
      // its form checked.
      if (NextWord(line, word) && !Frames(word, frames)) return fail(keyword + " needs mm:ss:ff");
    } else if (keyword == "ZERO" || keyword == "SILENCE") {
      if (sheet.tracks.empty()) return fail(keyword + " before any TRACK");
    } else if (keyword != "CD_DA" && keyword != "CD_ROM" && keyword != "CD_ROM_XA" &&
               keyword != "CD_I" && keyword != "CATALOG" && keyword != "NO" && keyword != "COPY" &&
               keyword != "PRE_EMPHASIS" && keyword != "TWO_CHANNEL_AUDIO" &&
               keyword != "FOUR_CHANNEL_AUDIO" && keyword != "ISRC" && keyword != "INDEX" &&
               keyword != "CD_TEXT") {
      return fail("unknown keyword " + keyword.substr(0, 32));
    }
  }
  // With a block left open, every line after its { has been skipped, tracks included, so the sheet
  // cannot be taken as complete.
  if (depth != 0) {
    error = "the table of contents ends inside a { } block";
    return false;
  }
  if (sheet.tracks.empty()) {
    error = "the table of contents names no track";
    return false;
  }
  for (const CueTrack& track : sheet.tracks)
    if (track.file == SIZE_MAX) {
      error = "track " + std::to_string(track.number) + " of the table of contents has no file";
      return false;
    }
  return true;
}

// The control file does not name its image, so the caller passes it in, and it becomes the only
// file entry. The tracks are read from sections looked up by number, not in the order of the text.
bool ParseCloneCdSheet(std::string_view text, const std::string& image, CueSheet& sheet,
                       std::string& error) {
  sheet = {};
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
      error = "the CloneCD control file is not text";
      return false;
    }
  const auto lines = win::profile::ParseLines(text);
  const win::profile::Index index(lines);
  sheet.files.push_back({image, "BINARY"});
  for (int number = 1; number <= 99; ++number) {
    const std::string section = "TRACK " + std::to_string(number);
    const std::string* mode = index.Find(section, "MODE");
    const std::string* start = index.Find(section, "INDEX 1");
    // The first number with neither key ends the list, so a section after a gap is not read. A
    // section with just one of the two is an error instead.
    if (mode == nullptr && start == nullptr) break;
    const auto fail = [&](const std::string& what) {
      error = "[" + section + "] of the CloneCD control file " + what;
      return false;
    };
    if (mode == nullptr || (*mode != "0" && *mode != "1" && *mode != "2"))
      return fail("has no MODE of 0, 1 or 2");
    // Six digits at most keep std::stoul from overflowing. The value is a sector number, and as a
    // sector is one frame it goes into start unconverted: 11265 here equals 02:30:15 in a cue
    // sheet.
    if (start == nullptr || start->empty() || start->size() > 6 ||
        start->find_first_not_of("0123456789") != std::string::npos)
      return fail("has no INDEX 1 sector");
    CueTrack track;
    track.number = number;
    track.mode = *mode == "0" ? "AUDIO" : *mode == "1" ? "MODE1/2352" : "MODE2/2352";
    track.start = static_cast<uint32_t>(std::stoul(*start));
    if (!sheet.tracks.empty() && track.start < sheet.tracks.back().start)
      return fail("starts before the track before it");
    sheet.tracks.push_back(std::move(track));
  }
  if (sheet.tracks.empty()) {
    error = "the CloneCD control file names no track";
    return false;
  }
  return true;
}

}  // namespace dos::image
