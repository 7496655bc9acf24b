// A shell in a detached tmux session of 80 x 25 on a server of its own, for the end-to-end tests
// of the real programs: keys sent with send-keys, the screen read back with capture-pane, and
// every wait a wait for the screen a step expects, with a generous limit, never a fixed sleep.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct CommandRun {
  int status = -1;
  std::string output;  // what it wrote on its standard output
};

// Runs a program (no shell) and collects its standard output through a file: a tmux client that
// starts the server leaves the server holding its standard output, so a pipe would never end.
CommandRun RunCommand(const std::vector<std::string>& argv);
bool HaveTmux();

class TmuxSession {
 public:
  // A shell started with TERM=`term` and `environment` (NAME=value words) in the window `name`.
  TmuxSession(const std::string& term, const std::string& environment, std::string name = "main",
              std::chrono::steady_clock::duration limit = std::chrono::seconds(20));
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  CommandRun Command(std::vector<std::string> arguments);
  void Keys(const std::string& key);
  // Types `text` as it is, then Enter.
  void Line(const std::string& text);
  std::string Screen();
  // Row `row` (1-based) as text, or with tmux's escape sequences for its colours and character
  // set.
  std::string Row(int row);
  std::string EscapedRow(int row);
  // A tmux format of the pane, such as "#{cursor_flag}".
  std::string Format(const std::string& format);

  // Looks again every 20 ms until `done` or the limit.
  bool WaitFor(const std::function<bool()>& done);
  bool WaitForText(const std::string& text);
  bool WaitForRow(int row, const std::string& text);

  // The running program `program` started by the pane's shell, or -1.
  pid_t ChildNamed(std::string_view program);

 private:
  std::string socket_;
  std::string name_;
  std::chrono::steady_clock::duration limit_;
  bool started_ = false;
};

}  // namespace testing_support
