// The frame writer against an xterm-like description: the exact bytes of small frames, where a
// byte saved or a sequence missed shows at once.
#include "hosts/terminal/frame_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace hosts {
namespace {

TerminalCodes XtermCodes(bool utf8 = true) {
  TerminalCodes c;
  c.move = [](int row, int column) {
    return "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  };
  c.column = [](int column) { return "\033[" + std::to_string(column + 1) + "G"; };
  c.right = [](int cells) { return "\033[" + std::to_string(cells) + "C"; };
  for (int n = 0; n < 256; ++n) {
    c.foreground.push_back("\033[38;5;" + std::to_string(n) + "m");
    c.background.push_back("\033[48;5;" + std::to_string(n) + "m");
  }
  c.default_colours = "\033[39;49m";
  c.reset = "\033(B\033[m";
  c.bold = "\033[1m";
  c.enter_line_drawing = "\033(0";
  c.leave_line_drawing = "\033(B";
  c.line_drawing_map = "qqxx";
  c.hide_cursor = "\033[?25l";
  c.underline_cursor = "\033[3 q\033[?25h";
  c.block_cursor = "\033[1 q\033[?25h";
  c.utf8 = utf8;
  return c;
}

// Pair 1 is colour 1 on 2, pair 2 colour 1 on 3, pair 3 colour 4 on 5.
const std::vector<ColourPair> kPairs = {{1, 1, 2}, {2, 1, 3}, {3, 4, 5}};

class FrameWriterTest : public testing::Test {
 protected:
  void SetUp() override { Make(XtermCodes()); }
  void Make(TerminalCodes codes) {
    writer_ = FrameWriter(std::move(codes), kPairs);
    frame_.fill(Cell{Glyph{U' ', 0}, CellStyle{}});
    writer_.Reset();                                 // colours known: the terminal's normal ones
    writer_.Frame(frame_, {}, 0, 0, CursorState{});  // and the cursor hidden
  }
  void Put(int row, int column, std::u32string_view text, std::uint16_t pair, bool bold = false) {
    for (char32_t c : text) {
      Cell& cell = frame_[static_cast<std::size_t>(row) * pc::kColumns + column++];
      cell.glyph = Glyph{c, 0};
      cell.style = CellStyle{};
      cell.style.pair = pair;
      cell.style.bold = bold;
    }
  }
  std::string Write(const std::vector<CellRun>& runs, CursorState cursor = {}) {
    return writer_.Frame(frame_, runs, 0, 0, cursor);
  }

  FrameWriter writer_;
  Frame frame_{};
};

TEST_F(FrameWriterTest, ARunIsOneMoveOneMergedColourChangeAndItsCharacters) {
  Put(2, 30, U"ABCD", 1);
  EXPECT_EQ(Write({{2, 30, 4}}), "\033[3;31H\033[38;5;1;48;5;2mABCD");
  // Back along the row by column address; only the background differs.
  Put(2, 30, U"WX", 2);
  EXPECT_EQ(Write({{2, 30, 2}}), "\033[31G\033[48;5;3mWX");
}

TEST_F(FrameWriterTest, ShortGapsAreWrittenAgainAndLongOnesJumped) {
  Put(5, 10, U"ABCDEF", 1);
  Write({{5, 10, 6}});
  // Changes at 10-11 and 14-15: the two cells between are cheaper to write than to jump.
  Put(5, 10, U"ab", 1);
  Put(5, 14, U"ef", 1);
  EXPECT_EQ(Write({{5, 10, 2}, {5, 14, 2}}), "\033[11GabCDef");
  // Far along the same row the column address is shortest.
  Put(5, 70, U"Z", 1);
  EXPECT_EQ(Write({{5, 10, 1}, {5, 70, 1}}), "\033[11Ga\033[71GZ");
}

TEST_F(FrameWriterTest, AnAttributeTurnedOffResetsAndSetsTheColoursAgain) {
  Put(0, 0, U"B", 3, true);
  EXPECT_EQ(Write({{0, 0, 1}}), "\033[1;1H\033[1;38;5;4;48;5;5mB");
  Put(0, 1, U"n", 3, false);
  EXPECT_EQ(Write({{0, 1, 1}}), "\033(B\033[m\033[38;5;4;48;5;5mn");
  // Back to the terminal's own colours.
  Put(0, 2, U"d", 0);
  EXPECT_EQ(Write({{0, 2, 1}}), "\033[39;49md");
}

TEST_F(FrameWriterTest, LineDrawingPiecesUseTheAlternateSetWithoutUtf8) {
  Make(XtermCodes(false));
  Cell& line = frame_[0];
  line.glyph = Glyph{U'-', 'q'};
  Cell& unknown = frame_[1];
  unknown.glyph = Glyph{U'+', 'n'};  // not in this terminal's map: the ASCII stand-in
  Put(0, 2, U"x", 0);
  EXPECT_EQ(Write({{0, 0, 3}}), "\033[1;1H\033(0q\033(B+x");
  Make(XtermCodes(true));
  frame_[0].glyph = Glyph{U'─', 0};
  EXPECT_EQ(Write({{0, 0, 1}}), "\033[1;1H\xE2\x94\x80");
}

TEST_F(FrameWriterTest, TheRightMarginAndTheLastCell) {
  Put(0, 79, U"R", 0);
  Put(1, 0, U"S", 0);
  // After the last column the cursor may have wrapped or not: the next cell is addressed.
  EXPECT_EQ(Write({{0, 79, 1}, {1, 0, 1}}), "\033[1;80HR\033[2;1HS");
  TerminalCodes codes = XtermCodes();
  codes.last_cell_safe = false;
  Make(codes);
  Put(24, 78, U"YZ", 0);
  EXPECT_EQ(Write({{24, 78, 2}}), "\033[25;79HY") << "the bottom-right cell would scroll";
}

TEST_F(FrameWriterTest, TheCursorIsPlacedAndShapedOnlyWhenItChanges) {
  EXPECT_EQ(Write({}, {1, 9, 19}), "\033[10;20H\033[3 q\033[?25h");
  EXPECT_EQ(Write({}, {1, 9, 19}), "");
  EXPECT_EQ(Write({}, {2, 9, 19}), "\033[1 q\033[?25h");
  EXPECT_EQ(Write({}, {0, 3, 3}), "\033[?25l") << "a hidden cursor is not moved";
  writer_.Forget();
  Put(0, 0, U"A", 0);
  // Nothing is assumed after Forget: colours reset, the line-drawing set left, the cursor hidden.
  EXPECT_EQ(Write({{0, 0, 1}}, {0, 0, 0}), "\033[1;1H\033(B\033[mA\033[?25l");
}

}  // namespace
}  // namespace hosts
