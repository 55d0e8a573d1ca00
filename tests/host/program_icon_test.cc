// The icon of a Windows program from its resources: a 16-bit NE program made here, the sample
// viewer (a PE program built with mingw-w64) when the build made it, and damaged programs.
#include "setup/host/win16/program_icon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

void Put16(std::string& bytes, size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// An NE program with one icon group of one 16x16 icon: the resource table at 0x80 in units of
// 16 bytes, the group at 0x100, the icon's 16 bytes at 0x120.
std::string NeProgram() {
  std::string bytes(0x130, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;
  bytes[0x40] = 'N';
  bytes[0x41] = 'E';
  Put16(bytes, 0x40 + 0x24, 0x40);  // the resource table, from the NE header
  size_t at = 0x80;
  Put16(bytes, at, 4);  // shift
  at += 2;
  for (const auto& [type, offset, length] :
       {std::tuple{0x800Eu, 0x10u, 2u}, std::tuple{0x8003u, 0x12u, 1u}}) {
    Put16(bytes, at, type);
    Put16(bytes, at + 2, 1);
    at += 8;
    Put16(bytes, at, offset);
    Put16(bytes, at + 2, length);
    Put16(bytes, at + 6, 0x8001);
    at += 12;
  }
  const std::string group("\0\0\1\0\1\0\x10\x10\0\0\1\0\4\0\x10\0\0\0\1\0", 20);
  bytes.replace(0x100, group.size(), group);
  bytes.replace(0x120, 16, "ICON-BYTES-16-B.");
  return bytes;
}

TEST(ProgramIcon, ANeProgramsFirstGroupBecomesAnIcoFile) {
  const std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\x10\x10\0\0\1\0\4\0", 8) +
                          std::string("\x10\0\0\0", 4) + std::string("\x16\0\0\0", 4) +
                          "ICON-BYTES-16-B.";
  EXPECT_EQ(win::IconFromProgram(Bytes(NeProgram())), ico);
}

// Cut short or damaged anywhere, a program gives no icon or a whole one, never a read past it.
TEST(ProgramIcon, DamagedProgramsGiveNoIcon) {
  const std::string program = NeProgram();
  for (size_t size = 0; size < program.size(); ++size) {
    const auto ico = win::IconFromProgram(Bytes(program.substr(0, size)));
    EXPECT_FALSE(ico.has_value()) << "cut at " << size;
  }
  std::string looping = program;
  Put16(looping, 0x80, 40);  // a shift that puts every resource out of reach
  EXPECT_FALSE(win::IconFromProgram(Bytes(looping)));
  std::string noImage = program;
  Put16(noImage, 0x100 + 18, 7);  // the group names an icon that is not there
  EXPECT_FALSE(win::IconFromProgram(Bytes(noImage)));
  EXPECT_FALSE(win::IconFromProgram(Bytes("MZ")));
  EXPECT_FALSE(win::IconFromProgram(Bytes("#!/bin/sh\n")));
}

TEST(ProgramIcon, TheSampleViewerCarriesItsIcon) {
  const std::filesystem::path dir = SAMPLE_BUILD_DIR;
  if (!std::filesystem::exists(dir / "VIEWER.ICO")) GTEST_SKIP() << "no mingw-w64 viewer";
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(win::IconFromProgram(Bytes(read(dir / "VIEWER.EXE"))), read(dir / "VIEWER.ICO"));
}

}  // namespace
