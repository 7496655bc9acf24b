#include "pc/dos.h"

#include <array>
#include <cstdlib>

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

}  // namespace

std::filesystem::path Dos::GameFolderFromEnvironment() {
  const char* dir = std::getenv("QUILLMAR_DIR");
  if (dir && *dir) return dir;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) cwd = ".";
  if (HoldsGameFiles(cwd)) return cwd;
  const std::filesystem::path own = PlayerFolder();
  if (!own.empty() && std::filesystem::is_directory(own, ec)) return own;
  // Nowhere holds the game: the current directory it is, so that the installation error screen
  // shows and says where the game looked.
  return cwd;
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

std::filesystem::path Dos::PathOf(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return std::filesystem::path(name);
  std::string joined = folder_.native();
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return std::filesystem::path(std::move(joined));
}

}  // namespace pc
