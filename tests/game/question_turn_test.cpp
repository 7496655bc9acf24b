// The question turn: what the answers and the question look like, the countdown and its exact key
// checks, the penalty, the outcomes with their sounds, and the screen that reveals the answer.
#include "game/question_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/music.h"
#include "play_fixture.h"

namespace {

using play::Table;

// A table with one player "Bob" about to answer the question at `cursor` (question `cursor`).
struct Turn : Table {
  explicit Turn(int cursor = 17, std::string mode = "Y") : Table(60, cursor, std::move(mode)) {
    Seat({"Bob"});
    g.spun_value = 500;
  }
  // ShowAnswers and ShowQuestion, then TakeAnswer; start_tick is when the answer wait began.
  game::AnswerOutcome Answer() {
    game::AnswerOutcome outcome{};
    EXPECT_FALSE(Run([&] {
      game::ShowAnswers(g);
      game::ShowQuestion(g);
      start_tick = pc.Tick();
      pc.ClearTones();  // from here on, the sounds of the answer alone
      outcome = game::TakeAnswer(g);
    }));
    return outcome;
  }
  std::int64_t start_tick = 0;
};

TEST(ShowAnswers, GreetsThePlayerThenShowsTheAnswersRoundAndQuestionNumber) {
  Turn t;
  t.g.round = 1;
  std::int64_t greeting_tick = -1, answers_tick = -1;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (greeting_tick < 0 && play::RowHas(pc, 3, "OK Bob")) greeting_tick = pc.Tick();
    if (answers_tick < 0 && play::RowHas(pc, 7, "A. ")) answers_tick = pc.Tick();
  });
  ASSERT_FALSE(t.Run([&] {
    game::ShowAnswers(t.g);
    t.pc.machine().Pump();  // one more look at the screen
  }));
  EXPECT_EQ(t.pc.Row(3).substr(19, 32), "OK Bob, here's your 500 pointer.");
  EXPECT_EQ(answers_tick - greeting_tick, 18) << "the greeting stands alone for a second";
  const char* letters = "ABCD";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.pc.Row(7 + i).substr(19, 27),
              std::string(1, letters[i]) + ". " +
                  play::Padded(std::string("Answer 17") + letters[i], 24));
    EXPECT_EQ(t.pc.AttrAt(7 + i, 46), 15);
  }
  EXPECT_EQ(t.pc.Row(25).substr(0, 8), "Round  1");
  EXPECT_EQ(t.pc.Row(24).substr(33, 12), "Question  17");
  EXPECT_EQ(t.pc.AttrAt(24, 34), 0x70);
  EXPECT_EQ(t.pc.machine().video.colour, 0x0F);
  EXPECT_EQ(t.g.question.lines[0], play::Padded("Question 17 first line", 36));
}

TEST(ShowAnswers, TheSoundFieldSaysOnOnlyInFullSound) {
  for (const std::string mode : {"Y", "O", ""}) {
    Turn t(17, mode);
    t.g.round = 10;
    ASSERT_FALSE(t.Run([&] { game::ShowAnswers(t.g); }));
    EXPECT_EQ(t.pc.Row(25).substr(70, 9), mode == "Y" ? "Sound ON " : "Sound OFF");
    EXPECT_EQ(t.pc.Row(25).substr(0, 8), "Round 10");
  }
}

TEST(ShowQuestion, ShowsTheThreeLinesBeepsAndPauses) {
  Turn t;
  t.g.question = data::ReadQuestion(t.g.con, 5, t.g.order.count);
  const std::int64_t start = t.pc.Tick();
  ASSERT_FALSE(t.Run([&] { game::ShowQuestion(t.g); }));
  EXPECT_EQ(t.pc.Row(14).substr(19, 36), play::Padded("Question 5 first line", 36));
  EXPECT_EQ(t.pc.Row(16).substr(19, 36), play::Padded("third line of 5", 36));
  EXPECT_EQ(play::CountTones(t.pc, 400), 1);
  EXPECT_EQ(t.pc.Tick() - start, 2 + 12);
}

// The points a correct answer earns by how far the countdown has gone when its key comes.
struct PenaltyCase {
  int elapsed;  // bar cells gone when the key is handed over
  int look;     // which look for a key, counted from when that bar state shows
  int points;
};

class Penalty : public ::testing::TestWithParam<PenaltyCase> {};

TEST_P(Penalty, FivePointsPerCompletedStep) {
  const PenaltyCase c = GetParam();
  Turn t;
  int seen = 0;
  t.script.On(
      "answer",
      [&](const hosts::HeadlessPc& pc) { return play::BarAt(c.elapsed)(pc) && ++seen == c.look; },
      pc::CharKey(play::KeyFor(play::LetterOf(17))));
  t.g.players[0].score = 1200;
  EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
  EXPECT_EQ(t.g.previous_score, 1200);
  EXPECT_EQ(t.Score(1), 1200 + c.points);
}

