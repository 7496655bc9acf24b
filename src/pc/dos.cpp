#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "pc/video.h"

namespace pc {
namespace {

constexpr std::string_view kPlayerSubfolder = "quillmar";

// The files that make a folder a game folder: the supplied ones and those quillmar-install makes.
// QUILLMAR.WIN is left out, because the game writes it itself wherever it played.
constexpr std::array<std::string_view, 5> kGameFiles = {
    "QUILLMAR.ANS", "QUILLMAR.CFG", "QUILLMAR.OPN", "QUILLMAR.QUE", "QUILLMAR.SCR"};

// XDG_DATA_HOME counts only as an absolute path; anything else is to be ignored, as if unset.
const char* DataHome() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  return (data_home && data_home[0] == '/') ? data_home : nullptr;
}

// Where an installation keeps the supplied data, seen from the folder of its programs (the build
// defines it from the install folders; both the game's and the tools' folders lie beside share/).
#ifndef QUILLMAR_DATA_FROM_PROGRAMS
#define QUILLMAR_DATA_FROM_PROGRAMS "../share/games/quillmar"
#endif
// In a build folder the programs lie two folders below it, and the compiled data in data/.
constexpr std::string_view kBuildDataFromPrograms = "../../data";

// Larger than any supplied file can be (the largest bank is about 120 kB).
constexpr std::size_t kSuppliedLimit = 16 << 20;

// The files quillmar-install makes for the player: the cursor (its first word 0) and an empty
// order, which the game's first start shuffles.
constexpr std::array<std::uint8_t, 2> kFreshCursor = {0, 0};
constexpr std::string_view kCursorFile = "QUILLMAR.CFG";
constexpr std::string_view kOrderFile = "QUILLMAR.QUE";
constexpr std::string_view kScoresFile = "QUILLMAR.WIN";
constexpr std::string_view kRelaxedScoresFile = "QUILLMAR.WRX";  // the relaxed pace's table

bool HoldsPictures(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_regular_file(folder / "QUILLMAR.SCR", ec);
}

// Exists in any form, a link or a FIFO included: what is there is the player's, or a neighbour's
// trap, and is not made anew.
bool Present(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

FileError Failure(FileStep step, const std::filesystem::path& path, int error) {
  FileError e;
  e.step = step;
  e.path = path;
  e.error = error;
  return e;
}

// Gives what `fd` opened to the group, with `mode`, unless it is the group's already with every
// bit of `mode` set: then it is left as it is, so that another member of the group (who may not
// change what is not theirs) can set the folder up again.
int GiveToGroup(int fd, gid_t group, mode_t mode, bool regular) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  if (regular ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return EINVAL;
  // A file with a name outside the folder too (a hard link a member put there) is not the
  // folder's to change: changing it would change that other file.
  if (regular && info.st_nlink > 1) return EMLINK;
  if (info.st_gid == group && (info.st_mode & mode) == mode) return 0;
  if (::fchown(fd, static_cast<uid_t>(-1), group) != 0 || ::fchmod(fd, mode) != 0) return errno;
  return 0;
}

// The folder itself, made with its parents; for a group, setgid and of that group, readable and
// writable by it and closed to others. The folder is changed through a descriptor opened without
// following a link, so a link put in its place is refused.
std::optional<FileError> MakeFolder(const std::filesystem::path& folder,
                                    const std::optional<gid_t>& group) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Failure(FileStep::kOpen, folder, ec.value());
  if (!group) return std::nullopt;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Failure(FileStep::kOpen, folder, errno);
  const int error = GiveToGroup(fd, *group, 02770, false);
  ::close(fd);
  if (error != 0) return Failure(FileStep::kWrite, folder, error);
  return std::nullopt;
}

// A file of a shared folder given to the group, readable and writable by it. Opened without
// following a link and without blocking, and only a regular file is changed.
std::optional<FileError> ShareFile(const std::filesystem::path& path, gid_t group) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? std::nullopt : std::optional(Failure(FileStep::kOpen, path, errno));
  const int error = GiveToGroup(fd, group, 0660, true);
  ::close(fd);
  if (error == EMLINK) {
    FileError e = Failure(FileStep::kWrite, path, error);
    e.reason = "a file with more than one link (a hard link), left as it is";
    return e;
  }
  if (error == EINVAL) {
    FileError e = Failure(FileStep::kWrite, path, error);
    e.reason = "not a regular file, left as it is";
    return e;
  }
  if (error != 0) return Failure(FileStep::kWrite, path, error);
  return std::nullopt;
}

