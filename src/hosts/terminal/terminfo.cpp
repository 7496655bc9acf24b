#include "hosts/terminal/terminfo.h"

#include <errno.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminal_host.h"

namespace hosts {

std::optional<std::string> QuickTerminalProblem(int input_fd, int output_fd,
                                                const std::string& term) {
  if (!isatty(input_fd)) {
    return input_fd == STDIN_FILENO ? "standard input is not a terminal"
                                    : "the input is not a terminal";
  }
  if (!isatty(output_fd)) {
    return output_fd == STDOUT_FILENO ? "standard output is not a terminal"
                                      : "the output is not a terminal";
  }
  if (term.empty()) return "TERM is not set, so the terminal type is unknown";
  if (term == "dumb") return "the terminal type \"dumb\" cannot place text on the screen";
  if (terminal_signals::Installed()) return "the terminal is already in use by this program";
  return std::nullopt;
}

std::optional<std::string> TerminalProblem() {
  const char* env_term = std::getenv("TERM");
  const std::string term = env_term != nullptr ? env_term : "";
  if (auto problem = QuickTerminalProblem(STDIN_FILENO, STDOUT_FILENO, term)) return problem;
  // Read the description without taking the screen, then forget it again.
  TERMINAL* before = cur_term;
  int error = 0;
  if (setupterm(term.c_str(), STDOUT_FILENO, &error) != OK) {
    set_curterm(before);
    return "the terminal type \"" + term + "\" is unknown (no terminfo entry)";
  }
  const bool can_move = !Capability("cup").empty();
  TERMINAL* looked_at = set_curterm(before);
  del_curterm(looked_at);
  if (!can_move) return "the terminal type \"" + term + "\" cannot move the cursor";
  return std::nullopt;
}

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

std::string WithoutPadding(std::string_view sequence) {
  std::string out;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (sequence.compare(i, 2, "$<") == 0) {
      const std::size_t end = sequence.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += sequence[i];
  }
  return out;
}

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void Emit(int fd, std::string_view sequence) { WriteAll(fd, WithoutPadding(sequence)); }

}  // namespace hosts
