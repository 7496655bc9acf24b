// The end of a game: the winner is named, the players choose to play again, to play on without
// recording the scores, or to leave. Leaving saves the cursor and the high scores and ends the run
// on the farewell screen; every other way returns so that the caller starts the next game.
#include "game/end_game.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/trivhelp.h"
#include "data/high_scores.h"
#include "data/question_order.h"
#include "game/sound_cues.h"

namespace game {
namespace {

constexpr int kBoxAttribute = 30;     // yellow on blue
constexpr int kPromptAttribute = 31;  // bright white on blue
constexpr int kPlayAgainHelpTopic = 5;
constexpr int kExitHelpTopic = 6;
// A new game needs this many entries of the order still to come (a four-player game asks 40).
constexpr int kQuestionsPerGame = 40;

const std::string kF1Key{'\0', static_cast<char>(59)};
const std::string kF2Key{'\0', static_cast<char>(60)};

// Start column of a text centred on column 40; halves round to even, as the screen layout expects.
int CentredColumn(std::string_view text) {
  return 40 - static_cast<int>(std::nearbyint(static_cast<double>(text.size()) / 2.0));
}

// The next key, sleeping while there is none.
std::string NextKey(console::Console& con) {
  for (;;) {
    std::string key = con.PollKey();
    if (!key.empty()) return key;
    con.IdleUntilKey();
  }
}

// The player with the highest score, the lowest number on a tie; 0 when nobody scored.
int Winner(const GameState& g) {
  int winner = 0;
  std::int16_t best = 0;
  for (int p = 1; p <= kMaxPlayers; ++p) {
    const std::int16_t score = g.players[static_cast<std::size_t>(p - 1)].score;
    if (score > best) {
      best = score;
      winner = p;
    }
  }
  return winner;
}

void ShowWinner(GameState& g, int winner) {
  console::Console& con = g.con;
  con.DrawBox(10, 25, 16, 55, console::kDoubleFrame, kBoxAttribute);
  con.ClearBox(11, 26, 15, 54, kBoxAttribute);
  constexpr std::string_view kAnnounce = "And the winner is";
  con.PrintAt(kAnnounce, 12, CentredColumn(kAnnounce), kBoxAttribute);
  const std::string& name = g.players[static_cast<std::size_t>(winner - 1)].name;
  con.PrintAt(name, 13, CentredColumn(name), kBoxAttribute);
  PromptBeep(g);
  con.PauseTicks(18);
  constexpr std::string_view kPlayAgain = "Play again (Y/N)";
  con.PrintAt(kPlayAgain, 14, CentredColumn(kPlayAgain), kPromptAttribute);
}

enum class Choice { kYes, kNo };

// A Y/N prompt. F1 and F2 are served and the prompt beeps again; other keys are ignored quietly.
Choice AskYesNo(GameState& g, int help_topic, bool escape_means_yes) {
  const console::PromptScope prompt(
      g.con, help_topic == kExitHelpTopic ? pc::Prompt::kExit : pc::Prompt::kPlayAgain, help_topic);
  for (;;) {
    PromptBeep(g);
    for (;;) {
      const std::string key = NextKey(g.con);
      if (key == "Y" || key == "y") return Choice::kYes;
      if (key == "N" || key == "n") return Choice::kNo;
      if (key == "\x1b") return escape_means_yes ? Choice::kYes : Choice::kNo;
      if (key == kF2Key) {
        ToggleSound(g);
        break;
      }
      if (key == kF1Key) {
        console::ShowHelp(g.con, help_topic);
        break;
      }
    }
  }
}

void ShowExitPrompt(GameState& g) {
  g.con.DrawBox(19, 25, 23, 55, console::kDoubleFrame, kBoxAttribute);
  g.con.ClearBox(20, 26, 22, 54, kBoxAttribute);
  g.con.PrintAt("Exit to DOS (Y/N)?", 21, 31, kBoxAttribute);
}

// The four player slots as the high-score table takes them; slots nobody plays stay empty.
std::array<data::ScoreEntry, kMaxPlayers> Scores(const GameState& g) {
  std::array<data::ScoreEntry, kMaxPlayers> entries{};
  for (int p = 0; p < g.player_count && p < kMaxPlayers; ++p) {
    const Player& player = g.players[static_cast<std::size_t>(p)];
    entries[static_cast<std::size_t>(p)] = {player.name, player.score};
  }
  return entries;
}

bool OrderRunningLow(const GameState& g) {
  return g.order.cursor > g.order.count - kQuestionsPerGame;
}

void Reshuffle(GameState& g) {
  g.order.saved_cursor = g.order.cursor;
  data::PrepareQuestionOrder(g.con, g.order, g.random);
}

[[noreturn]] void Leave(GameState& g) {
  console::Console& con = g.con;
  data::SaveCursor(con, g.order);
  con.ClearBox(1, 1, 20, 80, 112);
  con.ClearBox(21, 1, 25, 80, 15);
  data::UpdateHighScores(con, Scores(g), g.relaxed);
  con.PauseTicks(24);
  PromptBeep(g);
  ShowFarewell(g);
}

}  // namespace

void EndGame(GameState& g) {
  if (pc::RunObserver* observer = g.con.machine().observer) {
    std::vector<pc::ScoreEntry> players;
    for (int p = 0; p < g.player_count && p < kMaxPlayers; ++p) {
      const Player& player = g.players[static_cast<std::size_t>(p)];
      players.push_back({player.name, player.score});
    }
    observer->GameOver(players);
  }
  const int winner = Winner(g);
  if (winner != 0) {
    ShowWinner(g, winner);
    if (AskYesNo(g, kPlayAgainHelpTopic, false) == Choice::kYes) {
      data::UpdateHighScores(g.con, Scores(g), g.relaxed);
      g.con.PauseTicks(36);
      g.new_game_flag = true;
      data::SaveCursor(g.con, g.order);
      g.order.saved_cursor = g.order.cursor;
      if (OrderRunningLow(g)) Reshuffle(g);
      return;
    }
  }

  ShowExitPrompt(g);  // below the winner box, which stays
  if (AskYesNo(g, kExitHelpTopic, true) == Choice::kYes) Leave(g);
  // Play on: a fresh game, but this one's scores are not recorded.
  g.new_game_flag = true;
  if (OrderRunningLow(g)) Reshuffle(g);
}

}  // namespace game
