// The file layer every data file goes through: reads that fill what the file lacks with zero bytes,
// in-place rewrites of a file's first bytes, and crash-safe replacement of a whole file. Every step
// is checked, close included, and every step passes a seam where tests make it fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

class Dos;

// The exit status of a run ended by a file error.
inline constexpr int kFileErrorStatus = 1;

enum class FileStep { kOpen, kRead, kWrite, kSync, kClose, kRename };
std::string_view StepName(FileStep step);

// The seam. Before each step the layer asks Inject; a non-zero errno value makes that step fail
// with that error instead of running (a failed close still releases the descriptor).
class FileFaults {
 public:
  virtual ~FileFaults() = default;
  virtual int Inject(FileStep step, const std::filesystem::path& path) = 0;
};

// A test's plan: fail the n-th occurrence (counted from 1) of one step, and log every step seen.
class FaultPlan : public FileFaults {
 public:
  FaultPlan() = default;
  FaultPlan(FileStep step, int error, int occurrence = 1)
      : step_(step), error_(error), occurrence_(occurrence) {}
  int Inject(FileStep step, const std::filesystem::path& path) override;
  const std::vector<std::pair<FileStep, std::filesystem::path>>& steps() const { return steps_; }
  bool fired() const { return fired_; }

 private:
  std::optional<FileStep> step_;
  int error_ = 0;
  int occurrence_ = 1;
  int seen_ = 0;
  bool fired_ = false;
  std::vector<std::pair<FileStep, std::filesystem::path>> steps_;
};

struct FileError {
  FileStep step = FileStep::kOpen;
  std::filesystem::path path;
  int error = 0;  // errno
  // "Cannot write /games/QUILLMAR.WIN: No space left on device"
  std::string Message() const;
};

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
// file gets its old bytes back, and a file created for the write goes again.
std::optional<FileError> TryRewritePrefix(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> bytes, bool create,
                                          FileFaults* faults = nullptr);
// Replaces the file by one holding exactly `bytes`: a complete temporary file beside it, synced,
// renamed over it, the folder synced. On failure the old file is left whole and the temporary
// file removed. A file that exists but may not be written counts as a failure, as it would for
// an in-place write.
std::optional<FileError> TryReplaceFile(const std::filesystem::path& path,
                                        std::span<const std::uint8_t> bytes,
                                        FileFaults* faults = nullptr);
// The temporary file ReplaceFile uses for `path` (a stale one is removed by the next replace).
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

// ---- The game's forms: files of the game folder by name; an error ends the run ----

[[noreturn]] void EndRunWith(const FileError& error);
std::vector<std::uint8_t> ReadAt(const Dos& dos, std::string_view name, std::uint64_t offset,
                                 std::size_t size, std::size_t* got = nullptr);
std::vector<std::uint8_t> ReadFile(const Dos& dos, std::string_view name, std::size_t limit);
void RewritePrefix(const Dos& dos, std::string_view name, std::span<const std::uint8_t> bytes,
                   bool create);
void ReplaceFile(const Dos& dos, std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace pc
