#include "tool_io.h"

#include <unistd.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pc/exit_status.h"
#include "pc/files.h"

namespace tool_io {
namespace {

// A message is a line or two; a name in it is cut well before that.
constexpr std::size_t kMessageLimit = 300;
constexpr std::size_t kNameLimit = 120;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string Shown(std::string_view name) {
  return pc::PrintableName(name, kNameLimit);
}

std::string ShownMessage(std::string_view message) {
  return pc::PrintableName(message, kMessageLimit);
}

void Tool::Say(std::string_view message) const {
  const std::string line = program_ + ": " + ShownMessage(message) + "\n";
  // Nothing is left to tell a user whose standard error has gone.
  (void)pc::TryWriteDescriptor(STDERR_FILENO, "the standard error", Bytes(line));
}

int Tool::Usage(std::string_view problem) const {
  Say(problem);
  Say("try '" + program_ + " --help'");
  return pc::kExitUsage;
}

std::optional<std::string> Tool::Read(const std::string& path, std::size_t limit,
                                      std::string_view what) const {
  std::vector<std::uint8_t> bytes;
  if (auto e = pc::TryReadFile(path, limit + 1, bytes)) {
    Say(e->Message());
    return std::nullopt;
  }
  if (bytes.size() > limit) {
    const bool megabytes = limit % (1u << 20) == 0;
    Say(Shown(path) + ": larger than " + std::string(what) + " can be (" +
        std::to_string(megabytes ? limit >> 20 : limit) + (megabytes ? " MB)" : " bytes)"));
    return std::nullopt;
  }
  return std::string(bytes.begin(), bytes.end());
}

bool Tool::Write(const std::string& path, std::string_view bytes) const {
  const auto e = path.empty()
                     ? pc::TryWriteDescriptor(STDOUT_FILENO, "the standard output", Bytes(bytes))
                     : pc::TryWriteOutput(path, Bytes(bytes));
  if (e) Say(e->Message());
  return !e;
}

}  // namespace tool_io
