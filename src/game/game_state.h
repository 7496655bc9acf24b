// The one object that holds the state of a run: the console it plays on, the sound mode, the
// players, the counters of the game, the question order and the screens kept in memory. Every
// operation of the game works on it; nothing else in the program is mutable and shared.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "data/question_bank.h"
#include "data/question_order.h"

namespace game {

inline constexpr int kMaxPlayers = 4;
inline constexpr int kRounds = 10;

struct Player {
  std::string name;  // at most 8 characters
  std::int16_t score = 0;
};

struct GameState {
  explicit GameState(pc::Machine& machine) : con(machine) {}

  console::Console con;

  std::string sound_mode = "Y";  // "Y" full, "O" some, "" silent
  bool mono_display = false;
  // The relaxed pace (RELAXED on the command line): twice the time to answer and to read the
  // answers, the same points for the same steps, and a high-score table of its own.
  bool relaxed = false;

  std::array<Player, kMaxPlayers> players;  // player slot p at index p - 1
  int player_count = 0;
  int current_player = 1;
  int round = 1;
  std::int16_t spun_value = 0;
  std::int16_t previous_score = 0;
  bool new_game_flag = false;

  data::QuestionOrder order;
  data::Random random;
  data::QuestionRecord question = data::BlankQuestion();  // the current turn's question

  pc::ScreenImage game_screen{};     // the playing field
  pc::ScreenImage opening_screen{};  // the title screen
  pc::ScreenImage work_screen{};     // the playing field with names and scores

  Player& Current() { return players[static_cast<std::size_t>(current_player - 1)]; }
};

}  // namespace game
