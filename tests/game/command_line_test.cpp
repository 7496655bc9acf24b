// Hostile command lines on whole runs: a name of every byte value, names at and past the limit of
// eight characters, lines of a megabyte, and empty arguments. The words and the name are found as
// the command-line rules say; a name the game takes is played with, saved among the high scores
// and read back without costing any other entry its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/high_scores.h"
#include "e2e/short_game.h"
#include "support/temp_folder.h"

namespace {

namespace sg = short_game;

constexpr std::string_view kLineError = "Incorrect command line paramenter.  Try again.";

struct Played {
  sg::Outcome outcome;
  std::string pending;  // the step the player still waits for ("" when all were taken)
  std::string name;     // player 1's name
  int players = 0;
  int score = 0;
  bool title_seen = false;
  std::string sound_mode;  // as the command line left it, seen on the title
  bool mono = false;
  std::string turn_prompt;  // the cells of row 3 at the first turn prompt
  std::string high_scores;  // QUILLMAR.WIN afterwards
  bool asked_for_players = false;
};

// One turn and leave, with `line` as the command line. `named`: the line names the player, so the
// game must not ask for players.
Played Play(std::string_view line, bool named) {
  testing_support::TempFolder folder;
  sg::SetUpFolder(folder.path());
  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(3);
  sg::Player player;
  sg::AddStart(player, named);
  sg::AddTurn(player);
  sg::AddEnd(player);
  Played p;
  player.Watch([&](const hosts::HeadlessPc& screen) {
    // On the title, before the sound question can change the mode.
    if (!p.title_seen && screen.CharAt(12, 40) == 'O') {
      p.title_seen = true;
      p.sound_mode = g.sound_mode;
      p.mono = g.mono_display;
    }
    p.asked_for_players |= sg::AtPlayerCount(screen);
    if (p.turn_prompt.empty() && sg::AtTurnPrompt(screen)) {
      for (int c = 1; c <= 80; ++c) p.turn_prompt += static_cast<char>(screen.CharAt(3, c));
    }
  });
  player.Attach(pc);
  p.outcome = sg::Run(g, line);
  p.pending = player.done() ? "" : player.pending();
  p.name = g.players[0].name;
  p.players = g.player_count;
  p.score = g.players[0].score;
  p.high_scores = sg::ReadFile(folder / "QUILLMAR.WIN");
  return p;
}

// The line as the game reads it: a-z in capitals, nothing else changed.
std::string Capitals(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

void ExpectPlayedThrough(const Played& p) {
  ASSERT_FALSE(p.outcome.stalled) << "waited at: " << p.pending << "\n" << *p.outcome.stalled;
  ASSERT_TRUE(p.outcome.end.has_value());
  EXPECT_EQ(p.outcome.end->status, 0) << p.outcome.end->report;
  EXPECT_EQ(p.pending, "");
}

// The high scores after one game of a player named `name`: that player first, then the four best
// of the old table, none lost or shifted.
void ExpectSavedWhole(const Played& p, const std::string& name) {
  const data::HighScoreTable table = data::ParseHighScores(p.high_scores);
  ASSERT_GT(p.score, 90) << "the score enters the table at the top";
  // A byte that would end the line or the file is saved as a blank, and blanks in front of a name
  // are not read back; everything else is.
  std::string saved = name;
  for (char& c : saved) {
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
  }
  const std::size_t first = saved.find_first_not_of(' ');
  const std::string read_back = first == std::string::npos ? "" : saved.substr(first);
  EXPECT_EQ(Hex(table[0].name), Hex(read_back));
  EXPECT_EQ(table[0].score, p.score);
  const char* old_names[] = {"ANN", "BOB", "CY", "DEE"};
  for (int k = 1; k < 5; ++k) {
    EXPECT_EQ(table[static_cast<std::size_t>(k)].name, old_names[k - 1]) << "entry " << k + 1;
    EXPECT_EQ(table[static_cast<std::size_t>(k)].score, 100 - 10 * k) << "entry " << k + 1;
  }
}

TEST(CommandLine, ANameOfEveryByteValueIsPlayedAndSavedWhole) {
  for (int b = 0; b <= 255; ++b) {
    const std::string byte(1, static_cast<char>(b));
    SCOPED_TRACE(testing::Message() << "the name byte " << b);
    const Played p = Play("P:" + byte, true);
    ExpectPlayedThrough(p);
    EXPECT_FALSE(p.asked_for_players);
    EXPECT_EQ(p.players, 1);
    EXPECT_EQ(Hex(p.name), Hex(Capitals(byte)));
    // "OK" + name + ", hit any key ..." starts at column 20: the name's cell comes first.
    EXPECT_EQ(Hex(p.turn_prompt.substr(19, 2)), Hex(Capitals(byte) + ","));
    ExpectSavedWhole(p, p.name);
  }
}

TEST(CommandLine, EightCharactersOfAnyByteMakeANameAndNineAreAnError) {
  for (int b = 0; b <= 255; ++b) {
    SCOPED_TRACE(testing::Message() << "the name byte " << b);
    const std::string eight(8, static_cast<char>(b));
    const Played p = Play("P:" + eight, true);
    ExpectPlayedThrough(p);
    EXPECT_EQ(Hex(p.name), Hex(Capitals(eight)));
    ExpectSavedWhole(p, p.name);

    const Played nine = Play("P:" + eight + static_cast<char>(b), true);
    ASSERT_TRUE(nine.outcome.end.has_value());
    EXPECT_EQ(nine.outcome.end->status, 0);
    EXPECT_EQ(nine.outcome.end->report, "") << "the line stands on the screen, said once";
    EXPECT_EQ(nine.high_scores, sg::OldHighScores()) << "nothing was read or written";
  }
}

struct LineCase {
  std::string name;
  std::string line;
  bool named;  // the game takes a name from the line
  std::string player;
  std::string sound_mode;
  bool mono;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class LongLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LongLine, FindsTheWordsAndTheNameAnywhere) {
  const LineCase& c = GetParam();
  const Played p = Play(c.line, c.named);
  ExpectPlayedThrough(p);
  EXPECT_EQ(p.asked_for_players, !c.named);
  EXPECT_EQ(Hex(p.name), Hex(c.named ? c.player : "JO"));
  EXPECT_EQ(p.sound_mode, c.sound_mode);
  EXPECT_EQ(p.mono, c.mono);
}

const std::string kMegabyte(1 << 20, 'x');

std::string EveryByte() {
  std::string out;
  for (int b = 1; b <= 255; ++b) out += static_cast<char>(b);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLine,
    ::testing::Values(
        LineCase{"AMegabyteOfLetters", kMegabyte, false, "", "Y", false},
        LineCase{"WordsAtTheEndOfAMegabyte", kMegabyte + "nosound" + kMegabyte + "NoColor", false,
                 "", "", true},
        LineCase{"BothSoundWordsApartByAMegabyte", "somesound" + kMegabyte + "nosound", false, "",
                 "O", false},
        LineCase{"ANameAfterAMegabyte", kMegabyte + "p:jo", true, "JO", "Y", false},
        LineCase{"ANameAfterAMegabyteOfBlanks", std::string(1 << 20, ' ') + "P:JO", true, "JO", "Y",
                 false},
        LineCase{"AnEmptyNameAtTheEndOfAMegabyte", kMegabyte + "P:", false, "", "Y", false},
        LineCase{"EveryByteValueButNoWord", EveryByte() + EveryByte(), false, "", "Y", false},
        LineCase{"ANameAmongEveryByteValue", EveryByte() + "nosound P:A\x01\xFF", true, "A\x01\xFF",
                 "", false}),
    [](const auto& info) { return info.param.name; });

TEST(CommandLine, ANameFollowedByAMegabyteIsTheCommandLineError) {
  testing_support::TempFolder empty;  // before any file is read
  hosts::HeadlessPc pc(empty.path());
  game::GameState g(pc.machine());
  const sg::Outcome o = sg::Run(g, "P:JO" + kMegabyte);
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 0);
  EXPECT_EQ(o.end->report, "");
  EXPECT_EQ(pc.Row(1).substr(0, kLineError.size()), kLineError);
}

// Arguments as the shell hands them over, empty ones included: joined with single blanks, the
// blanks they leave are part of the line like any others.
TEST(CommandLine, EmptyArgumentsAreBlanksOfTheLine) {
  struct Case {
    std::vector<const char*> argv;
    bool named;
    std::string player;
    std::string sound_mode;
    bool mono;
  };
  const Case cases[] = {
      {{"quillmar", ""}, false, "", "Y", false},
      {{"quillmar", "", "", ""}, false, "", "Y", false},
      {{"quillmar", "", "P:jo"}, true, "JO", "Y", false},
      {{"quillmar", "P:jo", ""}, true, "JO ", "Y", false},
      {{"quillmar", "P:", ""}, true, " ", "Y", false},
      {{"quillmar", "P:", "", "", "", "", "", "", "", ""}, true, "        ", "Y", false},
      {{"quillmar", "nosound", "", "nocolor"}, false, "", "", true},
      {{"quillmar", "NO", "SOUND"}, false, "", "Y", false},
  };
  for (const Case& c : cases) {
    const std::string line = game::JoinArguments(static_cast<int>(c.argv.size()), c.argv.data());
    SCOPED_TRACE("line \"" + line + "\"");
    const Played p = Play(line, c.named);
    ExpectPlayedThrough(p);
    EXPECT_EQ(p.asked_for_players, !c.named);
    EXPECT_EQ(p.name, c.named ? c.player : "JO");
    EXPECT_EQ(p.sound_mode, c.sound_mode);
    EXPECT_EQ(p.mono, c.mono);
  }
  // Nine empty arguments after "P:" make a name of nine blanks: too long.
  const char* nine[] = {"quillmar", "P:", "", "", "", "", "", "", "", "", ""};
  testing_support::TempFolder empty;
  hosts::HeadlessPc pc(empty.path());
  game::GameState g(pc.machine());
  const sg::Outcome o = sg::Run(g, game::JoinArguments(11, nine));
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(pc.Row(1).substr(0, kLineError.size()), kLineError);
}

}  // namespace
