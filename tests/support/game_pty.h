// The real quillmar program on a pseudo-terminal of 80 x 25, for end-to-end tests: every byte it
// writes is kept and fed to a model of the terminal (vt::Screen), keys are typed into the
// terminal, and the test waits for screens, never for a fixed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vt_screen.h"

namespace game_pty {

// Generous: the machine may be busy with other tests.
inline constexpr std::chrono::seconds kLimit{30};

// The game program of this build (beside the test programs' folder), or QUILLMAR_BINARY_DIR's.
std::filesystem::path QuillmarPath();

// Whether process `pid` sleeps waiting for input alone: blocked in ppoll without a timeout, which
// the terminal host does only in a wait for a key with no deadline. A key typed before that could
// still be swept away by a prompt that empties the keyboard buffer as it starts.
bool SleepsUntilAKey(pid_t pid);
// Waits for that, up to `limit`.
bool WaitUntilSleepingForAKey(pid_t pid, std::chrono::seconds limit = kLimit);

class GameOnPty {
 public:
  struct Options {
    std::filesystem::path folder;    // QUILLMAR_DIR
    std::vector<std::string> words;  // the command line
    std::string term = "xterm-256color";
    std::string locale = "C.UTF-8";
    std::filesystem::path program = QuillmarPath();
    // The terminal answers the question of the kitty keyboard protocol as one that speaks it.
    bool kitty_keyboard = false;
    // More of the program's environment, as NAME=value ("QUILLMAR_HOST=lines").
    std::vector<std::string> environment = {};
  };
  explicit GameOnPty(const Options& options);
  ~GameOnPty();  // a program still running is killed
  GameOnPty(const GameOnPty&) = delete;
  GameOnPty& operator=(const GameOnPty&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits until the terminal shows what `done` looks for (checked after every piece of output, so
  // no screen is missed however briefly it shows); false after `limit` or once the program has
  // ended without it.
  bool WaitFor(const std::function<bool(const vt::Screen&)>& done,
               std::chrono::seconds limit = kLimit);
  bool WaitForText(int row, const std::string& utf8, std::chrono::seconds limit = kLimit);
  // Waits until everything written so far satisfies `done`, for programs that write lines.
  bool WaitForOutput(const std::function<bool(std::string_view)>& done,
                     std::chrono::seconds limit = kLimit);
  // Waits for the program to sleep until a key, then types `bytes` into the terminal.
  bool TypeWhenWaiting(const std::string& bytes);
  void Type(const std::string& bytes);

  // The exit status (128 + signal for a signal), once the program has ended and all it wrote has
  // been read; nullopt after `limit`.
  std::optional<int> WaitForExit(std::chrono::seconds limit = kLimit);

  std::string Output();      // every byte written so far
  std::string ScreenText();  // the modelled screen, for failure messages
  vt::Screen Snapshot();

 private:
  void Read();

  int master_ = -1;
  pid_t pid_ = -1;
  bool kitty_keyboard_ = false;
  std::optional<int> status_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;  // the terminal's other side is closed: nothing more will come
  std::string output_;
  vt::Screen screen_;
  const std::function<bool(const vt::Screen&)>* waiting_for_ = nullptr;
  bool seen_ = false;
};

}  // namespace game_pty
