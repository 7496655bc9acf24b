// The sounds of the game, each decided by the sound mode, and the sound question.
#pragma once

#include "game/game_state.h"

namespace game {

void PromptBeep(GameState& g);
void SpinTick(GameState& g);
void CorrectTune(GameState& g);
void WrongBuzz(GameState& g);
void ToggleSound(GameState& g);
void AskSound(GameState& g);  // Esc leaves through the farewell screen
void WriteSoundStatus(GameState& g, bool on);  // "Sound ON " or "Sound OFF" at row 25

}  // namespace game
