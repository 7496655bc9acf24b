#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "pc/cp437.h"
#include "pc/dos.h"

namespace pc {
namespace {

int Fault(FileFaults* faults, FileStep step, const std::filesystem::path& path) {
  return faults ? faults->Inject(step, path) : 0;
}

FileError Failed(FileStep step, const std::filesystem::path& path, int error) {
  return {step, path, error, {}};
}

// What stands at a name instead of a regular file, said as a reason.
std::string NotRegular(mode_t mode) {
  const char* what = S_ISLNK(mode)                    ? "a symbolic link"
                     : S_ISFIFO(mode)                 ? "a FIFO"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISDIR(mode)                  ? "a folder"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : "something";
  return std::string(what) + ", not a regular file";
}

FileError Refused(FileStep step, const std::filesystem::path& path, mode_t mode) {
  return {step, path, EINVAL, NotRegular(mode)};
}

// A descriptor that is closed on every way out. Close() is the checked close of the good path;
// the destructor only releases what an error path left open.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Adopt(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  std::optional<FileError> Close(const std::filesystem::path& path, FileFaults* faults) {
    const int injected = Fault(faults, FileStep::kClose, path);
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone after close whatever it reports; retrying could close another one.
    const int result = ::close(fd);
    if (injected) return Failed(FileStep::kClose, path, injected);
    if (result != 0 && errno != EINTR) return Failed(FileStep::kClose, path, errno);
    return std::nullopt;
  }

 private:
  int fd_ = -1;
};

std::optional<FileError> Open(const std::filesystem::path& path, int flags, Descriptor& out,
                              FileFaults* faults, mode_t mode = 0666) {
  if (const int injected = Fault(faults, FileStep::kOpen, path)) {
    return Failed(FileStep::kOpen, path, injected);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // O_NOFOLLOW refuses a link with ELOOP, which the system words as a loop of links.
    struct stat info;
    if (error == ELOOP && (flags & O_NOFOLLOW) && ::lstat(path.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode)) {
      return Refused(FileStep::kOpen, path, info.st_mode);
    }
    return Failed(FileStep::kOpen, path, error);
  }
  out.Adopt(fd);
  return std::nullopt;
}

// Opens without blocking (a FIFO would wait for a writer, a device for its line) and checks that
// what was opened is a regular file.
std::optional<FileError> OpenRegular(const std::filesystem::path& path, int flags, Descriptor& out,
                                     FileFaults* faults) {
  // What already stands there as something else is not even opened: opening a device can have
  // effects of its own.
  struct stat info;
  const int looked =
      (flags & O_NOFOLLOW) ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info);
  if (looked == 0 && !S_ISREG(info.st_mode) && !Fault(faults, FileStep::kOpen, path)) {
    return Refused(FileStep::kOpen, path, info.st_mode);
  }
  if (auto e = Open(path, flags | O_NONBLOCK | O_NOCTTY, out, faults)) return e;
  if (::fstat(out.get(), &info) != 0) return Failed(FileStep::kOpen, path, errno);
  if (!S_ISREG(info.st_mode)) return Refused(FileStep::kOpen, path, info.st_mode);
  return std::nullopt;
}

// A file rewritten in place must have no other name: through a hard link a neighbour put in the
// folder, the write would land in a file outside it.
std::optional<FileError> RefuseLinked(const Descriptor& fd, const std::filesystem::path& path) {
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Failed(FileStep::kOpen, path, errno);
  if (info.st_nlink > 1) {
    return FileError{FileStep::kOpen, path, EMLINK,
                     "a file with more than one link (a hard link), not written through"};
  }
  return std::nullopt;
}

// All of `bytes` at `offset`: one write call, and more only if the system took part of it.
// `written` receives how many bytes went into the file.
std::optional<FileError> WriteAll(const Descriptor& fd, const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes, off_t offset,
                                  FileFaults* faults, std::size_t* written = nullptr) {
  std::size_t done = 0;
  do {
    if (const int injected = Fault(faults, FileStep::kWrite, path)) {
      return Failed(FileStep::kWrite, path, injected);
    }
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + done, bytes.size() - done,
                               offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(FileStep::kWrite, path, errno);
    }
    if (n == 0 && done < bytes.size()) return Failed(FileStep::kWrite, path, ENOSPC);
    done += static_cast<std::size_t>(n);
    if (written) *written = done;
  } while (done < bytes.size());
  return std::nullopt;
}

