// What the game's tools share in talking to their user and their files: every message on stderr
// after the program's name, with control bytes shown as \xHH and cut to a readable length; inputs
// read no further than a limit; outputs written whole, every failure reported.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tool_io {

// A file name or a quoted word as a message may show it.
std::string Shown(std::string_view name);
// A whole message line as it may be shown.
std::string ShownMessage(std::string_view message);

class Tool {
 public:
  explicit Tool(std::string_view program) : program_(program) {}

  // One line on stderr: "program: message".
  void Say(std::string_view message) const;
  // The problem, then where help is; gives the usage-error status.
  int Usage(std::string_view problem) const;
  // The file's bytes; a longer file than `limit` is refused as larger than `what` can be.
  std::optional<std::string> Read(const std::string& path, std::size_t limit,
                                  std::string_view what) const;
  // Into `path` (crash-safely for a file, directly for a device or FIFO), or onto the standard
  // output when `path` is empty.
  bool Write(const std::string& path, std::string_view bytes) const;

 private:
  std::string program_;
};

}  // namespace tool_io
