// The DOS services the program relies on: the game folder where its files lie, and the end of the
// run. A run ends by throwing RunEnd, which main catches so the host can restore the terminal
// first.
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
  // Where a game started from a shell plays: QUILLMAR_DIR when set and not empty; else the current
  // directory when it holds the game's files; else the player's own folder when it exists; else
  // the current directory after all (whose missing files then show the installation error).
  static std::filesystem::path GameFolderFromEnvironment();
  // The player's own game folder, which quillmar-install sets up when given no folder:
  // $XDG_DATA_HOME/quillmar, or ~/.local/share/quillmar. Empty when neither variable gives one.
  static std::filesystem::path PlayerFolder();
  // The same folder as messages name it: "$XDG_DATA_HOME/quillmar" or "~/.local/share/quillmar".
  static std::string_view PlayerFolderName();
  // True when the folder holds one of the files a game folder is made of.
  static bool HoldsGameFiles(const std::filesystem::path& folder);

  const std::filesystem::path& folder() const { return folder_; }
  // A file of the game folder by its fixed name (what folder / name gives, put together as one
  // string: this runs for every read of a data file).
  std::filesystem::path PathOf(std::string_view name) const;

  // Where tests make file steps fail (pc/files.h); none in a real run.
  FileFaults* file_faults = nullptr;

 private:
  std::filesystem::path folder_;
};

}  // namespace pc