std::optional<FileError> Sync(const Descriptor& fd, const std::filesystem::path& path,
                              FileFaults* faults, bool folder = false) {
  if (const int injected = Fault(faults, FileStep::kSync, path)) {
    return Failed(FileStep::kSync, path, injected);
  }
  int result;
  do {
    result = ::fsync(fd.get());
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot sync a folder at all; that is no failure of the write.
  if (result != 0 && !(folder && errno == EINVAL)) return Failed(FileStep::kSync, path, errno);
  return std::nullopt;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryDigits = 8;

// A name for a temporary file of `path` that no one can guess ahead: a neighbour who plants files
// under likely names only makes the exclusive creation try another one.
std::filesystem::path TemporaryName(const std::filesystem::path& path, unsigned attempt) {
  std::uint32_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    random = static_cast<std::uint32_t>(now.tv_nsec) ^ static_cast<std::uint32_t>(::getpid()) ^
             (attempt * 2654435761u);
  }
  char digits[kTemporaryDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", random);
  std::filesystem::path temporary = path;
  temporary += std::string(kTemporaryMark) + digits;
  return temporary;
}

// Creates a new temporary file beside `path`, exclusively and under a name of its own.
std::optional<FileError> CreateTemporary(const std::filesystem::path& path, mode_t mode,
                                         Descriptor& fd, std::filesystem::path& temporary,
                                         FileFaults* faults) {
  constexpr unsigned kAttempts = 64;
  std::optional<FileError> last;
  for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
    temporary = TemporaryName(path, attempt);
    last = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd, faults, mode);
    if (!last) return std::nullopt;
    if (last->error != EEXIST || !last->reason.empty()) break;
  }
  temporary.clear();  // nothing of ours to remove
  return last;
}

// The folder a file of `path` lies in, as a path that can be opened.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// A folder that a group shares (setgid, or of a group that is not the writer's own) keeps what is
// made in it the group's: the folder's group, and group read and write whatever the writer's
// umask, so that a member who starts a file afresh does not shut the others out of it. A writer
// who is no member of that group keeps its own group and its umask's bits.
std::optional<FileError> GiveToFolderGroup(const Descriptor& fd,
                                           const std::filesystem::path& path) {
  struct stat folder;
  struct stat made;
  if (::stat(FolderOf(path).c_str(), &folder) != 0 || ::fstat(fd.get(), &made) != 0) {
    return std::nullopt;  // nothing to go by: the file stays as it was made
  }
  if (!(folder.st_mode & S_ISGID) && folder.st_gid == ::getegid()) return std::nullopt;
  if (made.st_gid != folder.st_gid &&
      ::fchown(fd.get(), static_cast<uid_t>(-1), folder.st_gid) != 0) {
    return std::nullopt;
  }
  const mode_t wanted = (made.st_mode & 0777) | 0660;
  if ((made.st_mode & 07777) != wanted && ::fchmod(fd.get(), wanted) != 0) {
    return Failed(FileStep::kWrite, path, errno);
  }
  return std::nullopt;
}

// The old file's permission bits, group and, when the writer may, owner, given to its
// replacement. A writer outside the file's group keeps its own group; that is no failure of the
// write. The set-ID and sticky bits are not kept: the game's files are data, and a file put there
// with them must not hand them on.
std::optional<FileError> KeepOwnership(const Descriptor& fd, const std::filesystem::path& temporary,
                                       const struct stat& old) {
  if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd.get(), static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not in the old file's group: the replacement keeps the writer's.
  }
  if (::fchmod(fd.get(), old.st_mode & 0777) != 0) {
    return Failed(FileStep::kWrite, temporary, errno);
  }
  return std::nullopt;
}

