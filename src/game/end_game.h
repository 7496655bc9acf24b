// The end of a game: the winner, play again, the exit prompt, the high scores and the farewell.
#pragma once

#include "game/game_state.h"

namespace game {

// Returns when the players start a new game (the state is then ready for PlayGame); leaving ends
// the run through ShowFarewell.
void EndGame(GameState& g);
[[noreturn]] void ShowFarewell(GameState& g);

}  // namespace game
