// The real game on a pseudo-terminal, with every byte value in the files and names it shows: each
// reaches the terminal as its glyph in the cell where the game put it, and nothing the game writes
// is a control code or a sequence the terminal host does not mean to send.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/game_folder.h"
#include "support/game_pty.h"
#include "support/temp_folder.h"

namespace {

namespace gf = game_folder;
using game_pty::GameOnPty;

std::string Bytes(int from, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>((from + i) & 0xFF);
  return out;
}

// The title: every byte as a character, seven times over, in every attribute that does not blink.
std::pair<std::uint8_t, std::uint8_t> TitleCell(int i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((5 * i + i / 80) % 128)};
}
// The playing field: the bytes in another order and other colours.
std::pair<std::uint8_t, std::uint8_t> FieldCell(int i) {
  return {static_cast<std::uint8_t>(7 * i + 3), static_cast<std::uint8_t>((i + 64) % 128)};
}

std::string PictureRow(const std::function<std::pair<std::uint8_t, std::uint8_t>(int)>& cell,
                       int row, int from = 1, int to = 80) {
  std::string bytes;
  for (int column = from; column <= to; ++column) {
    bytes += static_cast<char>(cell((row - 1) * 80 + column - 1).first);
  }
  return gf::Glyphs(bytes);
}

bool ShowsTitle(const vt::Screen& s) {
  for (int row = 1; row <= 25; ++row) {
    if (s.Row(row) != PictureRow(TitleCell, row)) return false;
  }
  return true;
}

// The playing field as the player-count prompt shows it: the game's own texts are on row 3 and in
// the sound field at the end of row 25; every other cell is the picture's.
bool ShowsFieldAtCountPrompt(const vt::Screen& s) {
  if (s.Row(3).find("How many players (1-4)?") == std::string::npos) return false;
  for (int row = 1; row <= 25; ++row) {
    if (row == 3) continue;
    const int to = row == 25 ? 70 : 80;
    if (s.Cells(row, 1, to) != PictureRow(FieldCell, row, 1, to)) return false;
  }
  return true;
}

// Three questions whose lines, taken together, hold every byte, and whose answers do too.
data::QuestionRecord ByteQuestion(int k) {
  data::QuestionRecord r;
  for (int line = 0; line < 3; ++line) r.lines[line] = Bytes(108 * k + 36 * line, 36);
  for (int answer = 0; answer < 4; ++answer) r.answers[answer] = Bytes(96 * k + 24 * answer, 24);
  r.letter = 'A';
  return r;
}

// The high-score names: every byte a line of the file can hold (all but CR, LF and Ctrl+Z, which
// end a line or the text), fifteen to a name, five names to a file.
std::vector<std::string> HighScoreNames() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n' && b != 0x1A) bytes += static_cast<char>(b);
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < bytes.size(); at += 15) names.push_back(bytes.substr(at, 15));
  return names;
}

// One run of the game. Player names come from the editor (bytes 32-255, the ones a keyboard can
// type) or from the command line (the control bytes 1-31, which the editor takes as keys).
struct GameRun {
  std::vector<std::string> typed_names;  // four names of eight, typed in the editor
  std::string command_line_name;         // P:NAME, when no names are typed
  std::vector<std::string> high_scores;  // the names QUILLMAR.WIN holds
  bool questions = false;                // three turns at the questions holding every byte
};

constexpr int kTypedRuns = 7;  // 224 bytes in names of eight, four players a run
constexpr int kCommandLineRuns = 4;

GameRun RunNumber(int n) {
  GameRun run;
  if (n < kTypedRuns) {
    for (int p = 0; p < 4; ++p) run.typed_names.push_back(Bytes(32 + 8 * (4 * n + p), 8));
  } else {
    const int k = n - kTypedRuns;
    run.command_line_name = Bytes(1 + 8 * k, std::min(8, 31 - 8 * k));
    run.questions = k == 0;
  }
  const std::vector<std::string> names = HighScoreNames();
  for (std::size_t i = 5 * static_cast<std::size_t>(n); i < names.size() && i < 5u * (n + 1); ++i) {
    run.high_scores.push_back(names[i]);
  }
  return run;
}

