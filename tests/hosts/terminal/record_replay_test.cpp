// A game played in the terminal with QUILLMAR_RECORD replays on the headless PC to the same
// scores, high scores and exit status, and to the screens the terminal showed at every prompt.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/common/run_record.h"
#include "hosts/headless/replay.h"
#include "pc/files.h"
#include "support/game_folder.h"
#include "support/game_pty.h"
#include "support/order_file.h"
#include "support/temp_folder.h"

namespace {

namespace gf = game_folder;
using game_pty::GameOnPty;

// The rows of a screen without their trailing blanks, as a terminal's model and the headless
// PC both give them.
std::string Trimmed(const std::string& row) {
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(RecordInTheTerminal, ReplaysToTheSameScoresAndScreens) {
  testing_support::TempFolder folder, data;
  std::vector<data::QuestionRecord> bank;
  for (int n = 1; n <= 60; ++n) bank.push_back(gf::PlainQuestion(n));  // every answer is A
  const std::string title = gf::Picture([](int i) -> std::pair<std::uint8_t, std::uint8_t> {
    return {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  });
  const std::string field = gf::Picture([](int) -> std::pair<std::uint8_t, std::uint8_t> {
    return {' ', 0x07};
  });
  for (const testing_support::TempFolder* f : {&folder, &data}) {
    gf::Write(*f / "QUILLMAR.OPN", title);
    gf::Write(*f / "QUILLMAR.SCR", field);
    gf::Write(*f / "QUILLMAR.ANS", gf::Bank(bank));
  }
  gf::Write(folder / "QUILLMAR.QUE", testing_support::IdentityOrder(60));
  gf::Write(folder / "QUILLMAR.CFG", gf::Cursor(1));
  const std::filesystem::path record_file = folder / "record.txt";

  GameOnPty::Options options{folder.path(), {"NOSOUND", "P:JO"}};
  options.environment = {"QUILLMAR_RECORD=" + record_file.string()};
  GameOnPty game(options);
  ASSERT_TRUE(game.started());
  // The terminal's screen at every prompt the game sleeps at, just before a key is typed there.
  std::vector<std::vector<std::string>> shown;
  const auto type_at_prompt = [&](const std::string& key) {
    ASSERT_TRUE(game_pty::WaitUntilSleepingForAKey(game.pid())) << game.ScreenText();
    const vt::Screen screen = game.Snapshot();
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(Trimmed(screen.Row(r)));
    shown.push_back(rows);
    game.Type(key);
  };
  ASSERT_TRUE(game.WaitForText(1, "ABCDEFG")) << game.ScreenText();
  type_at_prompt(" ");
  for (const char* answer : {"a", "b"}) {  // one right (the game's Caps Lock makes it A), one not
    ASSERT_TRUE(game.WaitForText(3, "JO, hit any key to start spinner.")) << game.ScreenText();
    type_at_prompt(" ");
    ASSERT_TRUE(game.WaitForText(3, "Hit any key to stop spinner.")) << game.ScreenText();
    game.Type(" ");
    ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) { return s.Cells(22, 10, 1) == "█"; }))
        << game.ScreenText();
    game.Type(answer);
    if (std::string(answer) == "b") {
      ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) {
        return s.Row(8).find("F5 for correct answer") != std::string::npos;
      })) << game.ScreenText();
      type_at_prompt("x");
    }
  }
  ASSERT_TRUE(game.WaitForText(3, "JO, hit any key to start spinner.")) << game.ScreenText();
  type_at_prompt("\x1b");
  ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) {
    return s.Row(14).find("Play again") != std::string::npos;
  })) << game.ScreenText();
  type_at_prompt("n");
  ASSERT_TRUE(game.WaitFor([](const vt::Screen& s) {
    return s.Row(21).find("Exit to DOS") != std::string::npos;
  })) << game.ScreenText();
  type_at_prompt("y");
  ASSERT_EQ(game.WaitForExit(), 0) << game.ScreenText();

  const auto bytes = pc::ReadFile(pc::Dos(folder.path()), "record.txt", hosts::kRecordLimit);
  hosts::RecordError error;
  const auto record = hosts::ParseRecord(std::string(bytes.begin(), bytes.end()), &error);
  ASSERT_TRUE(record) << error.line << ": " << error.message;
  const std::vector<hosts::RecordEvent> claims = hosts::RecordClaims(*record);
  ASSERT_EQ(claims.size(), 3u);  // the game, the high scores written, the end
  EXPECT_GT(claims[0].scores.at(0).score, 0);

  std::vector<std::vector<std::string>> replayed;
  hosts::ReplayOptions replay;
  replay.data = data.path();
  replay.on_key_wait = [&](const hosts::HeadlessPc& pc, std::size_t, pc::Prompt, bool timed) {
    if (timed) return;
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(Trimmed(pc.Row(r)));
    replayed.push_back(rows);
  };
  const hosts::ReplayResult result =
      hosts::Replay(*record, replay, [](pc::Machine& machine, std::string_view words) {
        auto g = std::make_unique<game::GameState>(machine);
        game::RunQuillmar(*g, words);
      });
  EXPECT_EQ(result.claims, claims);
  const auto difference = hosts::FirstDifference(*record, result);
  EXPECT_FALSE(difference) << *difference;
  ASSERT_EQ(replayed.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    for (std::size_t r = 0; r < 25; ++r) {
      EXPECT_EQ(replayed[i][r], shown[i][r]) << "prompt " << i + 1 << ", row " << r + 1;
    }
  }
}

}  // namespace
