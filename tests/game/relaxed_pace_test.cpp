// The relaxed pace: twice the time to answer and to read the answers, the same points for the same
// steps of the countdown, and a high-score table of its own beside the classic one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "e2e/short_game.h"
#include "play_fixture.h"

namespace {

using play::Table;

// The tick at which the screen first showed each count of elapsed bar cells, the tick the answers
// appeared at and the tick the question followed them.
struct Timeline {
  std::map<int, std::int64_t> elapsed_at;
  std::int64_t answers_at = -1;
  std::int64_t question_at = -1;
};

Timeline TimedOutTurn(bool relaxed) {
  Table t;
  t.g.relaxed = relaxed;
  t.Seat({"JO"});
  Timeline line;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::BarShown(pc)) line.elapsed_at.emplace(play::BarElapsed(pc), pc.Tick());
    if (line.answers_at < 0 && play::RowHas(pc, 7, "A. Answer 1A")) line.answers_at = pc.Tick();
    if (line.question_at < 0 && play::RowHas(pc, 14, "Question 1 first line")) {
      line.question_at = pc.Tick();
    }
  });
  t.TimedOutTurn("JO", 1);
  t.script.On("go on", play::AtF5Offer, play::kSpace)
      .On("end", play::TurnPrompt("JO"), play::kEsc)
      .On("leave", play::AtExitPrompt, pc::CharKey('y'));
  EXPECT_EQ(t.Play(), 0);
  return line;
}

TEST(RelaxedPace, TheCountdownsStepsAndThePreviewLastTwiceAsLong) {
  const Timeline classic = TimedOutTurn(false);
  const Timeline relaxed = TimedOutTurn(true);
  ASSERT_EQ(classic.elapsed_at.size(), 21u);  // 0 to 20 cells gone
  ASSERT_EQ(relaxed.elapsed_at.size(), 21u);
  for (int cell = 1; cell <= 20; ++cell) {
    const std::int64_t classic_step = classic.elapsed_at.at(cell) - classic.elapsed_at.at(cell - 1);
    const std::int64_t relaxed_step = relaxed.elapsed_at.at(cell) - relaxed.elapsed_at.at(cell - 1);
    EXPECT_EQ(classic_step, 19) << "cell " << cell;
    EXPECT_EQ(relaxed_step, 38) << "cell " << cell;
  }
  EXPECT_EQ(relaxed.question_at - relaxed.answers_at,
            2 * (classic.question_at - classic.answers_at))
      << "the answers stand alone twice as long";
}

struct LateAnswer {
  int elapsed;
  int penalty;
};
class RelaxedPenalty : public ::testing::TestWithParam<LateAnswer> {};

TEST_P(RelaxedPenalty, FivePointsPerStepAsAtTheClassicPace) {
  for (const bool relaxed : {false, true}) {
    Table t;
    t.g.relaxed = relaxed;
    t.Seat({"JO"});
    t.Turn("JO", 18, play::KeyFor(play::LetterOf(1)), GetParam().elapsed);  // 1000 points
    t.script.On("end", play::TurnPrompt("JO"), play::kEsc)
        .On("no", play::AtPlayAgain, pc::CharKey('n'))
        .On("leave", play::AtExitPrompt, pc::CharKey('y'));
    EXPECT_EQ(t.Play(), 0);
    EXPECT_EQ(t.Score(1), 1000 - GetParam().penalty) << (relaxed ? "relaxed" : "classic");
  }
}

INSTANTIATE_TEST_SUITE_P(Countdown, RelaxedPenalty,
                         ::testing::Values(LateAnswer{0, 0}, LateAnswer{5, 20}, LateAnswer{12, 55},
                                           LateAnswer{20, 95}));

TEST(RelaxedPace, FromTheCommandLineItSaysSoAndKeepsItsOwnTable) {
  testing_support::TempFolder folder;
  short_game::SetUpFolder(folder.path());
  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(7);
  short_game::Player player = short_game::OneTurnAndLeave();
  std::string status;
  std::string box_title;
  player.Watch([&](const hosts::HeadlessPc& p) {
    if (play::RowHas(p, 3, "hit any key to start spinner.")) status = p.Row(25).substr(60, 7);
    if (play::RowHas(p, 1, "High Scores")) box_title = play::Cells(p, 1, 29, 22);
  });
  player.Attach(pc);
  const short_game::Outcome o = short_game::Run(g, "nosound relaxed");
  ASSERT_TRUE(o.end) << (o.stalled ? *o.stalled : "");
  EXPECT_EQ(o.end->status, 0);
  EXPECT_TRUE(g.relaxed);
  EXPECT_EQ(status, "Relaxed");
  EXPECT_EQ(box_title, " Relaxed High Scores. ");
  // The relaxed table has the game's score; the classic one is as it was.
  const std::string relaxed_table = folder.Read("QUILLMAR.WRX");
  EXPECT_EQ(relaxed_table.substr(0, 4), "JO\r\n");
  EXPECT_EQ(std::count(relaxed_table.begin(), relaxed_table.end(), '\n'), 10);
  EXPECT_EQ(folder.Read("QUILLMAR.WIN"), testing_support::OldHighScores());
}

TEST(RelaxedPace, AClassicGameLeavesTheRelaxedTableAlone) {
  testing_support::TempFolder folder;
  short_game::SetUpFolder(folder.path());
  folder.Write("QUILLMAR.WRX", "ZED\r\n 9000 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  hosts::HeadlessPc pc(folder.path());
  game::GameState g(pc.machine());
  g.random.FixSeed(7);
  short_game::Player player = short_game::OneTurnAndLeave();
  player.Attach(pc);
  const short_game::Outcome o = short_game::Run(g, "nosound");
  ASSERT_TRUE(o.end);
  EXPECT_EQ(folder.Read("QUILLMAR.WRX"),
            "ZED\r\n 9000 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n");
  EXPECT_EQ(folder.Read("QUILLMAR.WIN").substr(0, 4), "JO\r\n");
}

}  // namespace
