// A test's plan for the file layer's seam: fail the n-th occurrence (counted from 1) of one step,
// and log every step seen, with the unique temporary names of a replace shown as `<name>.tmp`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/files.h"
#include "support/temp_folder.h"

namespace testing_support {

class FaultPlan : public pc::FileFaults {
 public:
  FaultPlan() = default;
  FaultPlan(pc::FileStep step, int error, int occurrence = 1)
      : step_(step), error_(error), occurrence_(occurrence) {}

  int Inject(pc::FileStep step, const std::filesystem::path& path) override {
    steps_.emplace_back(step, path);
    if (!step_ || step != *step_ || fired_) return 0;
    if (++seen_ < occurrence_) return 0;
    fired_ = true;
    return error_;
  }
  const std::vector<std::pair<pc::FileStep, std::filesystem::path>>& steps() const {
    return steps_;
  }
  bool fired() const { return fired_; }

 private:
  std::optional<pc::FileStep> step_;
  int error_ = 0;
  int occurrence_ = 1;
  int seen_ = 0;
  bool fired_ = false;
  std::vector<std::pair<pc::FileStep, std::filesystem::path>> steps_;
};

// The name a step was made on as tests compare it: "QUILLMAR.WIN.tmp" for any of the temporary
// files of QUILLMAR.WIN.
inline std::string StepFileName(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  const std::size_t mark = name.rfind(".tmp");
  if (mark != std::string::npos && pc::IsTemporaryFor(name, name.substr(0, mark))) {
    name.resize(mark + 4);
  }
  return name;
}

// "write QUILLMAR.WIN.tmp": one step as tests list them.
inline std::string StepText(pc::FileStep step, const std::filesystem::path& path) {
  return std::string(pc::StepName(step)) + " " + StepFileName(path);
}

// The temporary files of `name` left in `folder`.
inline std::vector<std::string> TemporariesLeft(const std::filesystem::path& folder,
                                                const std::string& name) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string entry_name = entry.path().filename().string();
    if (pc::IsTemporaryFor(entry_name, name)) left.push_back(entry_name);
  }
  return left;
}
inline std::vector<std::string> TemporariesLeft(const TempFolder& folder, const std::string& name) {
  return TemporariesLeft(folder.path(), name);
}

}  // namespace testing_support
