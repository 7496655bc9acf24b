// The farewell screen, the last thing every orderly run shows. The maker's lines name a made-up
// company: its telephone number is from the range kept for fiction and its mail domains are the
// reserved example domains, so nobody real is ever called or written to.
#include <array>
#include <string_view>

#include "game/end_game.h"

namespace game {
namespace {

struct FarewellLine {
  int row;
  int column;
  std::string_view text;
};

constexpr std::array<FarewellLine, 9> kFarewell = {{
    {9, 25, "Thanks for Playing Quillmar 95"},
    {11, 14, "Look for Quillmar Hoops, Quillmar Rink and Quillmar 9."},
    {12, 14, "For more information on trivia games for other teams,"},
    {13, 25, "call 555-0142 or write to us at:"},
    {15, 32, "Quillmar Fieldhouse"},
    {16, 33, "P.O. Box 9595"},
    {17, 31, "Zep Falls, ZZ 00000"},
    {18, 8, "E-mail: trivia@fieldhouse.example.com or fans@zeps.example.org"},
    {20, 31, "HOW 'BOUT THEM ZEPS?"},
}};

constexpr int kWaitTicks = 60;

}  // namespace

void ShowFarewell(GameState& g) {
  console::Console& con = g.con;
  con.SetColour(0, 7);
  for (const FarewellLine& line : kFarewell) {
    con.MoveCursor(line.row, line.column);
    con.PrintLine(line.text);
  }
  // A key cuts the goodbye short; it is used up here so it does not reach the shell.
  const console::PromptScope prompt(con, pc::Prompt::kFarewell);
  for (int i = 0; i < kWaitTicks; ++i) {
    con.PauseTicks(1);
    if (!con.PollKey().empty()) break;
  }
  con.SetColour(15, 0);
  con.ClearScreen();
  throw pc::RunEnd{0, {}};
}

}  // namespace game
