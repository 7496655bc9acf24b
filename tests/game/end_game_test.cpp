// The end of a game: who wins, the two prompts as a table of keys and outcomes, what is saved on
// each way out, and the reshuffle before a new game when the order runs low.
#include "game/end_game.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "play_fixture.h"

namespace {

using play::Table;

struct Ending : Table {
  explicit Ending(std::vector<int> scores, int bank_size = 60, int cursor = 5)
      : Table(bank_size, cursor) {
    Seat({"ANN", "BOBBY", "CAT", "DONALDSO"});
    g.player_count = static_cast<int>(scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i)
      g.players[i].score = static_cast<std::int16_t>(scores[i]);
    g.order.cursor =
        static_cast<std::int16_t>(cursor + 3);  // three questions asked since the start
    script.Watch([this](hosts::HeadlessPc& pc) {
      if (play::RowHas(pc, 12, "And the winner is")) winner_row = play::Cells(pc, 13, 1, 80);
      exit_prompt_seen |= play::AtExitPrompt(pc);
    });
  }
  // EndGame once: nullopt when it returned to start a new game, else the exit status.
  std::optional<int> End() {
    return Run([&] { game::EndGame(g); });
  }
  bool WinFileExists() const { return std::filesystem::exists(folder / "QUILLMAR.WIN"); }
  bool Shuffled() const {
    return folder.Read("QUILLMAR.QUE") != testing_support::IdentityOrder(g.order.count);
  }

  std::string winner_row;
  bool exit_prompt_seen = false;
};

struct WinnerCase {
  std::vector<int> scores;
  std::string winner;
  int column;
};

class Winner : public ::testing::TestWithParam<WinnerCase> {};

TEST_P(Winner, HighestScoreLowestNumberCentredOnTheBox) {
  const WinnerCase c = GetParam();
  Ending t(c.scores);
  t.script.On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.End(), 0);
  ASSERT_FALSE(t.winner_row.empty());
  const std::size_t at = static_cast<std::size_t>(c.column - 1);
  EXPECT_EQ(t.winner_row.substr(at, c.winner.size()), c.winner);
  EXPECT_EQ(t.winner_row[at - 1], ' ');
}

INSTANTIATE_TEST_SUITE_P(Scores, Winner,
                         ::testing::Values(WinnerCase{{800, 1000, 1000, 200}, "BOBBY", 38},
                                           WinnerCase{{0, 0, 0, 5}, "DONALDSO", 36},
                                           WinnerCase{{300, 300}, "ANN", 38},
                                           WinnerCase{{10, 20, 30}, "CAT", 38}));

TEST(EndGame, TheWinnerBoxAndItsPrompt) {
  Ending t({0, 450});
  std::string rows[5];
  int attributes[3] = {};
  t.script.On(
      "yes",
      [&](const hosts::HeadlessPc& pc) {
        if (!play::AtPlayAgain(pc)) return false;
        for (int i = 0; i < 5; ++i) rows[i] = play::Cells(pc, 10 + i, 1, 80);
        attributes[0] = pc.AttrAt(10, 25), attributes[1] = pc.AttrAt(12, 32),
        attributes[2] = pc.AttrAt(14, 32);
        return true;
      },
      pc::CharKey('Y'));
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_EQ(rows[0].substr(24, 3), "\xC9\xCD\xCD") << "the double frame";
  EXPECT_EQ(rows[2].substr(31, 17), "And the winner is");
  EXPECT_EQ(rows[3].substr(37, 5), "BOBBY");
  EXPECT_EQ(rows[4].substr(31, 16), "Play again (Y/N)");
  EXPECT_EQ(attributes[0], 30);
  EXPECT_EQ(attributes[1], 30);
  EXPECT_EQ(attributes[2], 31);
}

// Every step of the file layer with the clock and the program's time it was made at.
class FileStepClock : public pc::FileFaults {
 public:
  explicit FileStepClock(hosts::HeadlessPc& pc) : pc_(pc) {}
  int Inject(pc::FileStep step, const std::filesystem::path& path) override {
    if (step == pc::FileStep::kWrite || step == pc::FileStep::kRename) {
      writes.push_back({path.filename().string(), pc_.now(), pc_.Now()});
    }
    return 0;
  }
  struct Write {
    std::string name;
    pc::Nanos clock, program;
  };
  std::vector<Write> writes;

 private:
  hosts::HeadlessPc& pc_;
};

