// The score display: the count-up writes every value in order at a pace players can follow, a
// turn without points offers F5, and the new-game mode only wipes the last game's leftovers.
#include "game/score_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play_fixture.h"

namespace {

using play::Table;

struct Scores : Table {
  Scores() : Table(60, 3) {
    Seat({"ANN", "BOB"});
    g.question = data::ReadQuestion(g.con, 3, g.order.count);
    // What a turn leaves behind for the score display: answers and question on the screen.
    for (int row : {7, 8, 9, 10, 14, 15, 16}) g.con.PrintAt("leftover text", row, 20, 15);
  }
  // Every distinct text of player `p`'s score cells, in the order they were on the screen.
  void RecordScoreCells(int p) {
    script.Watch([this, p](hosts::HeadlessPc& pc) {
      const std::string cells = pc.Row(21).substr(static_cast<std::size_t>(8 + 10 * p), 6);
      if (shown.empty() || shown.back() != cells) shown.push_back(cells);
    });
  }
  std::vector<std::string> shown;
};

std::string Formatted(int v) {  // the "##,###" look of a score
  std::string digits = std::to_string(v);
  if (v >= 1000) digits.insert(digits.size() - 3, ",");
  return std::string(6 - digits.size(), ' ') + digits;
}

TEST(RollScore, CountsUpThroughEveryValueInOrderAtAboutAThousandPointsASecond) {
  struct Case {
    int player, from, to;
  };
  for (const Case c : {Case{2, 1200, 1450}, Case{1, 0, 1000}}) {
    Scores t;
    t.RecordScoreCells(c.player);
    t.g.current_player = c.player;
    t.g.players[static_cast<std::size_t>(c.player - 1)].score = static_cast<std::int16_t>(c.to);
    t.g.previous_score = static_cast<std::int16_t>(c.from);
    const pc::Nanos start = t.pc.now();
    ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));
    std::vector<std::string> expected;
    for (int v = c.from; v <= c.to; ++v) expected.push_back(Formatted(v));
    EXPECT_EQ(t.shown, expected);
    EXPECT_EQ(t.pc.AttrAt(21, 9 + 10 * c.player), 14);
    const double seconds = static_cast<double>(t.pc.now() - start) / 1e9;
    EXPECT_NEAR(seconds, (c.to - c.from + 1) / 1000.0, 0.05);
    // Points were gained: no offer, the answer area is cleared and the work screen is this screen.
    EXPECT_FALSE(play::AtF5Offer(t.pc));
    for (int row : {7, 10, 14, 16}) EXPECT_EQ(t.pc.Row(row).substr(18, 40), std::string(40, ' '));
    EXPECT_EQ(t.g.work_screen, t.pc.machine().video.page0);
  }
}

TEST(RollScore, InfoBarStartIsRedrawnInTheDisplaysColours) {
  for (bool mono : {false, true}) {
    Scores t;
    t.g.mono_display = mono;
    t.g.con.PrintAt("Question  17", 24, 34, 0x70);
    t.g.players[0].score = 100;
    ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));
    for (int c = 34; c <= 51; ++c) {
      EXPECT_EQ(t.pc.CharAt(24, c), 178);
      EXPECT_EQ(t.pc.AttrAt(24, c), mono ? 0x0F : 0x4C);
    }
  }
}

TEST(RollScore, ATurnWithoutPointsWritesTheScoreOnceThenOffersF5) {
  Scores t;
  t.RecordScoreCells(1);
  t.g.players[0].score = t.g.previous_score = 700;
  // A key typed before the offer appears does not answer it.
  t.pc.machine().keyboard.Press(play::FKey(5));
  std::string offer_row8, offer_row9;
  t.script.On(
      "continue",
      [&](const hosts::HeadlessPc& pc) {
        if (!play::AtF5Offer(pc)) return false;
        offer_row8 = pc.Row(8), offer_row9 = pc.Row(9);
        return true;
      },
      pc::CharKey(13));
  bool revealed = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) { revealed |= play::AtReveal(pc); });
  ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));
  EXPECT_EQ(t.shown, (std::vector<std::string>{Formatted(700)}));
  EXPECT_EQ(offer_row8.substr(19, 21), "F5 for correct answer");
  EXPECT_EQ(offer_row9.substr(19, 28), "or any other key to continue");
  EXPECT_FALSE(revealed);
  EXPECT_EQ(t.pc.Row(8).substr(18, 40), std::string(40, ' ')) << "offer removed";
  EXPECT_EQ(t.g.work_screen, t.pc.machine().video.page0);
}

TEST(RollScore, F5ShowsTheAnswerAndTheFieldComesBackCleared) {
  Scores t;
  t.script.On("F5", play::AtF5Offer, play::FKey(5)).On("close", play::AtReveal, play::kSpace);
  std::string answer_row;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (play::AtReveal(pc)) answer_row = pc.Row(8);
  });
  ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));
  EXPECT_TRUE(t.script.done());
  EXPECT_EQ(answer_row.substr(19, 13), "C. Answer 3C ");
  for (int row : {7, 8, 9, 10, 14, 15, 16}) {
    EXPECT_EQ(t.pc.Row(row).substr(18, 40), std::string(40, ' ')) << row;
  }
  EXPECT_EQ(t.g.work_screen, t.pc.machine().video.page0);
}

TEST(RollScore, F2AtTheOfferSwitchesTheSoundAndContinues) {
  Scores t;
  bool revealed = false;
  t.script.Watch([&](hosts::HeadlessPc& pc) { revealed |= play::AtReveal(pc); });
  t.script.On("F2", play::AtF5Offer, play::FKey(2));
  ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));
  EXPECT_EQ(t.g.sound_mode, "");
  EXPECT_EQ(t.pc.Row(25).substr(70, 9), "Sound OFF");
  EXPECT_EQ(t.g.work_screen, t.pc.machine().video.page0) << "the snapshot holds the new status";
  EXPECT_FALSE(revealed);
}

TEST(RollScore, NewGameModeWipesTheOldScoresAndRoundAndKeepsTheWorkScreen) {
  Scores t;
  t.g.con.PrintAt(" 1,250     4,000    10,000       750", 21, 19, 14);
  t.g.con.PrintAt("Round 10", 25, 1, 15);
  const pc::ScreenImage work = t.g.work_screen;
  t.g.new_game_flag = true;
  t.g.previous_score = 300;                            // the last answer of the game before
  ASSERT_FALSE(t.Run([&] { game::RollScore(t.g); }));  // reads no key: a wait would stall
  EXPECT_FALSE(t.g.new_game_flag);
  for (int c = 19; c <= 56; ++c) {
    EXPECT_EQ(t.pc.CharAt(21, c), ' ');
    EXPECT_EQ(t.pc.AttrAt(21, c), 14);
  }
  for (int c = 1; c <= 9; ++c) {
    EXPECT_EQ(t.pc.CharAt(25, c), ' ');
    EXPECT_EQ(t.pc.AttrAt(25, c), 14);
  }
  EXPECT_EQ(t.pc.CharAt(24, 34), 178);
  EXPECT_EQ(t.pc.Row(7).substr(19, 13), "leftover text") << "nothing else is cleared";
  EXPECT_EQ(t.g.work_screen, work);
}

}  // namespace
