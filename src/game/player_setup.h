// Player setup: the number of players and their names, once per run.
#pragma once

#include "game/game_state.h"

namespace game {

void SetUpPlayers(GameState& g);  // Esc leaves through the farewell screen
int NameStartColumn(int player, int length);  // row 20 column for a name of that length

}  // namespace game
