// The score count-up on the playing field and the F5 offer after a turn without points.
#pragma once

#include "game/game_state.h"

namespace game {

void RollScore(GameState& g);

}  // namespace game