// After a cell goes, the checks come in the order: answer check, (penalty added), answer check,
// then the next step's answer check and its first full check.
INSTANTIATE_TEST_SUITE_P(Countdown, Penalty,
                         ::testing::Values(PenaltyCase{0, 1, 500}, PenaltyCase{1, 1, 500},
                                           PenaltyCase{1, 2, 495}, PenaltyCase{2, 1, 495},
                                           PenaltyCase{7, 3, 465}, PenaltyCase{20, 1, 405},
                                           PenaltyCase{20, 2, 400}));

TEST(TakeAnswer, ACorrectAnswerShowsCorrectPlaysTheTuneAndWaits) {
  Turn t;
  bool correct_blinking = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    // Cells, not the row's text: the bar's glyph at column 10 is more than one byte of UTF-8.
    if (play::Cells(pc, 3, 36, 7) == "CORRECT" && pc.AttrAt(3, 36) == 0x8F) correct_blinking = true;
  });
  t.script.On("answer", play::BarAt(0), pc::CharKey(play::KeyFor(play::LetterOf(17))));
  EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
  EXPECT_TRUE(correct_blinking);
  EXPECT_EQ(t.Score(1), 500);
  EXPECT_EQ(play::CountTones(t.pc, console::NoteFrequency(3, 9)), 4) << "A";
  EXPECT_EQ(play::CountTones(t.pc, console::NoteFrequency(3, 7)), 3) << "G";
  EXPECT_EQ(play::CountTones(t.pc, 100), 0);
  // Cleared afterwards: the message line and the bar column.
  EXPECT_EQ(t.pc.Row(3).substr(18, 39), std::string(39, ' '));
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(t.pc.CharAt(row, 10), ' ');
    EXPECT_EQ(t.pc.AttrAt(row, 10), 0);
  }
  EXPECT_EQ(t.pc.machine().video.colour, 0x0F);
}

TEST(TakeAnswer, CorrectAnswerCuesInTheQuieterModesKeepThePause) {
  // Some sound: one short beep and a pause instead of the tune; silent: the pause alone.
  for (const std::string mode : {"O", ""}) {
    Turn t(17, mode);
    std::int64_t key_tick = -1;
    t.script.Watch([&](hosts::HeadlessPc& pc) {
      if (key_tick < 0 && play::RowHas(pc, 3, "CORRECT")) key_tick = pc.Tick();
    });
    t.script.On("answer", play::BarAt(0), pc::CharKey(play::KeyFor(play::LetterOf(17))));
    EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
    EXPECT_EQ(t.Score(1), 500);
    EXPECT_EQ(play::CountTones(t.pc, 400), mode == "O" ? 1 : 0);
    EXPECT_EQ(t.pc.Tones().size(), static_cast<std::size_t>(play::CountTones(t.pc, 400)));
    EXPECT_EQ(t.pc.Tick() - key_tick, (mode == "O" ? 2 : 0) + 18 + 24) << "mode '" << mode << "'";
  }
}

TEST(TakeAnswer, ShiftedLettersAndLettersTypedBeforeCapsLockCountAsWrong) {
  {
    Turn t;  // Caps Lock on: Shift with the right letter gives a small letter
    t.g.players[0].score = 300;
    t.script.On("answer", play::BarAt(0),
                pc::CharKey(static_cast<std::uint8_t>(play::LetterOf(17))));
    EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
    EXPECT_EQ(t.Score(1), 300);
    EXPECT_EQ(t.g.previous_score, 300);
    EXPECT_EQ(play::CountTones(t.pc, 100), 1) << "the buzz";
  }
  {
    Turn t;  // typed during the preview, before Caps Lock was ever on
    t.g.question = data::ReadQuestion(t.g.con, 17, t.g.order.count);
    t.pc.machine().keyboard.Press(
        pc::CharKey(static_cast<std::uint8_t>(play::KeyFor(play::LetterOf(17)))));
    game::AnswerOutcome outcome{};
    ASSERT_FALSE(t.Run([&] { outcome = game::TakeAnswer(t.g); }));
    EXPECT_EQ(outcome, game::AnswerOutcome::kAnswered);
    EXPECT_EQ(t.Score(1), 0);
    EXPECT_TRUE(t.pc.machine().keyboard.caps_lock) << "and Caps Lock stays on";
  }
}

