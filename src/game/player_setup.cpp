// Player setup, once per run: how many play and what they are called. The names go under the score
// columns of the playing field, and the screen is then kept as the picture every turn starts from.
#include "game/player_setup.h"

#include <string>

#include "console/textin.h"
#include "console/trivhelp.h"
#include "game/main_sequence.h"
#include "game/sound_cues.h"

namespace game {
namespace {

constexpr int kNameLength = 8;
constexpr int kNameRow = 20;
constexpr int kPromptRow = 3;
constexpr int kNameFieldColumn = 32;
constexpr int kNameFieldAttribute = 112;  // black on light grey
constexpr int kHelpPlayerCount = 2;
constexpr int kHelpPlayerName = 3;

void ShowName(GameState& g, int player) {
  const std::string& name = g.players[static_cast<std::size_t>(player - 1)].name;
  g.con.SetColour(15, 0);
  g.con.MoveCursor(kNameRow, NameStartColumn(player, static_cast<int>(name.size())));
  g.con.PrintText(name);
}

void ErasePromptLine(GameState& g) {
  g.con.PrintAt(std::string(39, ' '), kPromptRow, 20, 0);
}

int AskPlayerCount(GameState& g) {
  console::Console& con = g.con;
  const console::PromptScope prompt(con, pc::Prompt::kPlayerCount, kHelpPlayerCount);
  for (;;) {
    // Printed anew every time: the help page leaves its own colours behind.
    con.MoveCursor(kPromptRow, 21);
    con.SetColour(15, 0);
    con.PrintText("How many players (1-4)?");
    PromptBeep(g);
    const std::int16_t key = con.WaitKey();
    if (key == console::kKeyF1) {
      console::ShowHelp(con, kHelpPlayerCount);
    } else if (key == console::kKeyF2) {
      ToggleSound(g);
    } else if (key == console::kKeyEsc) {
      QuitToFarewell(g);
    } else if (key >= '1' && key <= '4') {
      return key - '0';
    }
  }
}

void AskName(GameState& g, int player) {
  console::Console& con = g.con;
  const char digit = static_cast<char>('0' + player);
  con.SetColour(15, 0);
  con.MoveCursor(kPromptRow, 21);
  con.PrintText(std::string("Player #") + digit);
  con.MoveCursor(kPromptRow, kNameFieldColumn);
  PromptBeep(g);
  std::string text(kNameLength, ' ');
  std::int16_t exit_code = console::kEditAccepted;
  const console::PromptScope prompt(con, pc::Prompt::kPlayerName, kHelpPlayerName);
  console::EditLine(con, text, kNameLength, false, false, exit_code, kNameFieldAttribute,
                    kHelpPlayerName, [&g] { ToggleSound(g); });
  // Going back a field means nothing here: there is no field before the first name.
  if (exit_code == console::kEditCancelled) QuitToFarewell(g);
  // Only trailing blanks go; blanks in front are part of the name as typed.
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  g.players[static_cast<std::size_t>(player - 1)].name =
      text.empty() ? std::string("Player ") + digit : text;
}

}  // namespace

int NameStartColumn(int player, int length) {
  // The name is centred on its column: the start is centre - length / 2, rounded to the nearest
  // column with a half going to the even one. Worked in halves to stay in integers.
  const int centre = 13 + 10 * player;
  const int twice = 2 * centre - length;
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void SetUpPlayers(GameState& g) {
  if (!g.players[0].name.empty()) {
    // A name on the command line makes a one-player game without asking.
    ShowName(g, 1);
    g.player_count = 1;
  } else {
    g.player_count = AskPlayerCount(g);
    ErasePromptLine(g);
    for (int player = 1; player <= g.player_count; ++player) {
      AskName(g, player);
      ShowName(g, player);
    }
    ErasePromptLine(g);
  }
  g.con.SaveScreen(g.work_screen);
}

}  // namespace game
