// The file layer every data file goes through: reads that fill what the file lacks with zero bytes,
// in-place rewrites of a file's first bytes, and crash-safe replacement of a whole file. Every step
// is checked, close included, and every step passes a seam where tests make it fail.
//
// A game folder may be shared, and a neighbour may be hostile: no write follows a symbolic link or
// goes to anything but a regular file, temporary files have unique names and are created
// exclusively, and every rewrite of a file of the folder holds the folder's lock. Reads open
// without blocking and refuse what is not a regular file (a FIFO, a device, a folder), so that
// nothing hangs on them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/exit_status.h"

namespace pc {

class Dos;
class LockWait;

enum class FileStep { kOpen, kRead, kWrite, kSync, kClose, kRename, kLock };
std::string_view StepName(FileStep step);

// The seam. Before each step the layer asks Inject; a non-zero errno value makes that step fail
// with that error instead of running (a failed close still releases the descriptor). Tests keep
// their plans of what to fail in tests/support.
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  virtual int Inject(FileStep step, const std::filesystem::path& path) = 0;
};

struct FileError {
  FileStep step = FileStep::kOpen;
  std::filesystem::path path;
  int error = 0;  // errno
  // When set, said in place of the system's text for `error` ("a symbolic link, not a regular
  // file").
  std::string reason;
  // "Cannot write /games/QUILLMAR.WIN: No space left on device"
  std::string Message() const;
};

// What a file name looks like in a message: bytes that are not printable ASCII shown as \xHH, and
// a name longer than `limit` cut in its middle, so that no name can send commands to a terminal or
// bury the message.
std::string PrintableName(std::string_view name, std::size_t limit = 200);

// What stands at `path` (links followed) when it is there but is no regular file, as a message
// says it: "a FIFO", "a folder", "a device", "a socket"; empty for a regular file or nothing.
std::string NotRegularFileAt(const std::filesystem::path& path);

// What tells one state of a file from another without reading it: its identity, size and time of
// last change. A file that is missing has the stamp of all zeros.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t changed_seconds = 0, changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

// ---- The folder's lock ----

// The advisory lock (flock) of a game folder, held while the object lives. Every program that
// rewrites a file of a game folder takes it first, so that two games saving at once (or a game and
// quillmar-install) take turns instead of overwriting each other. The lock is taken on the folder
// itself: there is no lock file a neighbour could replace, and a folder the player may only read
// can still be locked for the files in it the player may write.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();
  bool held() const { return fd_ >= 0; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  friend std::optional<FileError> TryLockFolder(const std::filesystem::path&, FolderLock&,
                                                FileFaults*, LockWait*);
  int fd_ = -1;
  std::filesystem::path folder_;
};

// A holder that only saves lets go within a fraction of a second. One that keeps the lock longer
// is stuck, or a neighbour who took it on purpose (anyone who may read a folder may lock it): the
// waiting program says so after a moment and gives up after a bound, instead of freezing.
inline constexpr Nanos kLockNoticeAfter = 1'000 * kNanosPerMilli;
inline constexpr Nanos kLockGiveUpAfter = 20'000 * kNanosPerMilli;

// How the time of a wait for the folder's lock passes and what the program shows meanwhile. The
// game waits on its screen (the quit keys and signals taken as at any other wait); a tool on the
// real clock, saying so on standard error. Tests wait on a virtual clock.
class LockWait {
 public:
  virtual ~LockWait() = default;
  // The time now on the clock the wait is measured by.
  virtual Nanos Now() = 0;
  // Passes the time until `deadline` at the latest. False when the player chose to stop waiting;
  // a quit may also end the program here (RunEnd), before anything was written.
  virtual bool Pause(Nanos deadline) = 0;
  // The wait has lasted kLockNoticeAfter: another program is saving in `folder`.
  virtual void Notice(const std::filesystem::path& folder) = 0;
  // The wait is over, the lock taken or given up: what Notice showed goes.
  virtual void Over() {}
};

// The wait of a program without a screen: the monotonic clock, plain sleeps (its signals keep
// their dispositions, so Ctrl+C ends it as ever) and the notice on standard error as
// "PROGRAM: waiting ...".
class LockWaitOnStderr : public LockWait {
 public:
  explicit LockWaitOnStderr(std::string program) : program_(std::move(program)) {}
  Nanos Now() override;
  bool Pause(Nanos deadline) override;
  void Notice(const std::filesystem::path& folder) override;

 private:
  std::string program_;
};

