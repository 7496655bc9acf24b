#include "hosts/browser/game_folder.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <vector>

#include "pc/files.h"

namespace hosts {
namespace {

// Larger than any file the game is supplied with.
constexpr std::size_t kReadLimit = 1 << 24;

constexpr std::array<std::string_view, 4> kSupplied = {"QUILLMAR.SCR", "QUILLMAR.OPN",
                                                       "QUILLMAR.ANS", "quillmar.6"};

std::optional<std::string> PutWhenMissing(const std::filesystem::path& folder,
                                          std::string_view name,
                                          const std::vector<std::uint8_t>& bytes) {
  std::error_code ec;
  if (std::filesystem::exists(folder / name, ec)) return std::nullopt;
  if (auto e = pc::TryWriteFolderFile(folder, name, bytes)) return e->Message();
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PrepareGameFolder(const std::filesystem::path& supplied,
                                             const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "Cannot make the game folder " + folder.string() + ": " + ec.message();
  for (std::string_view name : kSupplied) {
    const std::filesystem::path source = supplied / name;
    if (!std::filesystem::is_regular_file(source, ec)) continue;
    std::vector<std::uint8_t> wanted;
    if (auto e = pc::TryReadFile(source, kReadLimit, wanted)) return e->Message();
    // Only a file that changed is written: every write goes to the browser's storage.
    std::vector<std::uint8_t> present;
    if (std::filesystem::is_regular_file(folder / name, ec) &&
        !pc::TryReadFile(folder / name, kReadLimit, present) && present == wanted) {
      continue;
    }
    if (auto e = pc::TryWriteFolderFile(folder, name, wanted)) return e->Message();
  }
  if (auto e = PutWhenMissing(folder, "QUILLMAR.CFG", {0, 0})) return e;
  if (auto e = PutWhenMissing(folder, "QUILLMAR.QUE", {})) return e;
  return std::nullopt;
}

}  // namespace hosts
