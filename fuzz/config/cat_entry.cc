#include "cat_entry.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/app/sequence/install_sequence.h"
#include "setup/config/cat_file.h"
#include "setup/config/setup_config.h"
#include "setup/host/drives/dos.h"

namespace setup::fuzz {

namespace {

// One scratch drive C: for the whole run, removed at exit.
struct ScratchDrive {
  ScratchDrive() {
    root = std::filesystem::temp_directory_path() / ("fuzz-cat-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "DIST");
  }
  ~ScratchDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::filesystem::path root;
};

// The layout walked over the raw bytes, apart from the stream the reader uses.
struct Walk {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  bool Word(uint16_t& word) {
    if (size - at < 2) return false;
    word = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return true;
  }
  bool String(std::string& text) {
    uint16_t length = 0;
    if (!Word(length) || size - at < length) return false;
    text.clear();
    for (size_t i = 0; i < length && data[at + i] != 0; ++i)
      text += static_cast<char>(UnscrambleCatByte(data[at + i]));
    at += length;
    return true;
  }
};

// The names of a complete file; false when the bytes end before the last declared name.
bool ExpectedNames(const uint8_t* data, size_t size, std::vector<std::string>& names) {
  Walk walk{data, size};
  uint16_t word = 0, count = 0;
  std::string text;
  if (!walk.Word(word) || !walk.String(text) || !walk.Word(word) || !walk.Word(count)) return false;
  for (int i = 0; i < static_cast<int16_t>(count); ++i) {
    if (!walk.String(text)) return false;
    names.push_back(text);
  }
  return true;
}

}  // namespace

fuzzing::Verdict FuzzCat(const uint8_t* data, size_t size) {
  static ScratchDrive drive;
  // Set for every input: a replay shares the process with tests that install their own map.
  dos::SetDriveMap({{'C', drive.root.string(), dos::DriveKind::fixed, {}, {}}});
  {
    std::FILE* file = std::fopen((drive.root / "DIST" / "BOOK.CAT").c_str(), "wb");
    if (!file) return "cannot write the scratch CAT file";
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  // A name already listed shows whether a failed read empties the list and a good one appends.
  const std::string kept = "KEPT";
  SetupConfig config;
  config.categories = {kept};
  const int result = ReadCategories(nullptr, config, "C:\\DIST\\BOOK.CAT");

  std::vector<std::string> expected;
  const bool complete = ExpectedNames(data, size, expected);
  if (result != (complete ? 1 : 0)) return "result does not follow whether the file is complete";
  if (!complete) {
    if (!config.categories.empty()) return "a failed read left categories";
    return {};
  }
  if (config.categories.empty() || config.categories.front() != kept)
    return "a good read dropped the names already listed";
  if (config.categories.size() != expected.size() + 1) return "name count";
  const char storedZero = static_cast<char>(UnscrambleCatByte(0));
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& name = config.categories[i + 1];
    if (name != expected[i]) return "a name differs from its stored bytes";
    if (name.find(storedZero) != std::string::npos) return "a name runs past a stored zero";
  }
  return {};
}

}  // namespace setup::fuzz
