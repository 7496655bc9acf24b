#include "hosts/terminal/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace hosts::terminal_signals {
namespace {

constexpr int kFlagSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr std::size_t kFlagCount = std::size(kFlagSignals);
constexpr std::size_t kCrashCount = std::size(kCrashSignals);

// A signal handler can reach nothing but static storage, so this is the one piece of process-wide
// state of the terminal host; only the functions of this file touch it.
struct State {
  bool installed = false;
  sigset_t blocked;  // the flag signals
  sigset_t original_mask;
  struct sigaction original[kFlagCount];
  volatile sig_atomic_t quit = 0;
  volatile sig_atomic_t suspend = 0;
  volatile sig_atomic_t resume = 0;
  volatile sig_atomic_t resize = 0;
  // Around a child program.
  struct sigaction before_child[3];  // SIGINT, SIGQUIT, SIGTSTP
  // The crash handler.
  volatile sig_atomic_t crash_armed = 0;
  bool crash_installed = false;
  struct sigaction crash_original[kCrashCount];
  int terminal_fd = -1;
  char sequences[512];
  std::size_t sequences_length = 0;
  bool have_termios = false;
  termios saved;
  int saved_stderr = -1;
  stack_t old_stack;
  alignas(16) char stack[64 * 1024];
};
State state;

int IndexOf(const int* signals, std::size_t count, int sig) {
  for (std::size_t i = 0; i < count; ++i) {
    if (signals[i] == sig) return static_cast<int>(i);
  }
  return -1;
}

void OnFlagSignal(int sig) {
  switch (sig) {
    case SIGTSTP:
      state.suspend = 1;
      break;
    case SIGCONT:
      state.resume = 1;
      break;
    case SIGWINCH:
      state.resize = 1;
      break;
    default:
      if (state.quit == 0) state.quit = sig;
      break;
  }
}

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void OnCrash(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (state.crash_armed) {
    state.crash_armed = 0;
    WriteAll(state.terminal_fd, state.sequences, state.sequences_length);
    if (state.have_termios) tcsetattr(state.terminal_fd, TCSANOW, &state.saved);
    if (state.saved_stderr >= 0) dup2(state.saved_stderr, STDERR_FILENO);
  }
  const int i = IndexOf(kCrashSignals, kCrashCount, sig);
  struct sigaction previous = state.crash_original[i < 0 ? 0 : i];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) {
    previous.sa_handler = SIG_DFL;
  }
  sigaction(sig, &previous, nullptr);
  // A fault comes back by itself when the faulting instruction runs again, now meeting the previous
  // handler (a sanitizer's, or the default that dumps core). Anything sent or raised is sent again.
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  if (!fault || info == nullptr || info->si_code <= 0) raise(sig);
  errno = saved_errno;
}

bool WasIgnored(const struct sigaction& a) {
  return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN;
}

}  // namespace

bool Install() {
  if (state.installed) return false;
  state.quit = 0;
  state.suspend = 0;
  state.resume = 0;
  state.resize = 0;
  sigemptyset(&state.blocked);
  for (int sig : kFlagSignals) sigaddset(&state.blocked, sig);
  pthread_sigmask(SIG_BLOCK, &state.blocked, &state.original_mask);
  struct sigaction action {};
  action.sa_handler = OnFlagSignal;
  action.sa_mask = state.blocked;
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    sigaction(kFlagSignals[i], nullptr, &state.original[i]);
    // A signal the process was started ignoring (nohup, a background job) stays ignored.
    if (WasIgnored(state.original[i])) continue;
    sigaction(kFlagSignals[i], &action, nullptr);
  }
  state.installed = true;
  return true;
}

