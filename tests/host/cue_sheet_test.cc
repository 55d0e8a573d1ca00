// The cue sheet parser: what a sheet gives, and the line that says why one is refused.
#include "setup/host/drives/cue_sheet.h"

#include <gtest/gtest.h>

namespace dos::image {
namespace {

// One sheet mixes a byte order mark, CRLF and LF line ends, lower-case keywords, quoted and bare
// file names, and one-digit index fields, and the parser has to take them all. Keywords that add
// no track or file, such as REM, CATALOG and FLAGS, must pass without an error.
TEST(CueSheet, TracksFilesAndStarts) {
  CueSheet sheet;
  std::string error;
  ASSERT_TRUE(
      ParseCueSheet("\xEF\xBB\xBFREM COMMENT \"x\"\r\nCATALOG 0000000000000\r\n"
                    "file \"Title (Disc 1).bin\" binary\r\n"
                    "  TRACK 01 MODE2/2352\r\n    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n"
                    "    INDEX 00 10:00:00\r\n    INDEX 01 10:02:74\r\n"
                    "FILE track3.wav WAVE\n  TRACK 03 AUDIO\n    INDEX 1 0:0:0\n",
                    sheet, error))
      << error;
  // ASSERT rather than EXPECT on the sizes, because the lines below index into the vectors and
  // would read out of range if an entry were missing.
  ASSERT_EQ(sheet.files.size(), 2u);
  EXPECT_EQ(sheet.files[0].name, "Title (Disc 1).bin");
  EXPECT_EQ(sheet.files[1].type, "WAVE");
  ASSERT_EQ(sheet.tracks.size(), 3u);
  EXPECT_EQ(sheet.tracks[0].SectorSize(), 2352u);
  // In a raw 2352-byte mode 2 sector, 12 sync bytes, 4 header bytes and 8 subheader bytes come
  // before the data: 24 in all.
  EXPECT_EQ(sheet.tracks[0].DataOffset(), 24u);
  EXPECT_TRUE(sheet.tracks[0].Data());
  EXPECT_FALSE(sheet.tracks[1].Data());
  // The start is INDEX 01 in frames, 75 to the second: 10:02:74 is 602 * 75 + 74 = 45224. Taking
  // INDEX 00 instead would give 45000.
  EXPECT_EQ(sheet.tracks[1].start, (10u * 60 + 2) * 75 + 74);
  // From PREGAP 00:02:00, 2 * 75 frames. The distance from INDEX 00 to INDEX 01 would be 224.
  EXPECT_EQ(sheet.tracks[1].pregap, 150u);
  // A zero-based index into files, so the third track lies in the second FILE.
  EXPECT_EQ(sheet.tracks[2].file, 1u);
}

TEST(CueSheet, RefusedWithTheLineAndTheFault) {
  // A missing INDEX 01 shows up at the next TRACK line, which the message then names, or at the
  // end of the sheet, where it names no line. Seconds stop at 59 and frames at 74. In the case of
  // track 2 before track 1, 00:59:00 is frame 4425 and 01:00:00 is frame 4500, both in the same
  // file.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "the cue sheet names no track"},
      {"REM only\n", "the cue sheet names no track"},
      {"TRACK 01 MODE1/2048\n", "line 1 of the cue sheet: TRACK before any FILE"},
      {"FILE a BINARY\nTRACK 01 MODE1/2048\n", "track 1 of the cue sheet has no INDEX 01"},
      {"FILE a BINARY\nTRACK 01 MODE1/2048\nTRACK 02 AUDIO\n",
       "line 3 of the cue sheet: track 1 has no INDEX 01"},
      {"FILE a BINARY\nTRACK 01 MODE3/2048\n", "line 2 of the cue sheet: unknown track mode"},
      {"FILE a BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n",
       "line 4 of the cue sheet: track 2 is out of order"},
      {"FILE a BINARY\nTRACK 100 AUDIO\n", "line 2 of the cue sheet: TRACK needs a number"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "INDEX needs mm:ss:ff"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "INDEX needs mm:ss:ff"},
      {"FILE a BINARY\nTRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 02 AUDIO\nINDEX 01 00:59:00\n",
       "line 5 of the cue sheet: track 2 starts before track 1"},
      {"FILE \"a BINARY\n", "line 1 of the cue sheet: FILE needs a name and a type"},
      {"FILE a BINARY\x01\n", "line 1 of the cue sheet: not text"},
      {"\x7F"
       "ELF\x02\x01\x01",
       "line 1 of the cue sheet: not text"},
      {"FILE a BINARY\nSESSION 1\n", "line 2 of the cue sheet: unknown keyword SESSION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CueSheet sheet;
    std::string error;
    EXPECT_FALSE(ParseCueSheet(c.text, sheet, error));
    // A substring match, so a row may give just the part of the message that matters.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace dos::image

namespace dos::image {
namespace {

// The control file's text names no image, so the caller passes the name. Its INDEX values are
// plain sector numbers and need no conversion from minutes and seconds.
TEST(CloneCdSheet, TracksOfTheImageAndRefusals) {
  CueSheet sheet;
  std::string error;
  ASSERT_TRUE(
      ParseCloneCdSheet("[CloneCD]\r\nVersion=3\r\n[Entry 0]\r\nPoint=0xa0\r\n"
                        "[TRACK 1]\r\nMODE=0\r\nINDEX 1=0\r\n"
                        "[TRACK 2]\r\nMODE=2\r\nINDEX 0=900\r\nINDEX 1=1050\r\n",
                        "title.img", sheet, error))
      << error;
  ASSERT_EQ(sheet.files.size(), 1u);
  EXPECT_EQ(sheet.files[0].name, "title.img");
  ASSERT_EQ(sheet.tracks.size(), 2u);
  EXPECT_FALSE(sheet.tracks[0].Data());
  EXPECT_EQ(sheet.tracks[1].mode, "MODE2/2352");
  // INDEX 1, not INDEX 0, which lies 150 sectors earlier.
  EXPECT_EQ(sheet.tracks[1].start, 1050u);

  // A value out of range is reported like a missing one: MODE=3 as no MODE, INDEX 1=-5 as no INDEX
  // 1 sector.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[CloneCD]\r\nVersion=3\r\n", "the CloneCD control file names no track"},
      {"[TRACK 1]\r\nMODE=3\r\nINDEX 1=0\r\n", "[TRACK 1] of the CloneCD control file has no MODE"},
      {"[TRACK 1]\r\nMODE=1\r\nINDEX 1=-5\r\n", "has no INDEX 1 sector"},
      {"[TRACK 1]\r\nMODE=1\r\nINDEX 1=99\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 1=10\r\n",
       "[TRACK 2] of the CloneCD control file starts before the track before it"},
      {"[CloneCD]\x01\x02", "not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The sheet still holds two tracks from the parse above, so the case without a track is
    // refused only if the parser doesn't count them.
    EXPECT_FALSE(ParseCloneCdSheet(c.text, "x.img", sheet, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace dos::image

namespace dos::image {
namespace {

TEST(TocSheet, TracksOfTheirFilesAndRefusals) {
  CueSheet sheet;
  std::string error;
  ASSERT_TRUE(
      ParseTocSheet("CD_ROM_XA\n// made by hand\nCD_TEXT {\n  LANGUAGE 0 { TITLE \"x\" }\n}\n"
                    "TRACK AUDIO\nNO COPY\nAUDIOFILE \"a.wav\" 0 01:00:00\n"
                    "TRACK MODE2_RAW\nDATAFILE \"d.bin\" #176400 00:25:30 // bytes\n"
                    "TRACK MODE1\nDATAFILE \"e.iso\"\n",
                    sheet, error))
      << error;
  ASSERT_EQ(sheet.tracks.size(), 3u);
  EXPECT_FALSE(sheet.tracks[0].Data());
  // The last field is the length, 60 * 75 frames; the 0 before it is not.
  EXPECT_EQ(sheet.tracks[0].length, 4500u);
  EXPECT_EQ(sheet.tracks[1].mode, "MODE2/2352");
  EXPECT_EQ(sheet.files[sheet.tracks[1].file].name, "d.bin");
  // The byte offset after # is kept with the file, not with the track: 176400 is 75 raw sectors of
  // 2352 bytes.
  EXPECT_EQ(sheet.files[sheet.tracks[1].file].offset, 176400u);
  EXPECT_EQ(sheet.tracks[1].length, 25u * 75 + 30);
  EXPECT_EQ(sheet.tracks[2].mode, "MODE1/2048");
  // Zero stands for a length the sheet doesn't give.
  EXPECT_EQ(sheet.tracks[2].length, 0u);

  // The unclosed CD_TEXT block swallows the TRACK line after it, so the fault is the open block
  // and not a track without a file.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"CD_ROM\n", "the table of contents names no track"},
      {"CD_ROM\nTRACK MODE1\n", "track 1 of the table of contents has no file"},
      {"DATAFILE \"x\"\n", "line 1 of the table of contents: DATAFILE before any TRACK"},
      {"TRACK MODE3\n", "line 1 of the table of contents: unknown track mode MODE3"},
      {"TRACK MODE1\nDATAFILE \"x\" #12a\n", "a byte offset needs digits"},
      {"TRACK MODE1\nDATAFILE \"x\" 99:99:99\n", "a length needs mm:ss:ff"},
      {"TRACK MODE1\nDATAFILE \"x\"\nDATAFILE \"y\"\n", "a track of more than one file"},
      {"CD_TEXT {\nTRACK MODE1\n", "ends inside a { } block"},
      {"}\n", "a } without its {"},
      {"CD_ROM\x01\n", "not text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(ParseTocSheet(c.text, sheet, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace dos::image
