// The spinner that decides what a question is worth.
#pragma once

#include "game/game_state.h"

namespace game {

enum class SpinOutcome { kStopped, kEscape };

// Sets g.spun_value; kEscape when Esc was pressed while it spun (the game is then over).
SpinOutcome Spin(GameState& g);

}  // namespace game