// The program runs ahead of the clock through the prompt's beep as a real host lets it; a key
// typed during the winner box's pause is waiting when the prompt looks, and the scores it saves
// are written only once the clock has got to the PC time of the write: after the beep.
TEST(EndGame, NoFileIsWrittenBeforeItsPcTimeWhenTheProgramRunsAhead) {
  Ending t({0, 450});
  t.pc.RunAheadAsRealHostsDo();
  FileStepClock steps(t.pc);
  t.pc.machine().dos.file_faults = &steps;
  pc::Nanos prompt_shown = -1;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (prompt_shown < 0 && play::AtPlayAgain(pc)) prompt_shown = pc.now();
  });
  t.script.PressLater(
      "Y in the pause",
      [](const hosts::HeadlessPc& pc) {
        return play::RowHas(pc, 12, "And the winner is") && !play::AtPlayAgain(pc);
      },
      5, pc::CharKey('Y'));
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_TRUE(t.script.done());
  EXPECT_GT(t.pc.run_ahead().pauses_ahead(), 0u) << "the beep ran ahead";
  ASSERT_GE(prompt_shown, 0);
  int score_writes = 0;
  for (const auto& w : steps.writes) {
    EXPECT_EQ(w.clock, w.program) << w.name << " written before its PC time";
    if (w.name.starts_with("QUILLMAR.WIN")) {
      ++score_writes;
      EXPECT_GE(w.clock, prompt_shown + pc::TickStart(2)) << "before the prompt's beep ended";
    }
  }
  EXPECT_GT(score_writes, 0);
  EXPECT_GT(t.pc.run_ahead().catch_ups(hosts::RunAhead::Tell::kFile), 0u);
}

// The keys at the two prompts and where they lead.
struct PromptCase {
  std::vector<int> scores;
  std::vector<pc::Key> keys;  // handed over one per look once the first prompt shows
  std::optional<int> status;  // nullopt: a new game starts
  bool exit_prompt;           // the exit prompt came up
  bool scores_recorded;       // QUILLMAR.WIN was written
  int beeps;                  // prompt beeps in all, the winner box's included
};

class Prompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompts, LeadWhereTheyShould) {
  const PromptCase c = GetParam();
  Ending t(c.scores);
  t.script.On(
      "keys",
      [](const hosts::HeadlessPc& pc) { return play::AtPlayAgain(pc) || play::AtExitPrompt(pc); },
      c.keys);
  EXPECT_EQ(t.End(), c.status);
  EXPECT_TRUE(t.script.done());
  EXPECT_EQ(t.pc.QueuedKeys(), 0u) << "every key was read";
  EXPECT_EQ(t.exit_prompt_seen, c.exit_prompt);
  EXPECT_EQ(t.WinFileExists(), c.scores_recorded);
  EXPECT_EQ(play::CountTones(t.pc, 400), c.beeps);
  if (!c.status) {
    EXPECT_TRUE(t.g.new_game_flag);
  }
}

const pc::Key kEnter = pc::CharKey(13);

INSTANTIATE_TEST_SUITE_P(
    Keys, Prompts,
    ::testing::Values(
        PromptCase{{100}, play::Keys("Y"), std::nullopt, false, true, 2},
        PromptCase{{100}, play::Keys("y"), std::nullopt, false, true, 2},
        // Ignored keys do not beep; F5 is one of them.
        PromptCase{{100},
                   {kEnter, play::kSpace, pc::CharKey('q'), play::FKey(5), pc::CharKey('y')},
                   std::nullopt,
                   false,
                   true,
                   2},
        PromptCase{{100}, play::Keys("nn"), std::nullopt, true, false, 3},
        PromptCase{{100}, play::Keys("Nn"), std::nullopt, true, false, 3},
        PromptCase{{100}, {play::kEsc, pc::CharKey('N')}, std::nullopt, true, false, 3},
        PromptCase{{100}, play::Keys("nY"), 0, true, true, 4},
        PromptCase{{100}, {play::kEsc, play::kEsc}, 0, true, true, 4},
        PromptCase{{100},
                   {pc::CharKey('N'), kEnter, pc::CharKey('x'), pc::CharKey('y')},
                   0,
                   true,
                   true,
                   4},
        // Nobody scored: straight to the exit prompt, no winner box.
        PromptCase{{0, 0}, play::Keys("n"), std::nullopt, true, false, 1},
        PromptCase{{0, 0}, {play::kEsc}, 0, true, true, 2}));

TEST(EndGame, F1AtTheExitPromptShowsItsHelpAndThePromptBeepsAgain) {
  Ending t({0});
  bool help_seen = false;
  t.script.Watch(
      [&](hosts::HeadlessPc& pc) { help_seen |= pc.ScreenContains("Exit to DOS help"); });
  t.script.On("F1 then close", play::AtExitPrompt, {play::FKey(1), play::kSpace})
      .On("leave", play::AtExitPrompt, pc::CharKey('Y'));
  EXPECT_EQ(t.End(), 0);
  EXPECT_TRUE(help_seen);
  EXPECT_EQ(play::CountTones(t.pc, 400), 2 + 1) << "two prompt beeps and the one before farewell";
}

TEST(EndGame, F1AtThePlayAgainPromptShowsItsHelp) {
  Ending t({40});
  bool help_seen = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) { help_seen |= pc.ScreenContains("Play again help"); });
  t.script.On("F1 then close", play::AtPlayAgain, {play::FKey(1), play::kSpace})
      .On("again", play::AtPlayAgain, pc::CharKey('y'));
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_TRUE(help_seen);
}

