// The round loop: the turn prompt and its keys, the hidden record display, the answer preview, the
// score row before anybody scored, and the cursor moving on after every turn.
#include "game/round_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_fixture.h"

namespace {

using play::Table;

bool RecordShown(const hosts::HeadlessPc& pc) {
  return play::RowHas(pc, 24, "Record # ");
}

TEST(TurnPrompt, EscAtTheFirstPromptEndsTheGameBeforeAnything) {
  Table t(60, 7);
  t.Seat({"ANN", "BOB"});
  t.g.players[1].score = 900;  // from a game before: reset
  t.script.On("Esc", play::TurnPrompt("ANN"), play::kEsc);
  ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
  EXPECT_EQ(t.Score(1), 0);
  EXPECT_EQ(t.Score(2), 0);
  EXPECT_EQ(t.g.order.cursor, 7);
  EXPECT_EQ(t.pc.Row(3).substr(19, 34), "ANN, hit any key to start spinner.");
  for (int c = 34; c <= 53; ++c) {
    EXPECT_EQ(t.pc.CharAt(24, c), 178);
    EXPECT_EQ(t.pc.AttrAt(24, c), 0x4C);
  }
  EXPECT_EQ(play::CountTones(t.pc, 400), 1);
}

TEST(TurnPrompt, AltNShowsTheRecordNumberUntilAnyKeyThenThePromptBeepsAgain) {
  for (pc::Key closer : {play::kEsc, play::FKey(1), play::kSpace}) {
    Table t(60, 7);
    t.Seat({"ANN"});
    std::string record_row;
    int record_attribute = 0;
    t.script.On("Alt+N", play::TurnPrompt("ANN"), pc::AltKey('n'))
        .On(
            "close",
            [&](const hosts::HeadlessPc& pc) {
              if (!RecordShown(pc)) return false;
              record_row = pc.Row(24), record_attribute = pc.AttrAt(24, 34);
              return true;
            },
            closer)
        .On(
            "Esc",
            [](const hosts::HeadlessPc& pc) {
              return !RecordShown(pc) && play::TurnPrompt("ANN")(pc);
            },
            play::kEsc);
    bool help_seen = false;
    t.script.Watch([&](hosts::HeadlessPc& pc) { help_seen |= pc.ScreenContains("Spinner help"); });
    ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
    EXPECT_TRUE(t.script.done());
    EXPECT_EQ(record_row.substr(33, 12), "Record #   7");
    EXPECT_EQ(record_attribute, 0x7C);
    EXPECT_FALSE(help_seen) << "F1 only closes the record display";
    EXPECT_EQ(play::CountTones(t.pc, 400), 2);
    for (int c = 34; c <= 51; ++c) EXPECT_EQ(t.pc.AttrAt(24, c), 0x4C);
    EXPECT_EQ(t.pc.machine().video.colour, 0x0F);
  }
}

TEST(TurnPrompt, F1ShowsTheSpinnerHelpAndF2SwitchesTheSound) {
  Table t;
  t.Seat({"ANN"});
  bool help_seen = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) { help_seen |= pc.ScreenContains("Spinner help"); });
  t.script.On("F1 and close", play::TurnPrompt("ANN"), {play::FKey(1), play::kSpace})
      .On("F2", play::TurnPrompt("ANN"), play::FKey(2))
      .On("Esc", play::TurnPrompt("ANN"), play::kEsc);
  ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(t.g.sound_mode, "");
  EXPECT_EQ(t.pc.Row(25).substr(70, 9), "Sound OFF");
  EXPECT_EQ(t.pc.AttrAt(3, 20), 0x0F) << "the prompt keeps its colours after the help page";
  EXPECT_EQ(play::CountTones(t.pc, 400), 2) << "one beep before each wait while the sound was on";
}