// Writes, syncs and closes the temporary file of `path`; the caller removes it if this fails.
// `old` is the file it replaces, whose ownership it takes, or none for a file made anew.
std::optional<FileError> WriteTemporary(Descriptor& fd, const std::filesystem::path& path,
                                        const std::filesystem::path& temporary,
                                        std::span<const std::uint8_t> bytes, const struct stat* old,
                                        FileFaults* faults) {
  if (old) {
    if (auto e = KeepOwnership(fd, temporary, *old)) return e;
  }
  if (auto e = GiveToFolderGroup(fd, path)) return e;
  if (auto e = WriteAll(fd, temporary, bytes, 0, faults)) return e;
  if (auto e = Sync(fd, temporary, faults)) return e;
  return fd.Close(temporary, faults);
}

std::optional<FileError> SyncFolder(const std::filesystem::path& folder, FileFaults* faults) {
  Descriptor fd;
  if (auto e = Open(folder, O_RDONLY | O_DIRECTORY, fd, faults)) return e;
  if (auto e = Sync(fd, folder, faults, true)) return e;
  return fd.Close(folder, faults);
}

}  // namespace

std::string_view StepName(FileStep step) {
  switch (step) {
    case FileStep::kOpen:
      return "open";
    case FileStep::kRead:
      return "read";
    case FileStep::kWrite:
      return "write";
    case FileStep::kSync:
      return "sync";
    case FileStep::kClose:
      return "close";
    case FileStep::kRename:
      return "rename";
    case FileStep::kLock:
      return "lock";
  }
  return "?";
}

std::string PrintableName(std::string_view name, std::size_t limit) {
  // Each character as it will be shown: printable ASCII and whole UTF-8 characters (other than C1
  // controls) as they are, every other byte as \xHH.
  const std::vector<std::string> shown = ShownSafely(name);
  constexpr std::string_view kCut = "...";
  std::string out;
  if (shown.size() <= limit || limit <= kCut.size() + 2) {
    for (std::size_t i = 0; i < std::min(shown.size(), std::max(limit, std::size_t{1})); ++i) {
      out += shown[i];
    }
    return out;
  }
  // The start and the end of a long name say the most about it.
  const std::size_t keep = limit - kCut.size();
  const std::size_t head = keep - keep / 2;
  for (std::size_t i = 0; i < head; ++i) out += shown[i];
  out += kCut;
  for (std::size_t i = shown.size() - keep / 2; i < shown.size(); ++i) out += shown[i];
  return out;
}

std::string FileError::Message() const {
  std::string verb;
  switch (step) {
    case FileStep::kOpen:
      verb = "Cannot open ";
      break;
    case FileStep::kRead:
      verb = "Cannot read ";
      break;
    case FileStep::kWrite:
      verb = "Cannot write ";
      break;
    case FileStep::kSync:
      verb = "Cannot save to disk ";
      break;
    case FileStep::kClose:
      verb = "Cannot close ";
      break;
    case FileStep::kRename:
      verb = "Cannot replace ";
      break;
    case FileStep::kLock:
      verb = "Cannot lock ";
      break;
  }
  return verb + PrintableName(path.string(), 400) + ": " +
         (reason.empty() ? std::string(std::strerror(error)) : reason);
}

std::string NotRegularFileAt(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  const std::string said = NotRegular(info.st_mode);
  return said.substr(0, said.find(','));
}

FileStamp StampOf(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
          static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)) {}

namespace {
// Gives the lock back before closing: closing alone would release it, but a descriptor that some
// other part of the process shares (or a close that does not happen) must not keep it held.
void Unlock(int fd) {
  if (fd < 0) return;
  ::flock(fd, LOCK_UN);
  ::close(fd);
}
}  // namespace

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Unlock(fd_);
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

FolderLock::~FolderLock() {
  Unlock(fd_);
}