// A supplied file as the game will read it: a copy cut short, or a file that is no picture or no
// bank, is refused before anything is written, so that the folder never holds it.
std::optional<FileError> CheckSupplied(const std::filesystem::path& from, std::string_view name,
                                       const std::vector<std::uint8_t>& bytes) {
  auto refused = [&](std::string reason) {
    FileError e = Failure(FileStep::kRead, from, EINVAL);
    e.reason = std::move(reason);
    return std::optional<FileError>(std::move(e));
  };
  if (bytes.size() > kSuppliedLimit) {
    return refused("larger than " + std::to_string(kSuppliedLimit >> 20) +
                   " MiB, which no supplied file is");
  }
  auto word_at = [&](std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8));
  };
  if (name == "QUILLMAR.SCR" || name == "QUILLMAR.OPN") {
    // A 7-byte header whose last word is the length of the screen bytes that follow.
    constexpr std::size_t kHeader = 7;
    constexpr std::size_t kScreen = kScreenBytes;
    if (bytes.size() < kHeader || bytes.size() < kHeader + std::min(word_at(5), kScreen)) {
      return refused("not a screen image (Bad file mode)");
    }
  } else if (name == "QUILLMAR.ANS") {
    // A count of 40 to 600 questions, and a record of 205 bytes for each.
    constexpr std::size_t kRecord = 205;
    const std::size_t count = bytes.size() >= 2 ? word_at(0) : 0;
    if (count < 40 || count > 600) return refused("not a question bank of 40 to 600 questions");
    if (bytes.size() < 2 + kRecord * count) {
      return refused("a question bank cut short (" + std::to_string(count) +
                     " questions announced)");
    }
  }
  return std::nullopt;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A copy of a supplied file carries the installed file's time, so that an upgrade, whose files
// are later, is seen as newer than every copy made before it. Only the time is changed, on the
// regular file the name leads to without a link of either kind.
void DateAs(const std::filesystem::path& path, const timespec& modified) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ::futimens(fd, times);
  }
  ::close(fd);
}

std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& bytes) {
  return std::span(bytes.data(), bytes.size());
}

}  // namespace

namespace {

// The one choice of where the game plays: the folder QUILLMAR_DIR names, else the current one
// when it holds the game's files, else the player's own folder (`own`: it may not exist yet, or
// there may be no home to hold it), with the current one to fall back on.
struct FolderChoice {
  std::filesystem::path folder;
  bool own = false;
  std::filesystem::path current;
};

FolderChoice ChooseGameFolder() {
  if (const char* dir = std::getenv("QUILLMAR_DIR"); dir && *dir) return {dir, false, dir};
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) cwd = ".";
  if (Dos::HoldsGameFiles(cwd)) return {cwd, false, cwd};
  return {Dos::PlayerFolder(), true, cwd};
}

}  // namespace

std::filesystem::path Dos::GameFolderFromEnvironment() {
  const FolderChoice choice = ChooseGameFolder();
  if (!choice.own) return choice.folder;
  std::error_code ec;
  if (!choice.folder.empty() && std::filesystem::is_directory(choice.folder, ec)) {
    return choice.folder;
  }
  // Nowhere holds the game: the current directory it is, so that the installation error screen
  // shows and says where the game looked.
  return choice.current;
}

std::filesystem::path Dos::PlayerFolder() {
  if (const char* data_home = DataHome())
    return std::filesystem::path(data_home) / kPlayerSubfolder;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return std::filesystem::path(home) / ".local" / "share" / kPlayerSubfolder;
}

std::string_view Dos::PlayerFolderName() {
  return DataHome() ? "$XDG_DATA_HOME/quillmar" : "~/.local/share/quillmar";
}

bool Dos::HoldsGameFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::string_view name : kGameFiles) {
    if (std::filesystem::is_regular_file(folder / std::string(name), ec)) return true;
  }
  return false;
}

std::filesystem::path Dos::SuppliedDataFolder() {
  if (const char* data = std::getenv("QUILLMAR_SUPPLIED_DATA"); data && *data) return data;
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const std::filesystem::path programs = program.parent_path();
  std::filesystem::path installed = (programs / QUILLMAR_DATA_FROM_PROGRAMS).lexically_normal();
  if (HoldsPictures(installed)) return installed;
#ifndef QUILLMAR_PACKAGE_BUILD
  std::filesystem::path built = (programs / kBuildDataFromPrograms).lexically_normal();
  if (HoldsPictures(built)) return built;
#endif
  return {};
}

