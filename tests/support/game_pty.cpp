#include "game_pty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace game_pty {
namespace fs = std::filesystem;

fs::path QuillmarPath() {
  if (const char* dir = std::getenv("QUILLMAR_BINARY_DIR")) {
    return fs::path(dir) / "apps/quillmar";
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps/quillmar";
}

bool SleepsUntilAKey(pid_t pid) {
  // The system call the program is blocked in, with its arguments: a ppoll without a timeout
  // (its third argument a null pointer) sleeps until a key or a signal.
  std::ifstream syscall_file(fs::path("/proc") / std::to_string(pid) / "syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(syscall_file >> number >> fds >> count >> timeout) || number != SYS_ppoll) return false;
  return timeout == "0x0";
}

bool WaitUntilSleepingForAKey(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!SleepsUntilAKey(pid)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

GameOnPty::GameOnPty(const Options& options)
    : kitty_keyboard_(options.kitty_keyboard),
      screen_(options.locale.find("UTF-8") != std::string::npos) {
  // Everything the child needs is made before fork: after it only exec and its like are safe.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0 ||
        name.rfind("QUILLMAR_", 0) == 0 || name == "NO_COLOR" || name == "ESCDELAY" ||
        name == "COLUMNS" || name == "LINES" || name == "TMUX") {
      continue;
    }
    environment.push_back(entry);
  }
  environment.push_back("TERM=" + options.term);
  environment.push_back("LC_ALL=" + options.locale);
  environment.push_back("QUILLMAR_DIR=" + options.folder.string());
  environment.push_back("QUILLMAR_AUDIO=off");
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = {options.program.string()};
  words.insert(words.end(), options.words.begin(), options.words.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  winsize size{25, 80, 0, 0};
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The terminal's side reads all the time, as a terminal does: a pty holds only a few kilobytes.
  reader_ = std::thread([this] { Read(); });
}

GameOnPty::~GameOnPty() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (reader_.joinable()) reader_.join();
  if (master_ >= 0) close(master_);
}

void GameOnPty::Read() {
  char buffer[4096];
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, 100);
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    if (n <= 0) {  // EIO: the program and everything it started have closed the terminal
      screen_.End();
      ended_ = true;
      changed_.notify_all();
      return;
    }
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    // The terminal answers what it is asked, as a VT220-like terminal does.
    if (piece.find("\x1b[c") != std::string_view::npos) {
      const std::string_view answer = kitty_keyboard_ ? "\x1b[?0u\x1b[?62;22c" : "\x1b[?62;22c";
      (void)!write(master_, answer.data(), answer.size());
    }
    output_.append(piece);
    screen_.Feed(piece);
    if (waiting_for_ != nullptr && !seen_ && (*waiting_for_)(screen_)) seen_ = true;
    changed_.notify_all();
  }
}

bool GameOnPty::WaitFor(const std::function<bool(const vt::Screen&)>& done,
                        std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  seen_ = done(screen_);
  waiting_for_ = &done;
  changed_.wait_for(lock, limit, [&] { return seen_ || ended_; });
  waiting_for_ = nullptr;
  return seen_;
}

bool GameOnPty::WaitForText(int row, const std::string& utf8, std::chrono::seconds limit) {
  return WaitFor([&](const vt::Screen& s) { return s.Row(row).find(utf8) != std::string::npos; },
                 limit);
}

bool GameOnPty::WaitForOutput(const std::function<bool(std::string_view)>& done,
                              std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return done(output_) || ended_; }) && done(output_);
}

void GameOnPty::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
  }
}

bool GameOnPty::TypeWhenWaiting(const std::string& bytes) {
  if (!WaitUntilSleepingForAKey(pid_)) return false;
  Type(bytes);
  return true;
}

std::optional<int> GameOnPty::WaitForExit(std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_until(lock, until, [&] { return ended_; })) return std::nullopt;
  return status_;
}

std::string GameOnPty::Output() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

std::string GameOnPty::ScreenText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_.Text();
}

vt::Screen GameOnPty::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return screen_;
}

}  // namespace game_pty
