// One game: ten rounds in which every player in turn spins, answers and sees the score roll. The
// game returns to its caller when it is over; the end of game follows there, so a run of many games
// never nests one game inside another.
#include "game/round_loop.h"

#include <string>

#include "console/console.h"
#include "console/trivhelp.h"
#include "game/question_turn.h"
#include "game/score_display.h"
#include "game/sound_cues.h"
#include "game/spinner.h"

namespace game {
namespace {

constexpr int kTurnHelpTopic = 4;
constexpr char kShade = static_cast<char>(178);

void SetInfoBarColour(GameState& g) {
  if (g.mono_display) {
    g.con.SetColour(15, 0);
  } else {
    g.con.SetColour(12, 4);
  }
}

void DrawInfoBar(GameState& g) {
  g.con.MoveCursor(24, 34);
  SetInfoBarColour(g);
  g.con.PrintText(std::string(20, kShade));
}

// The turn prompt's key loop; false when Esc ends the game.
bool AwaitSpinKey(GameState& g) {
  const console::PromptScope prompt(g.con, pc::Prompt::kTurn, kTurnHelpTopic);
  for (;;) {
    PromptBeep(g);
    switch (g.con.WaitKey()) {
      case console::kKeyF1:
        console::ShowHelp(g.con, kTurnHelpTopic);
        g.con.SetColour(15, 0);  // the help page leaves its own colour behind
        break;
      case console::kKeyF2:
        ToggleSound(g);
        break;
      case console::kKeyAltN:
        ShowRecord(g);
        break;
      case console::kKeyEsc:
        return false;
      default:
        return true;
    }
  }
}

int ScoreSum(const GameState& g) {
  int sum = 0;
  for (const Player& p : g.players) sum += p.score;
  return sum;
}

}  // namespace

void PlayGame(GameState& g) {
  console::Console& con = g.con;
  for (int p = 0; p < g.player_count; ++p) g.players[static_cast<std::size_t>(p)].score = 0;
  g.current_player = 1;
  g.round = 1;

  for (;;) {
    con.RestoreScreen(g.work_screen);
    if (g.new_game_flag) RollScore(g);
    DrawInfoBar(g);
    con.MoveCursor(3, 20);
    con.SetColour(15, 0);
    con.PrintText(g.Current().name);
    con.PrintText(", hit any key to start spinner.");
    if (!AwaitSpinKey(g)) return;
    con.PrintAt(std::string(40, ' '), 3, 19, 0);

    const bool nobody_scored = ScoreSum(g) == 0;
    if (Spin(g) == SpinOutcome::kEscape) return;
    con.RestoreScreen(g.work_screen);
    // Until somebody scores, the score row stays empty rather than showing a row of zeros.
    if (nobody_scored) con.ClearBox(21, 19, 21, 56, 14);

    ShowAnswers(g);
    // The answers alone, for about three seconds (about six at the relaxed pace).
    for (int i = 0; i < 3; ++i) {
      SpinTick(g);
      con.PauseTicks(g.relaxed ? 2 * 19 - 1 : 18);
    }
    ShowQuestion(g);
    if (TakeAnswer(g) == AnswerOutcome::kEscape) return;
    RollScore(g);

    if (++g.current_player > g.player_count) {
      ++g.round;
      g.current_player = 1;
    }
    ++g.order.cursor;  // asked is asked, whatever the answer was
    if (g.round > kRounds) return;
  }
}

void ShowRecord(GameState& g) {
  console::Console& con = g.con;
  con.MoveCursor(24, 34);
  con.SetColour(12, 7);
  con.PrintText("Record # ");
  con.PrintUsing("###", g.order.cursor);
  {
    const console::PromptScope prompt(con, pc::Prompt::kRecord);
    con.WaitKey();  // any key closes it, Esc and F1 included
  }
  SetInfoBarColour(g);
  con.MoveCursor(24, 34);
  con.PrintText(std::string(18, kShade));
  con.SetColour(15, 0);
}

}  // namespace game
