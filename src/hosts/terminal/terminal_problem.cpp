#include "hosts/terminal/terminal_problem.h"

#include <curses.h>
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
  const char* move = tigetstr("cup");
  const bool can_move = move != nullptr && move != reinterpret_cast<const char*>(-1);
  TERMINAL* looked_at = set_curterm(before);
  del_curterm(looked_at);
  if (!can_move) return "the terminal type \"" + term + "\" cannot move the cursor";
  return std::nullopt;
}

}  // namespace hosts