class EveryByteReachesTheTerminalAsAGlyph : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(game_pty::QuillmarPath())) {
      GTEST_SKIP() << "the game program is not built at " << game_pty::QuillmarPath();
    }
  }
  testing_support::TempFolder folder_;
};

TEST_P(EveryByteReachesTheTerminalAsAGlyph, InPicturesQuestionsAnswersAndNames) {
  const GameRun run = RunNumber(GetParam());
  std::vector<data::QuestionRecord> bank;
  for (int n = 1; n <= 60; ++n) {
    bank.push_back(run.questions && n <= 3 ? ByteQuestion(n - 1) : gf::PlainQuestion(n));
  }
  gf::Write(folder_ / "QUILLMAR.OPN", gf::Picture(TitleCell));
  gf::Write(folder_ / "QUILLMAR.SCR", gf::Picture(FieldCell));
  gf::Write(folder_ / "QUILLMAR.ANS", gf::Bank(bank));
  gf::Write(folder_ / "QUILLMAR.QUE", testing_support::IdentityOrder(60));
  gf::Write(folder_ / "QUILLMAR.CFG", gf::Cursor(1));
  std::string high_scores;
  for (std::size_t i = 0; i < run.high_scores.size(); ++i) {
    high_scores += run.high_scores[i] + "\r\n " + std::to_string(30000 - 1000 * i) + " \r\n";
  }
  gf::Write(folder_ / "QUILLMAR.WIN", high_scores);

  std::vector<std::string> words = {"NOSOUND"};
  if (!run.command_line_name.empty()) words.push_back("P:" + run.command_line_name);
  GameOnPty game({folder_.path(), words});
  ASSERT_TRUE(game.started());
  const auto fail = [&](const std::string& step) {
    const vt::Screen screen = game.Snapshot();
    return "no " + step + " on\n" + screen.Text() + screen.Report(game.Output());
  };

  ASSERT_TRUE(game.WaitFor(ShowsTitle)) << fail("title picture");
  ASSERT_TRUE(game.TypeWhenWaiting(" "));

  std::vector<std::string> names = run.typed_names;
  if (names.empty()) {
    names.push_back(run.command_line_name);
  } else {
    ASSERT_TRUE(game.WaitFor(ShowsFieldAtCountPrompt)) << fail("playing field");
    ASSERT_TRUE(game.TypeWhenWaiting("4"));
    for (std::size_t p = 0; p < names.size(); ++p) {
      ASSERT_TRUE(game.WaitForText(3, "Player #" + std::to_string(p + 1))) << fail("name prompt");
      // Seven characters show in the field; the eighth fills it and ends the name.
      ASSERT_TRUE(game.TypeWhenWaiting(gf::Glyphs(names[p].substr(0, 7))));
      ASSERT_TRUE(game.WaitFor([&](const vt::Screen& s) {
        return s.Cells(3, 32, 7) == gf::Glyphs(names[p].substr(0, 7));
      })) << fail("name as typed");
      game.Type(gf::Glyphs(names[p].substr(7)));
    }
  }

  // Each name under its score column (centred, as the game places them) and the first in the
  // prompt.
  const auto at_turn_prompt = [&](const vt::Screen& s) {
    if (s.Row(3).find(gf::Glyphs(names[0]) + ", hit any key to start spinner.") ==
        std::string::npos) {
      return false;
    }
    for (std::size_t p = 0; p < names.size(); ++p) {
      const int centre = 23 + 10 * static_cast<int>(p);
      const int length = static_cast<int>(names[p].size());
      if (s.Row(20).find(gf::Glyphs(names[p])) == std::string::npos) return false;
      if (s.Cells(20, centre - length / 2 - 1, length + 2).find(gf::Glyphs(names[p])) ==
          std::string::npos) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(game.WaitFor(at_turn_prompt)) << fail("turn prompt with the names");

  if (run.questions) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("question " + std::to_string(k + 1));
      const data::QuestionRecord q = ByteQuestion(k);
      ASSERT_TRUE(game.TypeWhenWaiting(" "));
      ASSERT_TRUE(game.WaitForText(3, "Hit any key to stop spinner.")) << fail("spinner");
      game.Type(" ");
      ASSERT_TRUE(game.WaitFor([&](const vt::Screen& s) {
        if (s.Row(3).find("OK " + gf::Glyphs(names[0]) + ", here's your") == std::string::npos)
          return false;
        for (int a = 0; a < 4; ++a) {
          const std::string shown = std::string(1, static_cast<char>('A' + a)) + ". " +
                                    gf::Glyphs(q.answers[static_cast<std::size_t>(a)]);
          if (s.Cells(7 + a, 20, 27) != shown) return false;
        }
        for (int line = 0; line < 3; ++line) {
          if (s.Cells(14 + line, 20, 36) != gf::Glyphs(q.lines[static_cast<std::size_t>(line)]))
            return false;
        }
        return s.At(3, 10) == U'█' || s.At(3, 10) == U'▓';  // the answer wait has begun
      })) << fail("question and answers");
      game.Type("a");
      ASSERT_TRUE(game.WaitForText(3, "CORRECT")) << fail("CORRECT");
      ASSERT_TRUE(game.WaitForText(3, ", hit any key to start spinner.")) << fail("next turn");
    }
  }

  ASSERT_TRUE(game.TypeWhenWaiting("\x1b"));
  if (run.questions) {
    ASSERT_TRUE(game.WaitFor([&](const vt::Screen& s) {
      return s.Row(13).find(gf::Glyphs(names[0])) != std::string::npos &&
             s.Row(14).find("Play again (Y/N)") != std::string::npos;
    })) << fail("winner");
    ASSERT_TRUE(game.TypeWhenWaiting("n"));
  }
  ASSERT_TRUE(game.WaitForText(21, "Exit to DOS (Y/N)?")) << fail("exit prompt");
  ASSERT_TRUE(game.TypeWhenWaiting("y"));

  // The stored scores are far above anything three turns can make, so a player who scored comes
  // after them.
  std::vector<std::string> table = run.high_scores;
  if (run.questions) table.push_back(names[0]);
  ASSERT_TRUE(game.WaitFor([&](const vt::Screen& s) {
    if (s.Row(1).find("High Scores to date.") == std::string::npos) return false;
    for (std::size_t k = 0; k < 5; ++k) {
      std::string name = k < table.size() ? table[k] : "";
      name.resize(15, ' ');
      if (s.Cells(static_cast<int>(k) + 2, 30, 15) != gf::Glyphs(name)) return false;
    }
    return true;
  })) << fail("high scores");
  ASSERT_TRUE(game.WaitForText(9, "Thanks for Playing")) << fail("farewell");
  game.Type(" ");
  EXPECT_EQ(game.WaitForExit(), 0);

  const vt::Screen screen = game.Snapshot();
  EXPECT_TRUE(screen.problems().empty()) << screen.Report(game.Output());
  EXPECT_FALSE(screen.alternate()) << "the alternate screen is left";
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_FALSE(screen.keypad_application());
}

