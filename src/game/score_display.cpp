// The end of every turn: the current player's score counts up on row 21, the answer area is
// cleared, a turn without points offers the right answer on F5, and the playing field as it now
// stands becomes the work screen the next turn starts from.
#include "game/score_display.h"

#include <array>
#include <string>

#include "console/console.h"
#include "game/question_turn.h"
#include "game/sound_cues.h"

namespace game {
namespace {

constexpr std::array<int, kMaxPlayers> kScoreColumns = {19, 29, 39, 49};
constexpr int kScoreAttribute = 14;  // yellow on black

// The count-up writes every value on its way; the delay after each keeps it readable as a roll.
// At this calibration one unit of the delay loop lasts a millisecond, so a thousand points take
// about a second, whatever the sound mode.
constexpr std::uint16_t kCountUpUnits = 1;
constexpr std::uint32_t kCountUpCalibration = 35'200;

void RedrawInfoBarStart(GameState& g) {
  if (g.mono_display) {
    g.con.SetColour(15, 0);
  } else {
    g.con.SetColour(12, 4);
  }
  g.con.MoveCursor(24, 34);
  g.con.PrintText(std::string(18, static_cast<char>(178)));
}

}  // namespace

void RollScore(GameState& g) {
  console::Console& con = g.con;
  RedrawInfoBarStart(g);

  const int column = kScoreColumns[static_cast<std::size_t>(g.current_player - 1)];
  const int target = g.Current().score;
  for (int v = g.previous_score; v <= target; ++v) {
    con.FormatAt(console::NumberText(v), "##,###", kScoreAttribute, kScoreAttribute, -1, 21,
                 column);
    con.BusyDelay(kCountUpUnits, kCountUpCalibration);
  }

  if (g.new_game_flag) {
    // The first turn of a new game: wipe what the last game left, keep the work screen.
    con.PrintAt(std::string(9, ' '), 25, 1, kScoreAttribute);
    con.ClearBox(21, 19, 21, 56, kScoreAttribute);
    g.new_game_flag = false;
    return;
  }

  con.ClearBox(7, 19, 10, 58, 0);
  con.ClearBox(14, 19, 16, 58, 0);
  std::int16_t key = 0;
  if (g.Current().score == g.previous_score) {
    con.SetColour(15, 0);
    con.MoveCursor(8, 20);
    con.PrintLine("F5 for correct answer");
    con.MoveCursor(9, 20);
    con.PrintLine("or any other key to continue");
    {
      const console::PromptScope prompt(con, pc::Prompt::kRevealOffer);
      key = con.WaitKey();
    }
    if (key == console::kKeyF2) ToggleSound(g);
    con.ClearBox(7, 19, 10, 58, 0);
  }
  con.SaveScreen(g.work_screen);
  // The answer screen puts back what it covered, so it can come after the snapshot.
  if (key == console::kKeyF5) RevealAnswer(g);
}

}  // namespace game