void Uninstall() {
  if (!state.installed) return;
  DisarmCrashReset();
  sigset_t pending;
  sigpending(&pending);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  for (std::size_t i = 0; i < kFlagCount; ++i) {
    if (sigismember(&pending, kFlagSignals[i]) && kFlagSignals[i] != SIGCONT) {
      sigaction(kFlagSignals[i], &ignore, nullptr);  // drops the pending one
    }
    sigaction(kFlagSignals[i], &state.original[i], nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &state.original_mask, nullptr);
  state.installed = false;
}

bool Installed() {
  return state.installed;
}

const sigset_t& SleepMask() {
  return state.original_mask;
}

int TakeQuit() {
  const int sig = state.quit;
  state.quit = 0;
  return sig;
}

bool TakeSuspend() {
  const bool set = state.suspend != 0;
  state.suspend = 0;
  return set;
}

bool TakeContinue() {
  const bool set = state.resume != 0;
  state.resume = 0;
  return set;
}

bool TakeResize() {
  const bool set = state.resize != 0;
  state.resize = 0;
  return set;
}

void StopSelf() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &default_action, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  raise(SIGTSTP);                                // stays pending while blocked ...
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // ... and stops the process here
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  state.resume = 1;
}

void BeginChild() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigaction(SIGINT, &ignore, &state.before_child[0]);
  sigaction(SIGQUIT, &ignore, &state.before_child[1]);
  sigaction(SIGTSTP, &default_action, &state.before_child[2]);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

void EndChild() {
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(SIGINT, &state.before_child[0], nullptr);
  sigaction(SIGQUIT, &state.before_child[1], nullptr);
  sigaction(SIGTSTP, &state.before_child[2], nullptr);
}

void ResetForChild() {
  for (std::size_t i = 0; i < kFlagCount; ++i)
    sigaction(kFlagSignals[i], &state.original[i], nullptr);
  if (state.crash_installed) {
    for (std::size_t i = 0; i < kCrashCount; ++i) {
      sigaction(kCrashSignals[i], &state.crash_original[i], nullptr);
    }
  }
  // SIGINT and SIGQUIT were set aside by BeginChild; the program gets them as the host found them.
  sigaction(SIGINT, &state.original[0], nullptr);
  if (!state.crash_installed) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGQUIT, &default_action, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &state.original_mask, nullptr);
}

void ArmCrashReset(const CrashReset& reset) {
  state.crash_armed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.terminal_fd = reset.terminal_fd;
  state.sequences_length = std::min(reset.sequences.size(), sizeof state.sequences);
  std::memcpy(state.sequences, reset.sequences.data(), state.sequences_length);
  state.have_termios = reset.have_termios;
  state.saved = reset.saved;
  state.saved_stderr = reset.saved_stderr;
  if (!state.crash_installed) {
    stack_t stack{};
    stack.ss_sp = state.stack;
    stack.ss_size = sizeof state.stack;
    sigaltstack(&stack, &state.old_stack);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < kCrashCount; ++i) {
      sigaction(kCrashSignals[i], nullptr, &state.crash_original[i]);
      if (kCrashSignals[i] == SIGQUIT && WasIgnored(state.crash_original[i])) continue;
      sigaction(kCrashSignals[i], &action, nullptr);
    }
    state.crash_installed = true;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.crash_armed = 1;
}

void DisarmCrashReset() {
  state.crash_armed = 0;
  if (!state.crash_installed) return;
  for (std::size_t i = 0; i < kCrashCount; ++i) {
    sigaction(kCrashSignals[i], &state.crash_original[i], nullptr);
  }
  sigaltstack(&state.old_stack, nullptr);
  state.crash_installed = false;
}

int RunChild(const std::vector<std::string>& argv, int saved_stderr) {
  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  if (argv.empty()) return -1;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  BeginChild();
  const pid_t pid = fork();
  if (pid == 0) {
    ResetForChild();
    if (saved_stderr >= 0) dup2(saved_stderr, STDERR_FILENO);  // its messages are its own
    execvp(args[0], args.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int status = -1;
  if (pid > 0) {
    // The pipe closes at exec; an errno on it means the program never started.
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof error)) {
      status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
  }
  close(report[0]);
  EndChild();
  return status;
}

}  // namespace hosts::terminal_signals
