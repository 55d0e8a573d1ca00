// A temporary folder for one fuzzing process, named for its target and removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fuzzing {

struct ScratchFolder {
  explicit ScratchFolder(const std::string& name)
      : root(std::filesystem::temp_directory_path() /
             ("fuzz-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(root);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path root;
};

}  // namespace fuzzing
