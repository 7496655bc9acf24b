// Screen image files: a 7-byte header (marker, segment, offset, length) and the screen bytes. Only
// the length is used; the rest of the header records where the picture was saved from.
#include "data/screen_image.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "pc/exit_status.h"
#include "pc/files.h"

namespace data {
namespace {

constexpr std::size_t kHeaderBytes = 7;

[[noreturn]] void Fatal(const std::filesystem::path& path, std::string_view error) {
  throw pc::RunEnd{pc::kFileErrorStatus, "quillmar: " + pc::PrintableName(path.string(), 400) +
                                             ": " + std::string(error) + "\n"};
}

}  // namespace

void LoadScreenImage(console::Console& con, std::string_view name, pc::ScreenImage& image) {
  const pc::Dos& dos = con.machine().dos;
  const std::filesystem::path path = dos.PathOf(name);
  // The header and the most image bytes a file can give: what lies further is never read.
  std::array<std::uint8_t, kHeaderBytes + sizeof(pc::ScreenImage)> bytes{};
  std::size_t got = 0;
  if (auto e = pc::TryReadAt(path, 0, bytes, &got, dos.file_faults)) {
    // The words of the report, and what the system said when it is more than that. A FIFO, a
    // device or a folder of that name is refused unopened, and is no picture either.
    const std::string why = !e->reason.empty() ? e->reason : std::strerror(e->error);
    if (e->step != pc::FileStep::kOpen) Fatal(path, "Bad file mode (" + why + ")");
    Fatal(path,
          e->error == ENOENT ? std::string("File not found") : "File not found (" + why + ")");
  }
  if (got < kHeaderBytes) Fatal(path, "Bad file mode");
  const std::size_t length = static_cast<std::size_t>(bytes[5] | (bytes[6] << 8));
  const std::size_t wanted = std::min(length, image.size());
  if (got < kHeaderBytes + wanted) Fatal(path, "Bad file mode");
  // Past a short announced length the buffer keeps what it held.
  std::memcpy(image.data(), bytes.data() + kHeaderBytes, wanted);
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
