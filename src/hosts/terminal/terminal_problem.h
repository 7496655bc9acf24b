// The checks that tell, before ncurses is started, whether a terminal can be used at all.
#pragma once

#include <optional>
#include <string>

namespace hosts {

// Not a terminal, no terminal type, or the type "dumb": what can be told without terminfo.
std::optional<std::string> QuickTerminalProblem(int input_fd, int output_fd,
                                                const std::string& term);

}  // namespace hosts
