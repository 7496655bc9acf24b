// One game: ten rounds of turns, player after player.
#pragma once

#include "game/game_state.h"

namespace game {

// Plays one game and returns when it is over (after round ten, or Esc at the turn prompt, in the
// spinner or in the answer wait); the end of game follows.
void PlayGame(GameState& g);
void ShowRecord(GameState& g);

}  // namespace game