TEST(RoundLoop, TheAnswersStandAloneForFiftySevenTicksInEverySoundMode) {
  for (const std::string mode : {"Y", ""}) {
    Table t(60, 1, mode);
    t.Seat({"ANN"});
    std::int64_t answers_at = -1, question_at = -1;
    t.script.Watch([&](hosts::HeadlessPc& pc) {
      if (answers_at < 0 && play::RowHas(pc, 7, "A. Answer 1A")) answers_at = pc.Tick();
      if (question_at < 0 && play::RowHas(pc, 14, "Question 1 first")) question_at = pc.Tick();
    });
    t.Turn("ANN", 1, play::KeyFor(play::LetterOf(1)));
    t.script.On("Esc", play::TurnPrompt("ANN"), play::kEsc);
    ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
    EXPECT_EQ(question_at - answers_at, 3 * (1 + 18)) << "mode '" << mode << "'";
    EXPECT_EQ(t.Score(1), 100);
  }
}

TEST(RoundLoop, TheScoreRowStaysBlankUntilSomebodyScores) {
  Table t;
  t.Seat({"ANN", "BOB"});
  std::vector<std::string> row21_in_answer_waits;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::BarShown(pc) && play::BarElapsed(pc) == 0) {
      const std::string row = play::Cells(pc, 21, 19, 38);
      if (row21_in_answer_waits.empty() || row21_in_answer_waits.back() != row) {
        row21_in_answer_waits.push_back(row);
      }
    }
  });
  t.Turn("ANN", 1, play::WrongKeyFor(1));  // no points: the row is blanked after the spin
  t.script.On("continue", play::AtF5Offer, play::kSpace);
  t.Turn("BOB", 1, play::KeyFor(play::LetterOf(2)), 3);  // 100 - 10
  t.Turn("ANN", 1, play::WrongKeyFor(3));                // now the row shows the kept scores
  t.script.On("continue", play::AtF5Offer, play::kSpace);
  t.script.On("Esc", play::TurnPrompt("BOB"), play::kEsc);
  ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
  ASSERT_TRUE(t.script.done());
  const std::string blank(38, ' ');
  // Only who scored since the row was blanked shows; the others' zeros come with their next turn.
  const std::string kept = std::string(10, ' ') + "    90" + std::string(22, ' ');
  EXPECT_EQ(row21_in_answer_waits, (std::vector<std::string>{blank, kept}));
  EXPECT_EQ(t.g.order.cursor, 4) << "three turns, wrong answers included";
}

TEST(RoundLoop, KeysTypedWhileATurnEndsAreThrownAway) {
  Table t;
  t.Seat({"ANN"});
  t.Turn("ANN", 1, play::KeyFor(play::LetterOf(1)));
  // Esc typed while the score counts up must not end the game at the next prompt.
  bool pressed = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (!pressed && pc.Row(21).substr(18, 6) == "    50") {
      pc.machine().keyboard.Press(play::kEsc);
      pressed = true;
    }
  });
  t.Turn("ANN", 1, play::KeyFor(play::LetterOf(2)));
  t.script.On("Esc", play::TurnPrompt("ANN"), play::kEsc);
  ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); }));
  EXPECT_TRUE(pressed);
  EXPECT_EQ(t.Score(1), 200);
}

TEST(RoundLoop, OnePlayerPlaysTenTurnsAndTheCursorMovesOnEachTime) {
  Table t(60, 5);
  t.Seat({"ANN"});
  for (int turn = 0; turn < 10; ++turn) {
    const int question = 5 + turn;
    if (turn % 2 == 0) {
      t.Turn("ANN", 1, play::KeyFor(play::LetterOf(question)));
    } else {
      t.TimedOutTurn("ANN", 1);
      t.script.On("continue", play::AtF5Offer, play::kSpace);
    }
  }
  std::vector<std::string> rounds;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    const std::string r = pc.Row(25).substr(0, 8);
    if (r.starts_with("Round") && (rounds.empty() || rounds.back() != r)) rounds.push_back(r);
  });
  ASSERT_FALSE(t.Run([&] { game::PlayGame(t.g); })) << "returns after round ten";
  EXPECT_TRUE(t.script.done());
  EXPECT_EQ(t.g.round, 11);
  EXPECT_EQ(t.g.order.cursor, 15);
  EXPECT_EQ(t.Score(1), 500);
  ASSERT_EQ(rounds.size(), 10u);
  EXPECT_EQ(rounds.front(), "Round  1");
  EXPECT_EQ(rounds.back(), "Round 10");
}

}  // namespace
