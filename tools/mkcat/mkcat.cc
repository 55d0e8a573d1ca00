// mkcat: writes the CAT file of a title's categories, for packagers; and lists one.
//
//   mkcat [--label TEXT] OUTPUT.CAT NAME...       the names in order
//   mkcat [--label TEXT] --from LIST OUTPUT.CAT   one name a line (CR LF or LF; blank lines
//                                                 are skipped)
//   mkcat --list FILE.CAT                         prints the label and the names
//   mkcat -h | --help | --version
//
// Names are the first-level directory names of the title's database targets; the install
// program compares them without regard to case.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/memory_stream.h"
#include "setup/config/cat_file.h"

namespace {

constexpr char kUsage[] =
    "usage: mkcat [--label TEXT] OUTPUT.CAT NAME...\n"
    "       mkcat [--label TEXT] --from LIST OUTPUT.CAT\n"
    "       mkcat --list FILE.CAT\n"
    "\n"
    "Options:\n"
    "  --label TEXT   the label at the head of the file, usually the title's name\n"
    "  --from LIST    read the names from LIST, one a line\n"
    "  --list FILE    print the label and the names of a CAT file\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "mkcat: %s\n", text.c_str());
  return 1;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool ReadNameList(const std::string& path, std::vector<std::string>& names) {
  std::string text;
  if (!ReadWhole(path, text)) return false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
    start = end + 1;
  }
  return true;
}

int List(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(path, bytes)) return Fail("cannot read " + path);
  lh::MemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  setup::CatFile file;
  const bool complete = setup::ReadCatFile(stream, file);
  std::printf("label: %s\n", file.label.c_str());
  for (const std::string& name : file.names) std::printf("%s\n", name.c_str());
  if (!complete) return Fail(path + " ends before its last name");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("mkcat " MKCAT_VERSION);
    return 0;
  }
  if (args.size() == 2 && args[0] == "--list") return List(args[1]);

  setup::CatFile file;
  std::string listFile;
  size_t i = 0;
  // Every word that starts with "-" is an option here: an output named "-h" is a typing error.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    if (i + 1 >= args.size()) return Usage();
    if (args[i] == "--label") {
      file.label = args[++i];
    } else if (args[i] == "--from") {
      listFile = args[++i];
    } else {
      return Usage();
    }
  }
  if (i >= args.size()) return Usage();
  const std::string output = args[i++];
  if (!listFile.empty()) {
    if (i != args.size()) return Usage();
    if (!ReadNameList(listFile, file.names)) return Fail("cannot read " + listFile);
  } else {
    file.names.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  }
  // A file without a name gives every target directory's warning at installation time.
  if (file.names.empty()) return listFile.empty() ? Usage() : Fail(listFile + " names no category");

  std::string bytes;
  std::string error;
  if (!setup::WriteCatFile(file, bytes, error)) return Fail(error);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
    return Fail("cannot write " + output);
  return 0;
}
