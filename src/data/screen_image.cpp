// Screen image files: a 7-byte header (marker, segment, offset, length) and the screen bytes. Only
// the length is used; the rest of the header records where the picture was saved from.
#include "data/screen_image.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace data {
namespace {

constexpr std::size_t kHeaderBytes = 7;
constexpr int kFatalStatus = 1;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void Fatal(const std::filesystem::path& path, std::string_view error) {
  throw pc::RunEnd{kFatalStatus, "quillmar: " + path.string() + ": " + std::string(error) + "\n"};
}

// Reads up to `size` bytes; fewer means the file ended (or could not be read further).
std::size_t ReadSome(std::FILE* f, std::uint8_t* into, std::size_t size) {
  return std::fread(into, 1, size, f);
}

}  // namespace

void LoadScreenImage(console::Console& con, std::string_view name, pc::ScreenImage& image) {
  const std::filesystem::path path = con.machine().dos.PathOf(name);
  std::error_code ec;
  // A folder of that name opens on Linux but is no picture; it counts as missing.
  if (std::filesystem::is_directory(path, ec)) Fatal(path, "File not found");
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fatal(path, "File not found");

  std::uint8_t header[kHeaderBytes];
  if (ReadSome(file.get(), header, kHeaderBytes) != kHeaderBytes) {
    file.reset();
    Fatal(path, "Bad file mode");
  }
  const std::size_t length = static_cast<std::size_t>(header[5] | (header[6] << 8));
  const std::size_t wanted = std::min(length, image.size());
  if (ReadSome(file.get(), image.data(), wanted) != wanted) {
    file.reset();
    Fatal(path, "Bad file mode");
  }
}

void MonoConvert(std::span<std::uint8_t> image, int cells) {
  const std::size_t count =
      std::min(static_cast<std::size_t>(std::max(cells, 0)), image.size() / 2);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t& attribute = image[2 * i + 1];
    // Black and dark grey text stays as it is, background and all; everything else becomes light
    // grey or white on black, keeping intensity and blink.
    if ((attribute & 0x07) == 0) continue;
    attribute = static_cast<std::uint8_t>((attribute & 0x8F) | 0x07);
  }
}

}  // namespace data
