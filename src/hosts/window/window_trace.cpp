#include "hosts/window/window_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "hosts/common/deadline_wait.h"

namespace hosts {
namespace {

class FolderTrace final : public WindowObserver {
 public:
  explicit FolderTrace(std::string folder)
      : folder_(std::move(folder)),
        log_(open((folder_ + "/presents.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                  0644)) {}
  ~FolderTrace() override {
    if (log_ >= 0) close(log_);
  }
  FolderTrace(const FolderTrace&) = delete;
  FolderTrace& operator=(const FolderTrace&) = delete;

  void Presented(const pc::Machine& machine, BlinkPhase phase, std::size_t number) override {
    const pc::Nanos monotonic = MonotonicNow();
    struct stat quiet {};
    if (stat((folder_ + "/quiet").c_str(), &quiet) == 0) return;
    WriteScreen(machine, phase, number);
    // The line goes after the screen file, which a reader of the line may look at.
    if (log_ >= 0) {
      char line[96];
      const int n = std::snprintf(line, sizeof line, "present %zu %lld %d %d\n", number,
                                  static_cast<long long>(monotonic), int{phase.text_shown},
                                  int{phase.cursor_shown});
      if (n > 0) (void)!write(log_, line, static_cast<std::size_t>(n));
    }
  }

  void WriteScreen(const pc::Machine& machine, BlinkPhase phase, std::size_t number) {
    std::string bytes(machine.video.page0.begin(), machine.video.page0.end());
    const pc::Cursor& c = machine.video.cursor;
    for (int v : {c.row, c.column, int{c.start_line}, int{c.end_line}, int{c.visible},
                  int{phase.text_shown}, int{phase.cursor_shown}}) {
      bytes.push_back(static_cast<char>(v));
    }
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((number >> shift) & 0xFF));
    }
    WriteWhole("screen", bytes);
  }

  void WaitingForKey(const pc::Machine& machine, bool waiting) override {
    if (!waiting) {
      std::remove((folder_ + "/waiting-for-key").c_str());
      return;
    }
    const std::string_view prompt = pc::PromptName(machine.prompt);
    WriteWhole("waiting-for-key",
               std::string(prompt) + " " + std::to_string(machine.waits()) + "\n");
  }

 private:
  // A file of the folder written under a temporary name and renamed, so that a reader finds it
  // whole or not at all.
  void WriteWhole(const std::string& name, const std::string& bytes) {
    const std::string temporary = folder_ + "/" + name + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (close(fd) == 0 && whole) std::rename(temporary.c_str(), (folder_ + "/" + name).c_str());
  }

  std::string folder_;
  int log_;
};

}  // namespace

std::unique_ptr<WindowObserver> OpenWindowTrace(std::string folder) {
  return std::make_unique<FolderTrace>(std::move(folder));
}

}  // namespace hosts