TEST(TakeAnswer, AnswerChecksThrowAwayEscAndFunctionKeys) {
  Turn t;
  // Handed over one per look: Esc at the first check, an answer check; F2 and F1 at the full
  // checks that follow; none of them does anything.
  t.script.On(
      "keys", play::BarAt(0),
      {play::kEsc, play::FKey(2), play::FKey(1), pc::CharKey(play::KeyFor(play::LetterOf(17)))});
  EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
  EXPECT_EQ(t.Score(1), 500);
  EXPECT_EQ(t.g.sound_mode, "Y");
}

TEST(TakeAnswer, EscDuringTheWaitEndsTheGame) {
  Turn t;
  t.script.PressLater("Esc mid-step", play::BarAt(3), 7, play::kEsc);
  EXPECT_EQ(t.Answer(), game::AnswerOutcome::kEscape);
  EXPECT_EQ(t.Score(1), 0);
}

TEST(TakeAnswer, TimeOutAfterTwentyStepsOfNineteenTicksInEveryMode) {
  for (const std::string mode : {"Y", ""}) {
    Turn t(17, mode);
    t.g.players[0].score = 250;
    t.g.previous_score = -7;
    std::vector<int> elapsed_seen;
    bool contiguous_from_top = true;
    t.script.Watch([&](hosts::HeadlessPc& pc) {
      if (!play::BarShown(pc)) return;
      const int n = play::BarElapsed(pc);
      for (int row = 3; row <= 22; ++row) {
        if ((pc.CharAt(row, 10) == 178) != (row < 3 + n)) contiguous_from_top = false;
      }
      if (elapsed_seen.empty() || elapsed_seen.back() != n) elapsed_seen.push_back(n);
      if (n > 0 && pc.AttrAt(3, 10) != 76) contiguous_from_top = false;
    });
    EXPECT_EQ(t.Answer(), game::AnswerOutcome::kTimedOut);
    EXPECT_EQ(t.pc.Tick() - t.start_tick, 20 * 19) << "mode '" << mode << "'";
    EXPECT_EQ(t.Score(1), 250);
    EXPECT_EQ(t.g.previous_score, 250);
    std::vector<int> expected;
    for (int n = 0; n <= 20; ++n) expected.push_back(n);
    EXPECT_EQ(elapsed_seen, expected);
    EXPECT_TRUE(contiguous_from_top);
    EXPECT_EQ(play::CountTones(t.pc, 200), mode.empty() ? 0 : 20) << "only the clicks";
    EXPECT_EQ(t.pc.Tones().size(), static_cast<std::size_t>(play::CountTones(t.pc, 200)));
    EXPECT_EQ(t.pc.CharAt(22, 10), ' ');
  }
}

TEST(TakeAnswer, MonochromeElapsedCellsAreBlackOnBlack) {
  Turn t;
  t.g.mono_display = true;
  int elapsed_attribute = -1;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::BarShown(pc) && play::BarElapsed(pc) == 4) elapsed_attribute = pc.AttrAt(4, 10);
  });
  t.script.On("answer", play::BarAt(5), pc::CharKey(play::WrongKeyFor(17)));
  EXPECT_EQ(t.Answer(), game::AnswerOutcome::kAnswered);
  EXPECT_EQ(elapsed_attribute, 0);
}

TEST(RevealAnswer, ShowsTheRightAnswerAndPutsTheScreenBack) {
  Turn t(18);  // question 18's answer is B
  t.g.question = data::ReadQuestion(t.g.con, 18, t.g.order.count);
  t.g.con.PrintAt("something underneath", 8, 30, 0x1E);
  const pc::ScreenImage before = t.pc.machine().video.page0;
  std::string answer_row, continue_row, title_row, question_row;
  t.script.On(
      "close",
      [&](const hosts::HeadlessPc& pc) {
        if (!play::AtReveal(pc)) return false;
        title_row = pc.Row(7), answer_row = pc.Row(8), continue_row = pc.Row(10),
        question_row = pc.Row(14);
        return true;
      },
      play::FKey(2));
  ASSERT_FALSE(t.Run([&] { game::RevealAnswer(t.g); }));
  EXPECT_EQ(title_row.substr(19, 22), "The correct answer is:");
  EXPECT_EQ(answer_row.substr(19, 27), "B. " + play::Padded("Answer 18B", 24));
  EXPECT_EQ(continue_row.substr(24, 23), "Hit any key to continue");
  EXPECT_EQ(question_row.substr(19, 22), "Question 18 first line");
  EXPECT_EQ(t.pc.machine().video.page0, before);
  EXPECT_EQ(t.g.sound_mode, "") << "F2 also switched the sound";
}

}  // namespace