INSTANTIATE_TEST_SUITE_P(Runs, EveryByteReachesTheTerminalAsAGlyph,
                         testing::Range(0, kTypedRuns + kCommandLineRuns));

}  // namespace

// Every attribute, blinking ones included, in both kinds of locale; the run is ended by SIGTERM
// while the title blinks.
class EveryAttributeOnTheTitle : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(game_pty::QuillmarPath())) {
      GTEST_SKIP() << "the game program is not built at " << game_pty::QuillmarPath();
    }
  }
  testing_support::TempFolder folder_;
};

std::pair<std::uint8_t, std::uint8_t> BlinkingTitleCell(int i) {
  if (i == gf::kCells - 1) return {'Z', 0x07};  // drawn last: the whole screen is there
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(3 * i + 1)};
}

TEST_P(EveryAttributeOnTheTitle, ShowsGlyphsAndNothingElse) {
  const std::string locale = GetParam();
  gf::Write(folder_ / "QUILLMAR.OPN", gf::Picture(BlinkingTitleCell));
  gf::Write(folder_ / "QUILLMAR.SCR", gf::Picture(FieldCell));
  std::vector<data::QuestionRecord> bank;
  for (int n = 1; n <= 60; ++n) bank.push_back(gf::PlainQuestion(n));
  gf::Write(folder_ / "QUILLMAR.ANS", gf::Bank(bank));
  gf::Write(folder_ / "QUILLMAR.CFG", gf::Cursor(0));

  GameOnPty game({folder_.path(), {}, "xterm-256color", locale});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) { return s.At(25, 80) == U'Z'; }))
      << game.ScreenText();
  if (locale == "C.UTF-8") {
    // Blinking cells come and go; in the phase that shows them every cell has its glyph.
    ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) {
      for (int row = 1; row <= 25; ++row) {
        if (s.Row(row) != PictureRow(BlinkingTitleCell, row)) return false;
      }
      return true;
    })) << game.ScreenText();
  }
  kill(game.pid(), SIGTERM);
  EXPECT_EQ(game.WaitForExit(), 128 + SIGTERM);
  const vt::Screen screen = game.Snapshot();
  EXPECT_TRUE(screen.problems().empty()) << screen.Report(game.Output());
  EXPECT_FALSE(screen.alternate());
  EXPECT_TRUE(screen.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Locales, EveryAttributeOnTheTitle, testing::Values("C.UTF-8", "C"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "C" ? "Ascii" : "Utf8";
                         });