// Takes the lock of `folder`, waiting while another program holds it, through `wait` (when none,
// a LockWaitOnStderr of "quillmar"). A rewrite is never made without the lock: when the holder
// keeps it past kLockGiveUpAfter, or the player stops waiting, the lock step fails and nothing is
// written.
std::optional<FileError> TryLockFolder(const std::filesystem::path& folder, FolderLock& lock,
                                       FileFaults* faults = nullptr, LockWait* wait = nullptr);

// ---- Forms that hand the error back (tools, and the game's forms below) ----

// Reads up to out.size() bytes from `offset`; bytes the file does not have are set to zero.
// `got` receives how many bytes came from the file.
std::optional<FileError> TryReadAt(const std::filesystem::path& path, std::uint64_t offset,
                                   std::span<std::uint8_t> out, std::size_t* got = nullptr,
                                   FileFaults* faults = nullptr);
// The whole file, or its first `limit` bytes.
std::optional<FileError> TryReadFile(const std::filesystem::path& path, std::size_t limit,
                                     std::vector<std::uint8_t>& out, FileFaults* faults = nullptr);
// Writes `bytes` over the start of the file in one write, then syncs; later bytes stay. With
// `create`, a missing file is created. A write the system cuts short (a full disk) is undone: the
// file gets its old bytes back, and a file created for the write goes again. A symbolic link or
// anything but a regular file is refused. The caller holds the folder's lock (or the file lies in
// no game folder).
std::optional<FileError> TryRewritePrefix(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes, bool create,
                                          FileFaults* faults = nullptr);
// Replaces the file by one holding exactly `bytes`: a complete temporary file beside it (a unique
// name, created exclusively), synced, given the old file's mode and group (and its owner when the
// writer may), renamed over it, the folder synced. A new file gets `new_mode` less the umask. On
// failure the old file is left whole and the temporary file removed. A file that exists but may
// not be written counts as a failure, as it would for an in-place write; so does a symbolic link
// or anything but a regular file in its place. The caller holds the folder's lock (or the file
// lies in no game folder).
std::optional<FileError> TryReplaceFile(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes,
                                        FileFaults* faults = nullptr, mode_t new_mode = 0666);
// Writes the whole file `name` into the game folder `folder` safely: takes the folder's lock,
// removes temporary files that a run cut short left for that name, replaces the file as
// TryReplaceFile does, and gives the lock back. What quillmar-install and the game's whole-file
// saves use.
std::optional<FileError> TryWriteFolderFile(const std::filesystem::path& folder,
                                            std::string_view name,
                                            std::span<const std::uint8_t> bytes,
                                            FileFaults* faults = nullptr, mode_t new_mode = 0666,
                                            LockWait* wait = nullptr);
// True when `entry` (a name in a folder) is one of the temporary files made for the file `name`.
bool IsTemporaryFor(std::string_view entry, std::string_view name);
// Removes the temporary files of `name` in `folder` that a run cut short left behind. Only under
// the folder's lock, when no other writer can be in the middle of one.
void RemoveStaleTemporaries(const FolderLock& lock, std::string_view name);

// ---- What the tools write ----

// The output file a user named: a missing or regular file is replaced crash-safely; a symbolic
// link is followed (the user chose it) and its target replaced in the target's folder; a device or
// a FIFO is written directly, as a shell's redirection would. A folder is refused. Every write and
// the close are checked.
std::optional<FileError> TryWriteOutput(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes);
// All of `bytes` to an open descriptor (the standard output), every write checked; `name` is what
// a message calls it ("the standard output").
std::optional<FileError> TryWriteDescriptor(int fd, std::string_view name,
                                            std::span<const std::uint8_t> bytes);

// ---- The game's forms: files of the game folder by name; an error ends the run ----

[[noreturn]] void EndRunWith(const FileError& error);
// Waits through `wait`, or through the one the game folder's Dos names for tests.
FolderLock LockFolder(const Dos& dos, LockWait& wait);
std::vector<std::uint8_t> ReadAt(const Dos& dos, std::string_view name, std::uint64_t offset,
                                 std::size_t size, std::size_t* got = nullptr);
std::vector<std::uint8_t> ReadFile(const Dos& dos, std::string_view name, std::size_t limit);
// Under a lock the caller took (LockFolder) for this rewrite and those that belong with it.
void RewritePrefix(const Dos& dos, const FolderLock& held, std::string_view name,
                   std::span<const std::uint8_t> bytes, bool create);
// Under a lock the caller took for its whole read, merge and rewrite.
void ReplaceFile(const Dos& dos, const FolderLock& held, std::string_view name,
                 std::span<const std::uint8_t> bytes);

}  // namespace pc
