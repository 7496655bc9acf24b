// The spine of a run: the command line, the pictures, the title screen, the playing field, then
// the question order, the sound question, the players and the games. The screens that end a run
// early (installation error, command-line error, farewell from a set-up prompt) live here too.
#pragma once

#include <string>
#include <string_view>

#include "game/game_state.h"

namespace game {

// The command-line text from the separate arguments, joined with single blanks, in code page 437
// (each character of the user's locale as its byte there, "?" where it has none).
std::string JoinArguments(int argc, const char* const* argv);

// Plays a whole run on `g`. It never returns: every way out throws pc::RunEnd.
[[noreturn]] void RunQuillmar(GameState& g, std::string_view command_line);

// `missing_file` (optional) goes into the text report left after the terminal is restored.
[[noreturn]] void ShowInstallError(GameState& g, std::string_view missing_file = {});
[[noreturn]] void ShowCommandLineError(GameState& g);
[[noreturn]] void QuitToFarewell(GameState& g);

// 1-based position of `pattern` in `text` at or after `start` ('?' matches any character), 0 if
// none.
int FindPattern(int start, std::string_view text, std::string_view pattern);

}  // namespace game