// A picture that is missing ends the run with a report, which comes after the terminal is given
// back (on the screen the shell uses, not the game's), and holds no control byte even when the
// game folder's name does.
TEST(FatalReportOnTheTerminal, ComesAfterTheTerminalIsRestoredAndShowsNoControlBytes) {
  if (!std::filesystem::exists(game_pty::QuillmarPath())) GTEST_SKIP() << "no game program";
  testing_support::TempFolder top;
  for (const std::string& name :
       {std::string("plain"), std::string("odd\x1b]0;owned\x07\x9b\x01\x7f\xff name")}) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::filesystem::path folder = top / name;
    std::filesystem::create_directory(folder);
    gf::Write(folder / "QUILLMAR.SCR", gf::Picture(FieldCell));
    std::vector<data::QuestionRecord> bank;
    for (int n = 1; n <= 60; ++n) bank.push_back(gf::PlainQuestion(n));
    gf::Write(folder / "QUILLMAR.ANS", gf::Bank(bank));

    GameOnPty game({folder, {}});
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.WaitForExit(), 1);
    const std::string output = game.Output();
    const std::size_t restored = output.rfind("\x1b[?1049l");
    const std::size_t report = output.find("QUILLMAR.OPN: File not found");
    ASSERT_NE(restored, std::string::npos) << "the alternate screen was never left";
    ASSERT_NE(report, std::string::npos) << testing::PrintToString(output);
    EXPECT_LT(restored, report);
    const vt::Screen screen = game.Snapshot();
    EXPECT_FALSE(screen.alternate());
    std::string shown;  // the rows run together: a long path wraps
    for (int row = 1; row <= 25; ++row) shown += screen.Row(row);
    EXPECT_NE(shown.find("QUILLMAR.OPN: File not found"), std::string::npos) << screen.Text();
    EXPECT_TRUE(screen.problems().empty()) << screen.Report(output);
  }
}
