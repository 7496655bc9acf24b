// The DOS services the program relies on: the game folder where its files lie, and the end of the
// run. A run ends by throwing RunEnd, which main catches so the host can restore the terminal
// first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files.h"

namespace pc {

// Thrown to end the run. `report` is printed after the host has restored itself (empty for an
// orderly end).
struct RunEnd {
  int status = 0;
  std::string report;
};

// How a game folder is set up from the supplied data (SetUpFolder).
struct FolderSetUp {
  // A fresh question order and cursor, and the high scores forgotten.
  bool reset = false;
  // Only the supplied files whose installed form is newer than the folder's copy (and differs)
  // are brought up to date; nothing of the player's is made or changed. What the game does to the
  // player's own folder at every start.
  bool refresh_only = false;
  // A folder that a group shares: the folder setgid and of this group, every file of the game
  // group-writable (and a high-score file made at once, so that it is too).
  std::optional<gid_t> shared_group;
  // How a wait for the folder's lock passes (none: on standard error as "quillmar").
  LockWait* lock_wait = nullptr;
};

// One thing SetUpFolder did, for quillmar-install to tell.
struct SetUpStep {
  enum Action { kSupplied, kUnchanged, kFresh, kKept, kNoBank, kShared } action;
  std::string name;  // a file of the folder, or the folder itself for kShared
};

struct SetUpResult {
  std::vector<SetUpStep> steps;
  std::optional<FileError> error;  // the step that failed; the steps before it were done
};

// The files every game folder is supplied with and those quillmar-install makes.
inline constexpr std::string_view kSuppliedFiles[] = {"QUILLMAR.SCR", "QUILLMAR.OPN",
                                                      "QUILLMAR.ANS", "quillmar.6"};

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

  // Where the supplied data is: QUILLMAR_SUPPLIED_DATA when set; else share/games/quillmar beside
  // the running program's own folder (an installed game, wherever it was installed); else, in a
  // build that is not the package's, the data folder of the build the program was built in.
  // Empty when none of them holds the pictures.
  static std::filesystem::path SuppliedDataFolder();
  // Fills `folder` (made when missing, with its parents) from `supplied`: the pictures, the bank
  // and the manual page when they differ from the folder's copies (each copy dated as the
  // installed file), and, unless only refreshing, a fresh QUILLMAR.CFG and an empty QUILLMAR.QUE
  // where there are none (or always, with reset). QUILLMAR.WIN (and QUILLMAR.WRX, the relaxed
  // pace's) is never removed; a reset empties it. Every file goes through the file layer: no write
  // follows a link or lands outside the folder.
  static SetUpResult SetUpFolder(const std::filesystem::path& folder,
                                 const std::filesystem::path& supplied, const FolderSetUp& how);

  // The folder a game started from a shell plays in (GameFolderFromEnvironment), made ready
  // first when it is the player's own: made from the supplied data when it does not exist yet,
  // and its supplied files brought up to date when the installed ones changed (an upgrade),
  // keeping the player's cursor, order and high scores. An error is a file the set-up could not
  // write; the folder is then the one the game would have used without it. A refresh that fails
  // is no error: each copy it could not replace is still whole, so the game plays with them and
  // says afterwards what could not be brought up to date (`refresh_failed`).
  struct Prepared {
    std::filesystem::path folder;
    std::optional<FileError> error;
    std::optional<FileError> refresh_failed;
  };
  static Prepared PrepareGameFolder();

  const std::filesystem::path& folder() const { return folder_; }
  // A file of the game folder by its fixed name (what folder / name gives, put together as one
  // string: this runs for every read of a data file).
  std::filesystem::path PathOf(std::string_view name) const;

  // Where tests make file steps fail (pc/files.h); none in a real run.
  FileFaults* file_faults = nullptr;
  // How waits for the folder's lock pass their time when not on the screen's clock: a test driver
  // whose PC clock is virtual while other processes hold the lock in real time.
  LockWait* lock_wait = nullptr;

 private:
  std::filesystem::path folder_;
};

}  // namespace pc
