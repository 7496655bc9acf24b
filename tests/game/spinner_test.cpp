// The spinner: where the light stops, how long it takes in every sound mode, and what else it
// touches on the screen.
#include "game/spinner.h"

#include <gtest/gtest.h>

#include <vector>

#include "play_fixture.h"

namespace {

using play::Table;

int LitSlot(const hosts::HeadlessPc& pc) {
  int lit = 0;
  for (int slot = 1; slot <= 18; ++slot) {
    if (pc.AttrAt(slot + 3, 68) == 112) {
      if (lit != 0) return -1;  // more than one
      lit = slot;
    }
  }
  return lit;
}

struct StopCase {
  int lit_at_key;  // the slot alight when the key is seen
  int stop_slot;
  int value;
};

class SpinnerStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(SpinnerStops, NineSlotsPastTheLitOneAtTheSpinningPace) {
  const StopCase c = GetParam();
  Table t;
  t.script.On("stop", play::SpinnerLit(c.lit_at_key), play::kSpace);
  game::SpinOutcome outcome{};
  ASSERT_FALSE(t.Run([&] { outcome = game::Spin(t.g); }));
  EXPECT_EQ(outcome, game::SpinOutcome::kStopped);
  EXPECT_EQ(t.g.spun_value, c.value);
  EXPECT_EQ(LitSlot(t.pc), c.stop_slot) << "the result stays lit, alone";
  EXPECT_EQ(t.pc.Row(3).substr(18, 39), std::string(39, ' ')) << "prompt line blanked";
  // Two ticks a slot while it spins (the pause and the click), then 45 ticks of slowing pauses
  // and nine clicks.
  EXPECT_EQ(t.pc.Tick(), 2 * c.lit_at_key + 45 + 9);
}

INSTANTIATE_TEST_SUITE_P(Slots, SpinnerStops,
                         ::testing::Values(StopCase{1, 10, 100}, StopCase{9, 18, 250},
                                           StopCase{18, 9, 1000}, StopCase{6, 15, 750},
                                           StopCase{13, 4, 500}, StopCase{17, 8, 100}));

TEST(Spinner, AKeyAlreadyWaitingStopsItAfterOneStepAndTheSlowPhaseWalksDownInOrder) {
  Table t;
  std::vector<int> lit_after_prompt;
  t.script.Watch([&](hosts::HeadlessPc& pc) {
    if (!play::RowHas(pc, 3, "Hit any key")) {
      const int lit = LitSlot(pc);
      if (lit > 0 && (lit_after_prompt.empty() || lit_after_prompt.back() != lit)) {
        lit_after_prompt.push_back(lit);
      }
    }
  });
  for (int spin = 0; spin < 2; ++spin) {  // every spin starts again at the top
    lit_after_prompt.clear();
    t.pc.Queue(" ");
    ASSERT_FALSE(t.Run([&] { game::Spin(t.g); }));
    EXPECT_EQ(t.g.spun_value, 100);
    EXPECT_EQ(lit_after_prompt, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  }
}

TEST(Spinner, EverySoundModeKeepsThePaceAndOnlyTheSoundedOnesClick) {
  for (const std::string mode : {"Y", "O", ""}) {
    Table t(60, 1, mode);
    t.pc.Queue(" ");
    ASSERT_FALSE(t.Run([&] { game::Spin(t.g); }));
    EXPECT_EQ(t.pc.Tick(), 2 + 45 + 9) << "mode '" << mode << "'";
    EXPECT_EQ(play::CountTones(t.pc, 200), mode.empty() ? 0 : 10) << "mode '" << mode << "'";
    EXPECT_EQ(t.pc.Tones().size(), static_cast<std::size_t>(play::CountTones(t.pc, 200)));
  }
}

TEST(Spinner, EscWhileSpinningEndsTheGameWithoutSlowingDown) {
  Table t;
  t.g.spun_value = -1;
  t.script.On("Esc", play::SpinnerLit(5), play::kEsc);
  game::SpinOutcome outcome{};
  ASSERT_FALSE(t.Run([&] { outcome = game::Spin(t.g); }));
  EXPECT_EQ(outcome, game::SpinOutcome::kEscape);
  EXPECT_EQ(t.g.spun_value, -1);
  EXPECT_EQ(t.pc.Tick(), 10);
}

TEST(Spinner, FunctionAndCursorKeysStopItLikeAnyOtherKey) {
  for (pc::Key key : {play::FKey(1), play::FKey(2), pc::ExtendedKey(pc::Scan::kUp),
                      pc::ExtendedKey(pc::Scan::kHome)}) {
    Table t;
    bool help_seen = false;
    t.script.Watch([&](hosts::HeadlessPc& pc) { help_seen |= pc.ScreenContains("help"); });
    t.script.On("key", play::SpinnerLit(3), key);
    ASSERT_FALSE(t.Run([&] { game::Spin(t.g); }));
    EXPECT_EQ(t.g.spun_value, play::kSlotValue[12]);
    EXPECT_EQ(t.g.sound_mode, "Y") << "F2 does not toggle the sound here";
    EXPECT_FALSE(help_seen);
  }
}

TEST(Spinner, WritesOnlyTheSpinnerColumnAndThePromptLine) {
  Table t;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      t.pc.machine().video.Char(r, c) = static_cast<std::uint8_t>('a' + (r + c) % 26);
      t.pc.machine().video.Attr(r, c) = static_cast<std::uint8_t>(r * 3 + c);
    }
  }
  const pc::ScreenImage before = t.pc.machine().video.page0;
  t.script.On("stop", play::SpinnerLit(7), play::kSpace);
  ASSERT_FALSE(t.Run([&] { game::Spin(t.g); }));
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool spinner = r >= 4 && r <= 21 && c >= 68 && c <= 71;
      const bool prompt = r == 3 && c >= 19 && c <= 57;
      if (spinner || prompt) continue;
      const std::size_t at = pc::CellOffset(r, c);
      ASSERT_EQ(t.pc.machine().video.page0[at], before[at]) << r << "," << c;
      ASSERT_EQ(t.pc.machine().video.page0[at + 1], before[at + 1]) << r << "," << c;
    }
  }
  for (int slot = 1; slot <= 18; ++slot) {
    EXPECT_EQ(t.pc.Row(slot + 3).substr(67, 4),
              (play::kSlotValue[slot] == 1000 ? "" : " ") + std::to_string(play::kSlotValue[slot]));
  }
}

}  // namespace
