#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "pc/dos.h"

namespace pc {
namespace {

int Fault(FileFaults* faults, FileStep step, const std::filesystem::path& path) {
  return faults ? faults->Inject(step, path) : 0;
}

FileError Failed(FileStep step, const std::filesystem::path& path, int error) {
  return {step, path, error};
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
                              FileFaults* faults) {
  if (const int injected = Fault(faults, FileStep::kOpen, path)) {
    return Failed(FileStep::kOpen, path, injected);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed(FileStep::kOpen, path, errno);
  out.Adopt(fd);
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

// Writes, syncs and closes the temporary file; the caller removes it if this fails.
std::optional<FileError> WriteTemporary(const std::filesystem::path& temporary,
                                        std::span<const std::uint8_t> bytes, FileFaults* faults) {
  Descriptor fd;
  if (auto e = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd, faults)) return e;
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
  }
  return "?";
}

int FaultPlan::Inject(FileStep step, const std::filesystem::path& path) {
  steps_.emplace_back(step, path);
  if (!step_ || step != *step_ || fired_) return 0;
  if (++seen_ < occurrence_) return 0;
  fired_ = true;
  return error_;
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
  }
  return verb + path.string() + ": " + std::strerror(error);
}

std::optional<FileError> TryReadAt(const std::filesystem::path& path, std::uint64_t offset,
                                   std::span<std::uint8_t> out, std::size_t* got,
                                   FileFaults* faults) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (got) *got = 0;
  Descriptor fd;
  if (auto e = Open(path, O_RDONLY, fd, faults)) return e;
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
  if (auto e = Open(path, O_RDONLY, fd, faults)) return e;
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
  if (auto e = Open(path, O_RDWR, fd, faults)) {
    if (!create || e->error != ENOENT) return e;
    if (auto again = Open(path, O_RDWR | O_CREAT | O_EXCL, fd, faults)) return again;
    created = true;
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

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  return temporary;
}

std::optional<FileError> TryReplaceFile(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes, FileFaults* faults) {
  // rename() would replace a read-only file without asking; an in-place write would be refused,
  // and so is this one.
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && ::access(path.c_str(), W_OK) != 0) {
    return Failed(FileStep::kOpen, path, errno);
  }
  const std::filesystem::path temporary = TemporaryPathFor(path);
  // What an interrupted run left behind goes first; O_EXCL below then never follows a link
  // planted under that name.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return Failed(FileStep::kOpen, temporary, errno);
  }
  if (auto e = WriteTemporary(temporary, bytes, faults)) {
    if (e->error != EEXIST) ::unlink(temporary.c_str());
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

void RewritePrefix(const Dos& dos, std::string_view name, std::span<const std::uint8_t> bytes,
                   bool create) {
  if (auto e = TryRewritePrefix(dos.PathOf(name), bytes, create, dos.file_faults)) EndRunWith(*e);
}

void ReplaceFile(const Dos& dos, std::string_view name, std::span<const std::uint8_t> bytes) {
  if (auto e = TryReplaceFile(dos.PathOf(name), bytes, dos.file_faults)) EndRunWith(*e);
}

}  // namespace pc
