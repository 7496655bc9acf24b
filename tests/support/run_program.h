// Runs a program of the build as its users would: in a folder, its standard output and error
// caught in files (or the output sent where a test says), its exit status and the most memory it
// held reported.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int status = -1;  // the exit status; 128 + the signal for a program killed by one
  std::string out;  // the standard output, unless it was sent elsewhere
  std::string err;
  long max_rss_kb = 0;  // the most memory the program held at once
};

// `args[0]` is the program. With `stdout_path`, the standard output goes there instead (a device
// such as /dev/full included).
ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const std::string& stdout_path = {});

}  // namespace testing_support
