/*
 * Feeds arbitrary bytes to IconFromProgram, passes when no icon comes back, and otherwise walks
 * the .ico from header to directory to image extents, with each size checked before the fields it
 * covers are read.
 */
#include "program_icon_entry.h"

#include <span>
#include <string>

#include "setup/host/win16/program_icon.h"

namespace win::fuzz {

fuzzing::Verdict FuzzProgramIcon(const uint8_t* data, size_t size) {
  const auto ico = win::IconFromProgram(std::span<const uint8_t>(data, size));
  if (!ico) return {};
  const auto byte = [&](size_t at) { return static_cast<uint8_t>((*ico)[at]); };
  const auto word = [&](size_t at) { return static_cast<uint32_t>(byte(at) | byte(at + 1) << 8); };
  const auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
  if (ico->size() < 6 || word(0) != 0 || word(2) != 1) return "no .ico header";
  const uint32_t count = word(4);
  if (count == 0) return "an icon without images";
  // Six header bytes and 16 per image: one image starts at 22, two start at 38.
  const size_t directory = 6 + 16 * size_t{count};
  if (ico->size() < directory) return "the directory runs past the file";
  size_t expected = directory;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t bytes = dword(6 + 16 * i + 8), offset = dword(6 + 16 * i + 12);
    if (offset != expected) return "an image is not where the directory says";
    // offset equals expected here, which stays within the file size, so the subtraction cannot
    // wrap.
    if (bytes == 0 || bytes > ico->size() - offset) return "an image runs past the file";
    expected += bytes;
  }
  if (expected != ico->size()) return "bytes after the last image";
  return {};
}

}  // namespace win::fuzz
