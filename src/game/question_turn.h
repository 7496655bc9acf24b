// The question turn: the answers, the question, the timed answer and its score.
#pragma once

#include "game/game_state.h"

namespace game {

enum class AnswerOutcome { kAnswered, kTimedOut, kEscape };

void ShowAnswers(GameState& g);
void ShowQuestion(GameState& g);
AnswerOutcome TakeAnswer(GameState& g);  // kEscape: the game is over
void RevealAnswer(GameState& g);

}  // namespace game