TEST(EndGame, F2SwitchesTheSoundAndThePromptBeepsInTheNewMode) {
  Ending t({40});
  // On to off: the repeated prompt is silent. Off to on: it beeps.
  t.script.On("off", play::AtPlayAgain, play::FKey(2))
      .On("on", play::AtPlayAgain, play::FKey(2))
      .On("again", play::AtPlayAgain, pc::CharKey('y'));
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_EQ(play::CountTones(t.pc, 400), 3);
  EXPECT_EQ(t.g.sound_mode, "Y");
  EXPECT_EQ(t.pc.Row(25).substr(70, 9), "Sound ON ");
}

TEST(EndGame, AKeyPressedBeforeThePlayAgainQuestionShowsAnswersIt) {
  Ending t({40});
  const std::int64_t start = t.pc.Tick();
  t.pc.PressAt(start + 10, pc::CharKey('y'));  // within the beep and the 18-tick pause
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_TRUE(t.WinFileExists());
  EXPECT_EQ(t.pc.Tick() - start, 2 + 18 + 2 + 36) << "beep, pause, beep, the high-score pause";
}

TEST(EndGame, PlayingAgainRecordsTheScoresAndTheCursor) {
  Ending t({1200, 300});
  t.script.On("again", play::AtPlayAgain, pc::CharKey('y'));
  std::string box_top;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::RowHas(pc, 1, "High Scores to date.")) box_top = pc.Row(2);
  });
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_EQ(t.folder.Read("QUILLMAR.WIN"),
            "ANN\r\n 1200 \r\nBOBBY\r\n 300 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  EXPECT_EQ(t.SavedCursor(), 8);
  EXPECT_EQ(t.g.order.saved_cursor, 8);
  EXPECT_EQ(t.g.order.cursor, 8);
  EXPECT_NE(box_top.find("ANN"), std::string::npos);
  EXPECT_FALSE(t.Shuffled());
}

TEST(EndGame, PlayingMoreRecordsNothing) {
  Ending t({1200});
  const std::string cfg = t.folder.Read("QUILLMAR.CFG");
  t.script.On("no, no", play::AtPlayAgain, play::Keys("nn"));
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_FALSE(t.WinFileExists());
  EXPECT_EQ(t.folder.Read("QUILLMAR.CFG"), cfg);
  EXPECT_EQ(t.g.order.cursor, 8);
}

TEST(EndGame, LeavingSavesTheCursorAndTheScoresThenSaysFarewell) {
  Ending t({0, 650});
  t.script.On("no", play::AtPlayAgain, pc::CharKey('n'))
      .On("leave", play::AtExitPrompt, play::kEsc);
  std::string score_box_row;
  bool farewell_seen = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::RowHas(pc, 1, "High Scores to date.")) score_box_row = play::Cells(pc, 2, 1, 80);
    farewell_seen |= play::RowHas(pc, 9, "Thanks for Playing Quillmar 95");
  });
  EXPECT_EQ(t.End(), 0);
  EXPECT_TRUE(farewell_seen);
  EXPECT_EQ(t.SavedCursor(), 8);
  EXPECT_EQ(score_box_row.substr(29, 5), "BOBBY");
  EXPECT_EQ(score_box_row.substr(44, 6), "   650");
  EXPECT_EQ(t.folder.Read("QUILLMAR.WIN").substr(0, 14), "BOBBY\r\n 650 \r\n");
}

// The order is rebuilt before a new game when no more than 40 of its entries are left.
struct ShuffleCase {
  std::vector<pc::Key> keys;  // play again (needs a winner) or play more
  int cursor;
  bool shuffles;
};

class Reshuffle : public ::testing::TestWithParam<ShuffleCase> {};

TEST_P(Reshuffle, AtTheThreshold) {
  const ShuffleCase c = GetParam();
  Ending t({100}, 300, 200);
  t.g.order.cursor = static_cast<std::int16_t>(c.cursor);
  t.script.On("keys", play::AtPlayAgain, c.keys);
  EXPECT_EQ(t.End(), std::nullopt);
  EXPECT_EQ(t.Shuffled(), c.shuffles);
  EXPECT_EQ(t.g.order.cursor, c.shuffles ? 1 : c.cursor);
  EXPECT_EQ(t.SavedCursor(), c.shuffles ? 1 : (c.keys.size() == 1 ? c.cursor : 200));
  EXPECT_EQ(t.g.order.Current(), c.shuffles ? static_cast<int>(t.g.order.order[1]) : c.cursor);
}

INSTANTIATE_TEST_SUITE_P(Cursor, Reshuffle,
                         ::testing::Values(ShuffleCase{play::Keys("y"), 261, true},
                                           ShuffleCase{play::Keys("y"), 260, false},
                                           ShuffleCase{play::Keys("nn"), 261, true},
                                           ShuffleCase{play::Keys("nn"), 260, false}));

}  // namespace
