// The DOS services the program relies on: the game folder where its files lie, and the end of the
// run. A run ends by throwing RunEnd, which main catches so the host can restore the terminal first.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pc {

class FileFaults;

// Thrown to end the run. `report` is printed after the host has restored itself (empty for an
// orderly end).
struct RunEnd {
  int status = 0;
  std::string report;
};

class Dos {
 public:
  explicit Dos(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // QUILLMAR_DIR when set and not empty, else the current directory.
  static std::filesystem::path GameFolderFromEnvironment();

  const std::filesystem::path& folder() const { return folder_; }
  // A file of the game folder by its fixed name.
  std::filesystem::path PathOf(std::string_view name) const { return folder_ / std::string(name); }

  // Where tests make file steps fail (pc/files.h); none in a real run.
  FileFaults* file_faults = nullptr;

 private:
  std::filesystem::path folder_;
};

}  // namespace pc
