#include "support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {
namespace {

std::string LineOf(const std::string& text, int row) {
  std::stringstream lines(text);
  std::string line;
  for (int r = 1; r <= row && std::getline(lines, line); ++r) {
  }
  return line;
}

}  // namespace

CommandRun RunCommand(const std::vector<std::string>& argv) {
  char name[] = "/tmp/quillmar-run-XXXXXX";
  const int out = mkstemp(name);
  if (out < 0) return {};
  unlink(name);
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDERR_FILENO);
    dup2(null, STDIN_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CommandRun ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(out, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out, buffer, sizeof buffer)) > 0) {
    ran.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out);
  return ran;
}

bool HaveTmux() {
  return RunCommand({"tmux", "-V"}).status == 0;
}

TmuxSession::TmuxSession(const std::string& term, const std::string& environment, std::string name,
                         std::chrono::steady_clock::duration limit)
    : name_(std::move(name)), limit_(limit) {
  static int sessions = 0;  // one test program's sessions, each on a server of its own
  socket_ = "quillmar-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
  const std::string shell =
      "env -u TMUX TERM=" + term + " PS1='$ ' " + environment + " bash --norc --noprofile -i";
  started_ = Command({"new-session", "-d", "-x", "80", "-y", "25", "-s", name_, shell}).status == 0;
}

TmuxSession::~TmuxSession() {
  Command({"kill-server"});
}

CommandRun TmuxSession::Command(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
  return RunCommand(arguments);
}

void TmuxSession::Keys(const std::string& key) {
  Command({"send-keys", "-t", name_, key});
}

void TmuxSession::Line(const std::string& text) {
  Command({"send-keys", "-t", name_, "-l", text});
  Keys("Enter");
}

std::string TmuxSession::Screen() {
  return Command({"capture-pane", "-p", "-t", name_}).output;
}

std::string TmuxSession::Row(int row) {
  return LineOf(Screen(), row);
}

std::string TmuxSession::EscapedRow(int row) {
  return LineOf(Command({"capture-pane", "-e", "-p", "-t", name_}).output, row);
}

std::string TmuxSession::Format(const std::string& format) {
  std::string out = Command({"display-message", "-p", "-t", name_, format}).output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxSession::WaitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + limit_;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool TmuxSession::WaitForText(const std::string& text) {
  return WaitFor([&] { return Screen().find(text) != std::string::npos; });
}

bool TmuxSession::WaitForRow(int row, const std::string& text) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; });
}

pid_t TmuxSession::ChildNamed(std::string_view program) {
  const std::string shell = Format("#{pane_pid}");
  const std::string wanted = "(" + std::string(program) + ")";
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find(wanted) == std::string::npos) continue;
    std::stringstream rest(line.substr(line.rfind(')') + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == shell && state != "Z") {
      return static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    }
  }
  return -1;
}

}  // namespace testing_support
