// What the fuzz targets share: a reader that takes an input apart into numbers and byte runs (and
// reads zeros once it is used up, so that every input means something), and a scratch folder for
// the code that only works on real files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz_check.h"

// Leaves a helper of a fuzz target out of the fuzzer's coverage: checks and bookkeeping that walk
// whole buffers, whose comparisons hold for every input and would only slow the fuzzer down.
#if defined(__clang__)
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define FUZZ_UNTRACED
#endif

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes, size) {}

  bool empty() const { return at_ >= bytes_.size(); }
  std::size_t left() const { return bytes_.size() - at_; }
  std::uint8_t Byte() { return empty() ? 0 : bytes_[at_++]; }
  std::uint8_t Peek() const { return empty() ? 0 : bytes_[at_]; }
  std::uint16_t Word() {
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // Up to `n` bytes, fewer at the end of the input.
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, left());
    const std::string_view out(reinterpret_cast<const char*>(bytes_.data()) + at_, n);
    at_ += n;
    return out;
  }
  // A run with its length in front (two bytes, little-endian).
  std::string_view Block() { return Bytes(Word()); }
  std::string_view Rest() { return Bytes(left()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A folder of the process's own for files, in memory where the system offers a file system there
// (the code under test syncs what it writes), removed when the process ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) {
      base = std::filesystem::temp_directory_path();
    }
    std::string pattern = (base / "quillmar-fuzz-XXXXXX").string();
    FUZZ_REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

  // Plain system calls: these run for every input, and a stream would cost more than the code
  // they set up.
  void Write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path file = *this / name;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_REQUIRE(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      FUZZ_REQUIRE(n > 0);
      done += static_cast<std::size_t>(n);
    }
    FUZZ_REQUIRE(::close(fd) == 0);
  }
  void Remove(std::string_view name) const { ::unlink((*this / name).c_str()); }
  std::string Read(std::string_view name) const {
    std::string out;
    const int fd = ::open((*this / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char chunk[8192];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) break;
      out.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
  }
  bool Exists(std::string_view name) const { return ::access((*this / name).c_str(), F_OK) == 0; }

 private:
  std::filesystem::path path_;
};

// Whether an input gets the checks that cost too much to make on every input: while fuzzing, one
// input in `one_in`, chosen by a hash of its bytes so that an input that fails takes the same path
// when run again; in a replay of the corpus, every input.
FUZZ_UNTRACED inline bool Thorough(std::string_view input, std::uint32_t one_in) {
#ifdef QUILLMAR_FUZZING
  std::uint32_t hash = 2166136261u;
  for (const char c : input) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  return hash % one_in == 0;
#else
  (void)input;
  (void)one_in;
  return true;
#endif
}

// The one scratch folder of the process: fuzz targets have no state object to keep it in.
inline const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

}  // namespace fuzz
