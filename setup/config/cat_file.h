// CAT files: the category names of a title, one per top-level directory of its database.
//
// Layout, all numbers little-endian 16-bit words:
//
//   word    format        written as 1; the reader takes it and ignores it
//   string  label         free text (the title's name); ignored by the reader
//   word    reserved      written as 0; ignored
//   word    n             number of names that follow, signed; n <= 0 means none
//   n strings             the category names, in order
//
// A string is a word L and L stored bytes. Every byte of a string is stored scrambled: its
// eight bits are moved to other positions and two of them inverted. The reader cuts the
// stored bytes at the first stored zero, if any, and unscrambles the rest. So no name may
// hold the one byte whose scrambled form is zero (0x03, a control character), nor any other
// control character: names are directory names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lh {
class Stream;
}

namespace setup {

uint8_t ScrambleCatByte(uint8_t plain);
uint8_t UnscrambleCatByte(uint8_t stored);

struct CatFile {
  uint16_t format = 1;
  std::string label;
  uint16_t reserved = 0;
  std::vector<std::string> names;
};

// The bytes of a CAT file. False, with `error` set, when a name or the label cannot be
// stored so that it reads back the same (a control character, more than 65,535 bytes) or
// when there are more than 32,767 names.
bool WriteCatFile(const CatFile& file, std::string& bytes, std::string& error);

// Reads a CAT file from `stream`. False when the stream ends before the last declared name
// is complete; `file` then holds what was read.
bool ReadCatFile(lh::Stream& stream, CatFile& file);

}  // namespace setup