SetUpResult Dos::SetUpFolder(const std::filesystem::path& folder,
                             const std::filesystem::path& supplied, const FolderSetUp& how) {
  SetUpResult result;
  auto step = [&](SetUpStep::Action action, std::string_view name) {
    result.steps.push_back({action, std::string(name)});
  };
  // Everything is read before anything is written: a broken installation leaves the folder as
  // it was.
  std::vector<std::vector<std::uint8_t>> contents;
  for (std::string_view name : kSuppliedFiles) {
    const std::filesystem::path from = supplied / std::string(name);
    std::vector<std::uint8_t> bytes;
    const bool optional = name == "QUILLMAR.ANS" || name == "quillmar.6";
    if (optional && !Present(from)) {
      contents.emplace_back();
      continue;
    }
    if (auto e = TryReadFile(from, kSuppliedLimit + 1, bytes)) {
      result.error = e;
      return result;
    }
    if (auto e = CheckSupplied(from, name, bytes)) {
      result.error = e;
      return result;
    }
    contents.push_back(std::move(bytes));
  }
  if (auto e = MakeFolder(folder, how.shared_group)) {
    result.error = e;
    return result;
  }
  // Files made here get the player's umask, or for a group the group's access.
  const mode_t mode = how.shared_group ? 0660 : 0666;

  for (std::size_t i = 0; i < std::size(kSuppliedFiles); ++i) {
    const std::string_view name = kSuppliedFiles[i];
    const std::filesystem::path from = supplied / std::string(name);
    if (contents[i].empty() && !Present(from)) {
      if (name == "QUILLMAR.ANS") step(SetUpStep::kNoBank, name);
      continue;
    }
    const std::filesystem::path to = folder / std::string(name);
    struct stat installed = {};
    struct stat copy = {};
    const bool have_copy = ::lstat(to.c_str(), &copy) == 0;
    const bool dated = ::stat(from.c_str(), &installed) == 0;
    // Refreshing replaces only a copy older than the installed file: one the player made since
    // (a bank of their own questions, say) stays until an upgrade brings a newer one.
    if (how.refresh_only && have_copy && dated && !Later(installed.st_mtim, copy.st_mtim)) {
      step(SetUpStep::kUnchanged, name);
      continue;
    }
    std::vector<std::uint8_t> current;
    if (have_copy && !TryReadFile(to, kSuppliedLimit + 1, current) && current == contents[i]) {
      if (dated) DateAs(to, installed.st_mtim);
      step(SetUpStep::kUnchanged, name);
      continue;
    }
    if (auto e =
            TryWriteFolderFile(folder, name, Bytes(contents[i]), nullptr, mode, how.lock_wait)) {
      result.error = e;
      return result;
    }
    if (dated) DateAs(to, installed.st_mtim);
    step(SetUpStep::kSupplied, name);
  }
  if (how.refresh_only) return result;

  const std::vector<std::uint8_t> cursor(kFreshCursor.begin(), kFreshCursor.end());
  const std::vector<std::uint8_t> empty;
  struct Own {
    std::string_view name;
    const std::vector<std::uint8_t>& fresh;
    bool made_when_missing;
  };
  // The high-score file is the game's to make, except in a shared folder, where it must exist
  // before the first game so that it has the group's access (a rewrite keeps what the file had).
  for (const Own& own : {Own{kCursorFile, cursor, true}, Own{kOrderFile, empty, true},
                         Own{kScoresFile, empty, how.shared_group.has_value()},
                         Own{kRelaxedScoresFile, empty, how.shared_group.has_value()}}) {
    const bool present = Present(folder / std::string(own.name));
    if (!how.reset && (present || !own.made_when_missing)) {
      if (present) step(SetUpStep::kKept, own.name);
      continue;
    }
    if (auto e =
            TryWriteFolderFile(folder, own.name, Bytes(own.fresh), nullptr, mode, how.lock_wait)) {
      result.error = e;
      return result;
    }
    step(SetUpStep::kFresh, own.name);
  }

  if (how.shared_group) {
    for (std::string_view name : kSuppliedFiles) {
      if (auto e = ShareFile(folder / std::string(name), *how.shared_group)) {
        result.error = e;
        return result;
      }
    }
    for (std::string_view name : {kCursorFile, kOrderFile, kScoresFile, kRelaxedScoresFile}) {
      if (auto e = ShareFile(folder / std::string(name), *how.shared_group)) {
        result.error = e;
        return result;
      }
    }
    step(SetUpStep::kShared, folder.native());
  }
  return result;
}

Dos::Prepared Dos::PrepareGameFolder() {
  Prepared prepared{GameFolderFromEnvironment(), std::nullopt, std::nullopt};
  const FolderChoice choice = ChooseGameFolder();
  if (!choice.own || choice.folder.empty()) return prepared;
  const std::filesystem::path& own = choice.folder;
  std::error_code ec;
  const std::filesystem::path supplied = SuppliedDataFolder();
  if (supplied.empty()) return prepared;
  const bool exists = Present(own);
  if (exists && !std::filesystem::is_directory(own, ec)) return prepared;
  FolderSetUp how;
  how.refresh_only = exists;
  SetUpResult result = SetUpFolder(own, supplied, how);
  (how.refresh_only ? prepared.refresh_failed : prepared.error) = std::move(result.error);
  if (std::filesystem::is_directory(own, ec)) prepared.folder = own;
  return prepared;
}

std::filesystem::path Dos::PathOf(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return std::filesystem::path(name);
  std::string joined = folder_.native();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return std::filesystem::path(std::move(joined));
}

}  // namespace pc
