#include "pc/dos.h"

#include <cstdlib>

namespace pc {

std::filesystem::path Dos::GameFolderFromEnvironment() {
  const char* dir = std::getenv("QUILLMAR_DIR");
  if (dir && *dir) return dir;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace pc
