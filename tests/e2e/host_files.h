// Whole host files read and written by the end-to-end tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace e2e {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The names whose entries differ between two snapshots (name -> what it holds), one a line;
// "" when they agree.
inline std::string Differences(const std::map<std::string, std::string>& now,
                               const std::map<std::string, std::string>& expected) {
  std::string text;
  for (const auto& [name, bytes] : now)
    if (!expected.count(name) || expected.at(name) != bytes) text += name + " (there now)\n";
  for (const auto& [name, bytes] : expected)
    if (!now.count(name)) text += name + " (missing)\n";
  return text;
}

}  // namespace e2e