Nanos LockWaitOnStderr::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<Nanos>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool LockWaitOnStderr::Pause(Nanos deadline) {
  const timespec until{static_cast<time_t>(deadline / 1'000'000'000),
                       static_cast<long>(deadline % 1'000'000'000)};
  // A signal that wakes the sleep early only brings the next try forward.
  ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
  return true;
}

void LockWaitOnStderr::Notice(const std::filesystem::path& folder) {
  std::fprintf(stderr, "%s: waiting for another game to save in %s (at most %d seconds)\n",
               PrintableName(program_, 40).c_str(), PrintableName(folder.string(), 400).c_str(),
               static_cast<int>(kLockGiveUpAfter / 1'000'000'000));
  std::fflush(stderr);
}

std::optional<FileError> TryLockFolder(const std::filesystem::path& folder, FolderLock& lock,
                                       FileFaults* faults, LockWait* wait) {
  const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
  Descriptor fd;
  if (auto e = Open(where, O_RDONLY | O_DIRECTORY, fd, faults)) return e;
  if (const int injected = Fault(faults, FileStep::kLock, where)) {
    return Failed(FileStep::kLock, where, injected);
  }
  LockWaitOnStderr on_stderr("quillmar");
  LockWait& waiting = wait ? *wait : on_stderr;
  // flock cannot wait with a bound, and a wait in flock would let no signal or key in: the lock is
  // tried without blocking, and between tries the time passes as the program's other waits pass
  // it. The pauses grow from a few milliseconds, so that a holder that only saves costs the
  // waiter next to nothing, to a few tries a second.
  constexpr Nanos kFirstPause = 2 * kNanosPerMilli;
  constexpr Nanos kLongestPause = 100 * kNanosPerMilli;
  std::optional<Nanos> start;
  Nanos pause = kFirstPause;
  bool noticed = false;
  auto over = [&](std::optional<FileError> result) {
    if (noticed) waiting.Over();
    return result;
  };
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return over(Failed(FileStep::kLock, where, errno));
    const Nanos now = waiting.Now();
    if (!start) start = now;
    const Nanos waited = now - *start;
    if (waited >= kLockGiveUpAfter) {
      return over(FileError{FileStep::kLock, where, EWOULDBLOCK,
                            "another program has held the folder's lock for " +
                                std::to_string(kLockGiveUpAfter / 1'000'000'000) + " seconds"});
    }
    if (!noticed && waited >= kLockNoticeAfter) {
      waiting.Notice(where);
      noticed = true;
    }
    const Nanos next_mark = *start + (noticed ? kLockGiveUpAfter : kLockNoticeAfter);
    if (!waiting.Pause(std::min(now + pause, next_mark))) {
      return over(FileError{FileStep::kLock, where, EWOULDBLOCK,
                            "the wait for another program holding the folder's lock was given up"});
    }
    pause = std::min(pause * 2, kLongestPause);
  }
  FolderLock taken;
  taken.fd_ = fd.Release();
  taken.folder_ = where;
  lock = std::move(taken);
  return over(std::nullopt);
}

std::optional<FileError> TryReadAt(const std::filesystem::path& path, std::uint64_t offset,
                                   std::span<std::uint8_t> out, std::size_t* got,
                                   FileFaults* faults) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (got) *got = 0;
  Descriptor fd;
  if (auto e = OpenRegular(path, O_RDONLY, fd, faults)) return e;
  std::size_t done = 0;
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  // An offset the system cannot even express lies beyond the end of any file.
  while (done < out.size() && offset < kMaxOffset - out.size()) {
    if (const int injected = Fault(faults, FileStep::kRead, path)) {
      return Failed(FileStep::kRead, path, injected);
    }
    const ssize_t n =
        ::pread(fd.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      return Failed(FileStep::kRead, path, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (got) *got = done;
  return fd.Close(path, faults);
}

std::optional<FileError> TryReadFile(const std::filesystem::path& path, std::size_t limit,
                                     std::vector<std::uint8_t>& out, FileFaults* faults) {
  out.clear();
  Descriptor fd;
  if (auto e = OpenRegular(path, O_RDONLY, fd, faults)) return e;
  std::uint8_t chunk[8192];
  while (out.size() < limit) {
    if (const int injected = Fault(faults, FileStep::kRead, path)) {
      return Failed(FileStep::kRead, path, injected);
    }
    const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(FileStep::kRead, path, errno);
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return fd.Close(path, faults);
}

std::optional<FileError> TryRewritePrefix(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes, bool create,
                                          FileFaults* faults) {
  Descriptor fd;
  bool created = false;
  if (auto e = OpenRegular(path, O_RDWR | O_NOFOLLOW, fd, faults)) {
    if (!create || e->error != ENOENT) return e;
    if (auto again = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, fd, faults)) {
      return again;
    }
    created = true;
  }
  if (auto e = RefuseLinked(fd, path)) return e;
  if (created) {
    if (auto e = GiveToFolderGroup(fd, path)) {
      ::unlink(path.c_str());
      return e;
    }
  }
  // A disk that fills up takes only the first bytes of a write that makes the file longer, and
  // the file would hold part of the new bytes over the old. The bytes about to be covered are kept
  // so that a write cut short can be undone; putting them back needs no new space.
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return Failed(FileStep::kRead, path, errno);
  const auto old_size = static_cast<std::size_t>(info.st_size);
  std::vector<std::uint8_t> old(std::min(old_size, bytes.size()));
  for (std::size_t got = 0; got < old.size();) {
    const ssize_t n =
        ::pread(fd.get(), old.data() + got, old.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(FileStep::kRead, path, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::size_t written = 0;
  if (auto e = WriteAll(fd, path, bytes, 0, faults, &written)) {
    if (written > 0) {
      ssize_t back;
      do {
        back = ::pwrite(fd.get(), old.data(), old.size(), 0);
      } while (back < 0 && errno == EINTR);
      if (written > old_size && ::ftruncate(fd.get(), static_cast<off_t>(old_size)) != 0) {
        back = -1;
      }
      if (back >= 0) ::fsync(fd.get());
    }
    if (created) ::unlink(path.c_str());
    return e;
  }
  if (auto e = Sync(fd, path, faults)) return e;
  return fd.Close(path, faults);
}

bool IsTemporaryFor(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name)) return false;
  entry.remove_prefix(name.size());
  // The fixed name of older versions, which the next locked save may remove as well.
  if (entry == ".tmp") return true;
  if (!entry.starts_with(kTemporaryMark)) return false;
  entry.remove_prefix(kTemporaryMark.size());
  return entry.size() == kTemporaryDigits && std::all_of(entry.begin(), entry.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void RemoveStaleTemporaries(const FolderLock& lock, std::string_view name) {
  if (!lock.held()) return;
  DIR* dir = ::opendir(lock.folder().c_str());
  if (!dir) return;
  // Only names are removed, never what a link points to; whatever fails here stays for later.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsTemporaryFor(entry->d_name, name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& entry : stale) ::unlink((lock.folder() / entry).c_str());
}

std::optional<FileError> TryReplaceFile(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes, FileFaults* faults,
                                        mode_t new_mode) {
  // rename() would replace a read-only file without asking; an in-place write would be refused,
  // and so is this one. Neither is a link or a special file put in its place replaced: rename()
  // would not follow the link, but the player meant to write the file, not to lose what stood
  // there.
  struct stat old;
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return Refused(FileStep::kWrite, path, old.st_mode);
    if (::access(path.c_str(), W_OK) != 0) return Failed(FileStep::kOpen, path, errno);
  } else if (errno != ENOENT) {
    return Failed(FileStep::kOpen, path, errno);
  }
  Descriptor fd;
  std::filesystem::path temporary;
  // A failure is told of the file meant: the temporary file's name would mean nothing to the
  // player (the seam still sees each step on the file it is taken on).
  if (auto e = CreateTemporary(path, new_mode, fd, temporary, faults)) {
    e->path = path;
    return e;
  }
  // A file with another name elsewhere (a hard link) is someone else's as much as the folder's:
  // the rename leaves that file alone, and its replacement takes nothing of it.
  const bool own = exists && old.st_nlink == 1;
  if (auto e = WriteTemporary(fd, path, temporary, bytes, own ? &old : nullptr, faults)) {
    ::unlink(temporary.c_str());
    e->path = path;
    return e;
  }
  const int injected = Fault(faults, FileStep::kRename, path);
  if (injected || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = injected ? injected : errno;
    ::unlink(temporary.c_str());
    return Failed(FileStep::kRename, path, error);
  }
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return SyncFolder(folder, faults);
}

std::optional<FileError> TryWriteFolderFile(const std::filesystem::path& folder,
                                            std::string_view name,
                                            std::span<const std::uint8_t> bytes, FileFaults* faults,
                                            mode_t new_mode, LockWait* wait) {
  FolderLock lock;
  if (auto e = TryLockFolder(folder, lock, faults, wait)) return e;
  RemoveStaleTemporaries(lock, name);
  return TryReplaceFile(lock.folder() / std::string(name), bytes, faults, new_mode);
}

namespace {

// Where a chain of symbolic links ends: the path of the first thing that is no link (or does not
// exist), each relative link taken from the folder it stands in.
std::optional<FileError> FollowLinks(const std::filesystem::path& path,
                                     std::filesystem::path& target) {
  constexpr int kMostLinks = 40;  // as the system allows in one path
  target = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
    std::string to(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
    if (n < 0) return Failed(FileStep::kOpen, path, errno);
    to.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(to);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return Failed(FileStep::kOpen, path, ELOOP);
}

}  // namespace

std::optional<FileError> TryWriteDescriptor(int fd, std::string_view name,
                                            std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(FileStep::kWrite, std::string(name), errno);
    if (n == 0) return Failed(FileStep::kWrite, std::string(name), ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<FileError> TryWriteOutput(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes) {
  std::filesystem::path target;
  if (auto e = FollowLinks(path, target)) return e;
  struct stat info;
  if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) return Refused(FileStep::kOpen, path, info.st_mode);
    // A device or a FIFO takes the bytes as they come; there is nothing to replace.
    Descriptor fd;
    if (auto e = Open(target, O_WRONLY | O_NOCTTY, fd, nullptr)) return e;
    if (auto e = TryWriteDescriptor(fd.get(), path.string(), bytes)) return e;
    return fd.Close(path, nullptr);
  }
  return TryReplaceFile(target, bytes);
}

void EndRunWith(const FileError& error) {
  throw RunEnd{kFileErrorStatus, "quillmar: " + error.Message() + "\n"};
}

std::vector<std::uint8_t> ReadAt(const Dos& dos, std::string_view name, std::uint64_t offset,
                                 std::size_t size, std::size_t* got) {
  std::vector<std::uint8_t> bytes(size);
  if (auto e = TryReadAt(dos.PathOf(name), offset, bytes, got, dos.file_faults)) EndRunWith(*e);
  return bytes;
}

std::vector<std::uint8_t> ReadFile(const Dos& dos, std::string_view name, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  if (auto e = TryReadFile(dos.PathOf(name), limit, bytes, dos.file_faults)) EndRunWith(*e);
  return bytes;
}

FolderLock LockFolder(const Dos& dos, LockWait& wait) {
  FolderLock lock;
  LockWait& waiting = dos.lock_wait ? *dos.lock_wait : wait;
  if (auto e = TryLockFolder(dos.folder(), lock, dos.file_faults, &waiting)) EndRunWith(*e);
  return lock;
}

void RewritePrefix(const Dos& dos, const FolderLock& held, std::string_view name,
                   std::span<const std::uint8_t> bytes, bool create) {
  (void)held;  // the caller's proof that the folder is locked
  if (auto e = TryRewritePrefix(dos.PathOf(name), bytes, create, dos.file_faults)) EndRunWith(*e);
}

void ReplaceFile(const Dos& dos, const FolderLock& held, std::string_view name,
                 std::span<const std::uint8_t> bytes) {
  RemoveStaleTemporaries(held, name);
  if (auto e = TryReplaceFile(dos.PathOf(name), bytes, dos.file_faults)) EndRunWith(*e);
}

}  // namespace pc
