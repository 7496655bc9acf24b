// The terminal's description (terminfo) outside ncurses' screen handling: whether a terminal can
// be used at all, its string capabilities, and sequences sent through a screen's own output.
// Kept apart because term.h defines macros named like ordinary words (lines, columns, ...).
#pragma once

#include <curses.h>

#include <optional>
#include <string>
#include <string_view>

namespace hosts {

// Not a terminal, no terminal type, or the type "dumb": what can be told without terminfo.
std::optional<std::string> QuickTerminalProblem(int input_fd, int output_fd,
                                                const std::string& term);

// A string capability of the current terminal, empty when it has none.
std::string Capability(const char* name);

// A capability's sequence without its padding ($<...>), which only delays hardware terminals.
std::string WithoutPadding(std::string_view sequence);

// All of `bytes` to the terminal; one write unless the terminal takes them in parts.
void WriteAll(int fd, std::string_view bytes);

// Writes a capability's sequence to the terminal, without its padding ($<...>). ncurses' putp would
// write to stdout whatever the screen's output is; callers send these only when ncurses has
// nothing of its own waiting to go out (after an update).
void Emit(int fd, std::string_view sequence);

}  // namespace hosts
