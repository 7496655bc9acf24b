#include "hosts/terminal/screen_diff.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace hosts {
namespace {

class ScreenDiffTest : public testing::Test {
 protected:
  ScreenDiffTest() {
    for (std::size_t i = 0; i < pc::kCells; ++i) {
      page_[2 * i] = ' ';
      page_[2 * i + 1] = 0x07;
    }
  }
  void Put(int row, int column, char c, std::uint8_t attribute = 0x07) {
    page_[pc::CellOffset(row, column)] = static_cast<std::uint8_t>(c);
    page_[pc::CellOffset(row, column) + 1] = attribute;
  }
  bool Render(Frame& out, bool blink_shown = true) {
    return RenderFrame(page_, glyphs_, colours_, blink_shown, out);
  }

  pc::ScreenImage page_{};
  GlyphTable glyphs_ = GlyphTable::Unicode([](char32_t) { return 1; });
  ColourScheme colours_{ColourDepth::k256, 65536};
  Frame before_{};
  Frame after_{};
};

TEST_F(ScreenDiffTest, TwoChangedCellsAreTwoRuns) {
  Render(before_);
  Put(5, 10, 'A', 0x1E);
  Put(20, 70, 'B');
  Render(after_);
  EXPECT_EQ(ChangedRuns(before_, after_), (std::vector<CellRun>{{4, 9, 1}, {19, 69, 1}}));
}

TEST_F(ScreenDiffTest, NothingChangedNothingToDraw) {
  Put(3, 3, 'x');
  Render(before_);
  Render(after_);
  EXPECT_TRUE(ChangedRuns(before_, after_).empty());
}

TEST_F(ScreenDiffTest, NeighboursJoinButRowsDoNot) {
  Render(before_);
  Put(1, 79, 'a');
  Put(1, 80, 'b');
  Put(2, 1, 'c');
  Render(after_);
  EXPECT_EQ(ChangedRuns(before_, after_), (std::vector<CellRun>{{0, 78, 2}, {1, 0, 1}}));
}

TEST_F(ScreenDiffTest, AColourChangeAloneIsAChange) {
  Put(12, 40, 'Q', 0x07);
  Render(before_);
  Put(12, 40, 'Q', 0x70);
  Render(after_);
  EXPECT_EQ(ChangedRuns(before_, after_), (std::vector<CellRun>{{11, 39, 1}}));
}

TEST_F(ScreenDiffTest, AnUnknownTerminalIsDrawnWhole) {
  Render(after_);
  const std::vector<CellRun> runs = ChangedRuns(UnknownFrame(), after_);
  ASSERT_EQ(runs.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(runs[r], (CellRun{r, 0, 80}));
}

TEST_F(ScreenDiffTest, OnlyBlinkingCellsChangeWithThePhase) {
  Put(7, 7, 'S', 0x8F);
  Put(8, 8, ' ', 0x8F);  // a blinking blank cannot be seen to blink
  EXPECT_TRUE(Render(before_, true));
  Render(after_, false);
  EXPECT_EQ(ChangedRuns(before_, after_), (std::vector<CellRun>{{6, 6, 1}}));
}

TEST_F(ScreenDiffTest, WithoutVisibleBlinkingNoWakeUpIsNeeded) {
  Put(8, 8, ' ', 0x8F);
  Put(9, 9, 'x', 0x0F);
  EXPECT_FALSE(Render(before_));
}

// Rendering only the cells whose bytes changed gives the frame and the runs of a whole render,
// including changes that look the same (another blank, a hidden blinking cell) and whole rows.
TEST_F(ScreenDiffTest, RenderingOnlyChangedBytesAgreesWithAWholeRender) {
  std::mt19937 random(7);
  constexpr std::uint8_t kCharacters[] = {' ', 0xFF, 'A', 'B', 0};
  for (bool blink_shown : {true, false}) {
    for (int round = 0; round < 50; ++round) {
      const pc::ScreenImage was = page_;
      auto shown = std::make_unique<Frame>();
      Render(*shown, blink_shown);
      const int changes = round % 5 == 0 ? 2000 : static_cast<int>(random() % 40);
      for (int k = 0; k < changes; ++k) {
        const std::size_t i = random() % pc::kCells;
        page_[2 * i] = kCharacters[random() % 5];
        page_[2 * i + 1] = static_cast<std::uint8_t>(random() % 256);
      }
      const Frame before = *shown;
      auto whole = std::make_unique<Frame>();
      const bool blink = Render(*whole, blink_shown);
      std::vector<CellRun> runs;
      int blinking = BlinkingCells(was);
      RenderChanges(was, page_, glyphs_, colours_, blink_shown, *shown, runs, blinking);
      EXPECT_EQ(blinking, BlinkingCells(page_));
      EXPECT_EQ(blinking > 0, blink);
      EXPECT_TRUE(*shown == *whole) << "round " << round;
      EXPECT_EQ(runs, ChangedRuns(before, *whole)) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace hosts
