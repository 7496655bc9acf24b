#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/headless/headless_pc.h"

namespace {

using pc::AdapterAnswers;

// ---- DetectMonitor ----

struct MonitorCase {
  const char* name;
  AdapterAnswers answers;
  int code;
  std::uint16_t segment;
  std::uint16_t retrace_port;
};

AdapterAnswers Answers(std::uint8_t crtc, bool toggles, std::optional<std::uint8_t> combination,
                       std::optional<AdapterAnswers::Ega> ega) {
  AdapterAnswers a;
  a.crtc_port_low = crtc;
  a.retrace_bit_toggles = toggles;
  a.display_combination = combination;
  a.ega = ega;
  return a;
}

constexpr std::uint8_t kMono = 0xB4;  // BIOS byte of the monochrome controller
constexpr std::uint8_t kColour = 0xD4;
constexpr std::optional<std::uint8_t> kNoAnswer = std::nullopt;
constexpr std::optional<AdapterAnswers::Ega> kNoEga = std::nullopt;
constexpr AdapterAnswers::Ega kEgaColour{0x09, 0};  // switches 1001: not both of bits 1, 2
constexpr AdapterAnswers::Ega kEgaMono{0x0B, 1};    // switches 1011: not both
constexpr AdapterAnswers::Ega kEgaColourBoth{0x06, 0};
constexpr AdapterAnswers::Ega kEgaMonoBoth{0x06, 1};

const MonitorCase kMonitorCases[] = {
    {"PlainMonochromeAdapter", Answers(kMono, false, kNoAnswer, kNoEga), 1, 0xB000, 0},
    {"MonochromeWithEgaBothSwitchesMono", Answers(kMono, false, kNoAnswer, kEgaMonoBoth), 1, 0xB000,
     0},
    {"MonochromeWithOtherDisplayCode", Answers(kMono, false, 0x01, kNoEga), 1, 0xB000, 0},
    {"Hercules", Answers(kMono, true, kNoAnswer, kNoEga), 2, 0xB000, 0},
    {"HerculesBeforeAnyBiosQuestion", Answers(kMono, true, 0x07, kEgaColour), 2, 0xB000, 0},
    {"Cga", Answers(kColour, false, kNoAnswer, kNoEga), 3, 0xB800, 0x3DA},
    {"CgaAfterEgaBothSwitchesMono", Answers(kColour, false, kNoAnswer, kEgaMonoBoth), 3, 0xB800,
     0x3DA},
    {"EgaMonochromeOnMonoController", Answers(kMono, false, kNoAnswer, kEgaMono), 4, 0xB000, 0},
    {"EgaMonochromeOnColourController", Answers(kColour, false, kNoAnswer, kEgaMono), 4, 0xB800, 0},
    {"EgaColour", Answers(kColour, false, kNoAnswer, kEgaColour), 5, 0xB800, 0},
    {"EgaColourOnMonoController", Answers(kMono, false, kNoAnswer, kEgaColour), 5, 0xB000, 0},
    {"EgaColourBehindOtherDisplayCode", Answers(kColour, false, 0x04, kEgaColour), 5, 0xB800, 0},
    {"VgaMonochrome", Answers(kMono, false, 0x07, kNoEga), 6, 0xB000, 0},
    {"VgaColourCodeOnMonoController", Answers(kMono, false, 0x08, kNoEga), 6, 0xB000, 0},
    {"VgaColour", Answers(kColour, false, 0x08, kEgaColour), 7, 0xB800, 0},
    {"McgaMonochrome", Answers(kColour, false, 0x0B, kNoEga), 8, 0xB800, 0},
    {"McgaColour", Answers(kColour, false, 0x0C, kNoEga), 9, 0xB800, 0},
    {"AnyOtherDisplayCode", Answers(kColour, false, 0x01, kNoEga), 9, 0xB800, 0},
    {"EgaColourOtherSwitches", Answers(kColour, false, kNoAnswer, kEgaColourBoth), 10, 0xB800, 0},
    {"EgaColourOtherSwitchesMonoController", Answers(kMono, false, kNoAnswer, kEgaColourBoth), 10,
     0xB000, 0},
    {"VgaMonochromeOnColourController", Answers(kColour, false, 0x07, kNoEga), 11, 0xB800, 0},
};

class DetectMonitorTest : public testing::TestWithParam<MonitorCase> {};

TEST_P(DetectMonitorTest, GivesTheCodeSegmentAndRetraceWait) {
  hosts::HeadlessPc pc;
  pc.machine().video.adapter = GetParam().answers;
  console::Console con(pc.machine());
  EXPECT_EQ(con.DetectMonitor(), GetParam().code);
  EXPECT_EQ(con.video_state().monitor_code, GetParam().code);
  EXPECT_EQ(con.video_state().video_segment, GetParam().segment);
  EXPECT_EQ(con.video_state().retrace_port, GetParam().retrace_port);
}

INSTANTIATE_TEST_SUITE_P(Adapters, DetectMonitorTest, testing::ValuesIn(kMonitorCases),
                         [](const testing::TestParamInfo<MonitorCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(DetectMonitor, TheHeadlessHostIsAColourOrAMonochromeVga) {
  hosts::HeadlessPc colour;
  EXPECT_EQ(console::Console(colour.machine()).DetectMonitor(), 7);
  hosts::HeadlessPc mono;
  mono.SetMonochrome(true);
  EXPECT_EQ(console::Console(mono.machine()).DetectMonitor(), 6);
}

TEST(DetectMonitor, LooksAtTheAdapterOnlyOnce) {
  hosts::HeadlessPc pc;
  console::Console con(pc.machine());
  ASSERT_EQ(con.DetectMonitor(), 7);
  pc.SetMonochrome(true);
  EXPECT_EQ(con.DetectMonitor(), 7);
  EXPECT_EQ(con.video_state().video_segment, 0xB800);
}

TEST(DetectMonitor, MonochromeCodes) {
  std::vector<int> mono;
  for (int code = 1; code <= 11; ++code) {
    if (console::IsMonochromeMonitor(code)) mono.push_back(code);
  }
  EXPECT_EQ(mono, (std::vector<int>{1, 2, 4, 6, 8}));
}

// ---- Direct writers ----

class VideoTest : public testing::Test {
 protected:
  hosts::HeadlessPc pc;
  console::Console con{pc.machine()};

  pc::ScreenImage& Page() { return pc.machine().video.page0; }
  // Every cell gets a character and an attribute that tell it apart from its neighbours, so that
  // a stray store shows.
  void Scribble() {
    for (std::size_t i = 0; i < pc::kCells; ++i) {
      Page()[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
      Page()[2 * i + 1] = static_cast<std::uint8_t>(1 + i % 254);
    }
  }
  // The character bytes of `count` cells from (row, column), read on across row ends.
  std::string Cells(int row, int column, int count) {
    std::string bytes;
    const pc::ScreenImage& page = pc.machine().video.page0;
    for (std::size_t at = pc::CellOffset(row, column); count-- > 0; at += 2) {
      bytes += static_cast<char>(page[at]);
    }
    return bytes;
  }
  // The cells outside the rectangle are as in `before`.
  void ExpectOutsideUnchanged(const pc::ScreenImage& before, int top, int left, int bottom,
                              int right) {
    for (int r = 1; r <= pc::kRows; ++r) {
      for (int c = 1; c <= pc::kColumns; ++c) {
        if (r >= top && r <= bottom && c >= left && c <= right) continue;
        const std::size_t o = pc::CellOffset(r, c);
        ASSERT_EQ(Page()[o], before[o]) << "character at " << r << "," << c;
        ASSERT_EQ(Page()[o + 1], before[o + 1]) << "attribute at " << r << "," << c;
      }
    }
  }
};

TEST_F(VideoTest, PrintAtWritesCharactersAndAttributeWithoutMovingTheCursor) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.MoveCursor(7, 7);
  con.PrintAt("Hello", 3, 20, 0x1E);
  EXPECT_EQ(Cells(3, 20, 5), "Hello");
  for (int c = 20; c <= 24; ++c) EXPECT_EQ(pc.AttrAt(3, c), 0x1E);
  ExpectOutsideUnchanged(before, 3, 20, 3, 24);
  EXPECT_EQ(con.CursorRow(), 7);
  EXPECT_EQ(con.CursorColumn(), 7);
}

TEST_F(VideoTest, PrintAtOfAnEmptyTextChangesNothing) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.PrintAt("", 10, 10, 0x70);
  EXPECT_EQ(Page(), before);
}

TEST_F(VideoTest, PrintAtRunsOnIntoTheNextRow) {
  con.PrintAt("abcdef", 4, 78, 7);
  EXPECT_EQ(Cells(4, 78, 3), "abc");
  EXPECT_EQ(Cells(5, 1, 3), "def");
}

TEST_F(VideoTest, PrintAtOnTheLastRowFillsItToTheEnd) {
  con.PrintAt("123456", 25, 75, 0x4F);
  EXPECT_EQ(Cells(25, 75, 6), "123456");
  EXPECT_EQ(pc.AttrAt(25, 80), 0x4F);
}

TEST_F(VideoTest, TextPastTheLastCellIsCut) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.PrintAt(std::string(5000, '#'), 25, 75, 0x4F);  // a sanitizer build catches stray stores
  EXPECT_EQ(Cells(25, 75, 6), "######");
  ExpectOutsideUnchanged(before, 25, 75, 25, 80);
}

TEST_F(VideoTest, BoxesBelowTheLastRowAreCut) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.ClearBox(24, 1, 30, 80, 0x07);
  con.DrawBox(23, 5, 40, 20, console::kDoubleFrame, 0x07);
  std::vector<std::uint8_t> saved(2 * 8 * 80, 0xEE);
  con.SaveRegion(24, 1, 31, 80, saved);
  EXPECT_EQ(saved[2 * 80 * 2], 0xEE);  // the third row of the region would be row 26
  con.RestoreRegion(24, 1, 31, 80, std::vector<std::uint8_t>(2 * 8 * 80, 'z'));
  EXPECT_EQ(Cells(24, 1, 3), "zzz");
  EXPECT_EQ(Cells(25, 78, 3), "zzz");
  ExpectOutsideUnchanged(before, 23, 1, 25, 80);
}

TEST_F(VideoTest, SingleCellStoresStayInsideThePage) {
  Scribble();
  const std::uint8_t first_attribute = Page()[1];
  con.PutVideoWord(3998, 'w', 0x2A);
  con.PutVideoByte(0, 'b');
  EXPECT_EQ(pc.CharAt(25, 80), 'w');
  EXPECT_EQ(pc.AttrAt(25, 80), 0x2A);
  EXPECT_EQ(pc.CharAt(1, 1), 'b');
  EXPECT_EQ(pc.AttrAt(1, 1), first_attribute);
  const pc::ScreenImage before = Page();
  for (int offset : {4000, 4001, 8000, -1, -2, 65535}) {
    con.PutVideoByte(offset, '!');
    con.PutVideoWord(offset, '!', 0x11);
  }
  EXPECT_EQ(Page(), before);
}

TEST_F(VideoTest, Attribute255WritesCharactersOnly) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.PrintAt("keep", 2, 2, console::kKeepAttribute);
  con.ClearBox(5, 5, 7, 9, console::kKeepAttribute);
  con.DrawBox(10, 10, 14, 20, console::kSingleFrame, console::kKeepAttribute);
  con.PrintAt("x", 20, 1, 255 + 256);  // only the low byte counts
  EXPECT_EQ(Cells(2, 2, 4), "keep");
  EXPECT_EQ(Cells(6, 5, 5), "     ");
  EXPECT_EQ(pc.CharAt(10, 10), 218);
  EXPECT_EQ(pc.CharAt(20, 1), 'x');
  for (std::size_t i = 1; i < pc::kScreenBytes; i += 2) ASSERT_EQ(Page()[i], before[i]) << i;
}

TEST_F(VideoTest, ClearBoxBlanksTheRectangleOnly) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.ClearBox(4, 10, 6, 30, 0x17);
  for (int r = 4; r <= 6; ++r) {
    EXPECT_EQ(Cells(r, 10, 21), std::string(21, ' '));
    for (int c = 10; c <= 30; ++c) EXPECT_EQ(pc.AttrAt(r, c), 0x17);
  }
  ExpectOutsideUnchanged(before, 4, 10, 6, 30);
}

TEST_F(VideoTest, ClearBoxOfOneCell) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.ClearBox(12, 40, 12, 40, 0);
  EXPECT_EQ(pc.CharAt(12, 40), ' ');
  EXPECT_EQ(pc.AttrAt(12, 40), 0);
  ExpectOutsideUnchanged(before, 12, 40, 12, 40);
}

TEST_F(VideoTest, DrawBoxFramesAndLeavesTheInside) {
  Scribble();
  const pc::ScreenImage before = Page();
  con.DrawBox(1, 1, 9, 80, console::kSingleFrame, 112);
  EXPECT_EQ(pc.CharAt(1, 1), 218);
  EXPECT_EQ(pc.CharAt(1, 80), 191);
  EXPECT_EQ(pc.CharAt(9, 1), 192);
  EXPECT_EQ(pc.CharAt(9, 80), 217);
  for (int c = 2; c <= 79; ++c) {
    EXPECT_EQ(pc.CharAt(1, c), 196) << c;
    EXPECT_EQ(pc.CharAt(9, c), 196) << c;
  }
  for (int r = 2; r <= 8; ++r) {
    EXPECT_EQ(pc.CharAt(r, 1), 179) << r;
    EXPECT_EQ(pc.CharAt(r, 80), 179) << r;
  }
  for (int r = 1; r <= 9; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r == 1 || r == 9 || c == 1 || c == 80) {
        EXPECT_EQ(pc.AttrAt(r, c), 112) << r << "," << c;
      }
    }
  }
  ExpectOutsideUnchanged(before, 1, 1, 9, 80);
  for (int r = 2; r <= 8; ++r) {
    for (int c = 2; c <= 79; ++c) {
      const std::size_t o = pc::CellOffset(r, c);
      ASSERT_EQ(Page()[o], before[o]);
      ASSERT_EQ(Page()[o + 1], before[o + 1]);
    }
  }
}

struct StyleCase {
  int style;
  // horizontal, vertical, top-left, top-right, bottom-left, bottom-right
  std::array<std::uint8_t, 6> pieces;
};

class FrameStyleTest : public VideoTest, public testing::WithParamInterface<StyleCase> {};

TEST_P(FrameStyleTest, DrawsTheSixPieces) {
  con.DrawBox(5, 10, 8, 14, GetParam().style, 7);
  const auto& p = GetParam().pieces;
  const std::array<std::uint8_t, 6> drawn = {pc.CharAt(5, 12), pc.CharAt(6, 10), pc.CharAt(5, 10),
                                             pc.CharAt(5, 14), pc.CharAt(8, 10), pc.CharAt(8, 14)};
  EXPECT_EQ(drawn, p);
  EXPECT_EQ(pc.CharAt(8, 11), p[0]);
  EXPECT_EQ(pc.CharAt(7, 14), p[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FrameStyleTest,
    testing::Values(StyleCase{1, {196, 179, 218, 191, 192, 217}},
                    StyleCase{2, {205, 186, 201, 187, 200, 188}},
                    StyleCase{3, {205, 179, 213, 184, 212, 190}},
                    StyleCase{4, {196, 186, 214, 183, 211, 189}},
                    StyleCase{42, {42, 42, 42, 42, 42, 42}}, StyleCase{0, {0, 0, 0, 0, 0, 0}},
                    StyleCase{256 + 2, {205, 186, 201, 187, 200, 188}},  // the low byte counts
                    StyleCase{5, {5, 5, 5, 5, 5, 5}}));

TEST_F(VideoTest, SaveThenRestoreGivesTheScreenBack) {
  Scribble();
  const pc::ScreenImage before = Page();
  std::vector<std::uint8_t> saved(2 * 5 * 30);
  con.SaveRegion(8, 20, 12, 49, saved);
  con.ClearBox(1, 1, 25, 80, 0x70);
  con.PrintAt("scribbled over", 10, 25, 0x0F);
  con.RestoreRegion(8, 20, 12, 49, saved);
  for (int r = 8; r <= 12; ++r) {
    for (int c = 20; c <= 49; ++c) {
      const std::size_t o = pc::CellOffset(r, c);
      ASSERT_EQ(Page()[o], before[o]) << r << "," << c;
      ASSERT_EQ(Page()[o + 1], before[o + 1]) << r << "," << c;
    }
  }
  EXPECT_EQ(pc.CharAt(7, 20), ' ');  // only the rectangle comes back
}

TEST_F(VideoTest, SavedRegionIsPackedRowByRow) {
  Scribble();
  std::vector<std::uint8_t> saved(2 * 2 * 3, 0);
  con.SaveRegion(2, 3, 3, 5, saved);
  std::vector<std::uint8_t> expected;
  for (int r : {2, 3}) {
    for (int c : {3, 4, 5}) {
      expected.push_back(pc.CharAt(r, c));
      expected.push_back(pc.AttrAt(r, c));
    }
  }
  EXPECT_EQ(saved, expected);
  // Restored elsewhere, the same cells appear in the same arrangement.
  con.RestoreRegion(20, 70, 21, 72, saved);
  EXPECT_EQ(Cells(20, 70, 3), Cells(2, 3, 3));
  EXPECT_EQ(Cells(21, 70, 3), Cells(3, 3, 3));
  EXPECT_EQ(pc.AttrAt(21, 72), pc.AttrAt(3, 5));
}

TEST_F(VideoTest, LastRowSavesIntoOneHundredSixtyBytes) {
  Scribble();
  std::vector<std::uint8_t> saved(170, 0xEE);
  con.SaveRegion(25, 1, 25, 80, saved);
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + 160, Page().begin() + 24 * 160));
  EXPECT_EQ(saved[160], 0xEE);
}

TEST_F(VideoTest, WholeScreenRegionIsAScreenImage) {
  Scribble();
  pc::ScreenImage image{};
  con.SaveScreen(image);
  EXPECT_EQ(image, Page());
  pc::ScreenImage other{};
  other[0] = 'Q';
  other[3999] = 0x5A;
  con.RestoreScreen(other);
  EXPECT_EQ(Page(), other);
}

TEST_F(VideoTest, ABufferTooShortGetsOnlyWhatFits) {
  Scribble();
  const pc::ScreenImage before = Page();
  std::vector<std::uint8_t> small(5, 0xEE);  // two whole cells and a byte
  con.SaveRegion(1, 1, 2, 80, small);
  EXPECT_EQ(small, (std::vector<std::uint8_t>{before[0], before[1], before[2], before[3], 0xEE}));
  con.RestoreRegion(1, 1, 2, 80, std::vector<std::uint8_t>(5, 'r'));
  EXPECT_EQ(Cells(1, 1, 3), std::string("rr") + static_cast<char>(before[4]));
}

TEST_F(VideoTest, DirectWritersDetectTheAdapterFirst) {
  std::vector<std::uint8_t> buffer(2);
  const std::vector<std::function<void(console::Console&)>> writers = {
      [](console::Console& c) { c.PrintAt("x", 1, 1, 7); },
      [](console::Console& c) { c.PrintAtCursor("x", 7, -1); },
      [](console::Console& c) { c.ClearBox(1, 1, 1, 1, 7); },
      [](console::Console& c) { c.DrawBox(1, 1, 3, 3, 1, 7); },
      [&buffer](console::Console& c) { c.SaveRegion(1, 1, 1, 1, buffer); },
      [&buffer](console::Console& c) { c.RestoreRegion(1, 1, 1, 1, buffer); },
  };
  for (std::size_t i = 0; i < writers.size(); ++i) {
    console::Console fresh(pc.machine());
    writers[i](fresh);
    EXPECT_EQ(fresh.video_state().monitor_code, 7) << "writer " << i;
  }
  console::Console stores(pc.machine());
  stores.PutVideoWord(0, 'x', 7);
  stores.PutVideoByte(2, 'y');
  EXPECT_EQ(stores.video_state().monitor_code, 0);
}

TEST_F(VideoTest, PrintAtCursorWritesAtTheCursorOfTheActivePage) {
  con.MoveCursor(12, 30);
  con.PrintAtCursor("here", 0x1F, -1);
  EXPECT_EQ(Cells(12, 30, 4), "here");
  EXPECT_EQ(pc.AttrAt(12, 33), 0x1F);
  con.PrintAtCursor("page0", 0x1F, 0);
  EXPECT_EQ(Cells(12, 30, 5), "page0");
  EXPECT_EQ(con.CursorRow(), 12);
  EXPECT_EQ(con.CursorColumn(), 30);
}

// ---- Cursor-based output ----

TEST_F(VideoTest, SetColourMakesTheAttributeOfCursorOutput) {
  con.MoveCursor(3, 1);
  con.SetColour(15, 0);
  con.PrintText("a");
  con.SetColour(0, 7);
  con.PrintText("b");
  con.SetColour(16 + 14, 1);  // yellow blinking on blue
  con.PrintText("c");
  EXPECT_EQ(pc.AttrAt(3, 1), 15);
  EXPECT_EQ(pc.AttrAt(3, 2), 112);
  EXPECT_EQ(pc.AttrAt(3, 3), 0x80 | 0x10 | 14);
}

TEST_F(VideoTest, ColourAtStartIsLightGreyOnBlack) {
  con.PrintText("x");
  EXPECT_EQ(pc.AttrAt(1, 1), 7);
}

struct WrapCase {
  int row;
  int column;
  int length;
  int first_row;  // where the text begins
  int first_column;
  int end_row;  // the cursor afterwards
  int end_column;
};

class PrintTextWrapTest : public VideoTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(PrintTextWrapTest, WrapsAsTheBiosDoes) {
  const WrapCase& w = GetParam();
  std::string text;
  for (int i = 0; i < w.length; ++i) text += static_cast<char>('a' + i % 26);
  con.MoveCursor(w.row, w.column);
  con.PrintText(text);
  // The text reads on from its first cell across row ends.
  std::string shown;
  std::size_t at = pc::CellOffset(w.first_row, w.first_column);
  for (int i = 0; i < w.length; ++i, at += 2) shown += static_cast<char>(Page()[at]);
  EXPECT_EQ(shown, text);
  if (w.first_column > 1) {
    EXPECT_EQ(pc.CharAt(w.first_row, w.first_column - 1), 0) << "written before its start";
  }
  EXPECT_EQ(con.CursorRow(), w.end_row);
  EXPECT_EQ(con.CursorColumn(), w.end_column);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintTextWrapTest,
                         testing::Values(WrapCase{5, 75, 10, 6, 1, 6, 11},  // does not fit: new row
                                         WrapCase{5, 75, 6, 5, 75, 6, 1},   // just fits
                                         WrapCase{5, 75, 5, 5, 75, 5, 80},
                                         WrapCase{5, 1, 85, 5, 1, 6, 6},  // from column 1: wraps
                                         WrapCase{5, 1, 80, 5, 1, 6, 1},
                                         WrapCase{5, 40, 200, 6, 1, 8, 41}));

TEST_F(VideoTest, PrintTextLeavesTheRestOfTheRowAlone) {
  con.MoveCursor(5, 75);
  con.PrintText("0123456789");
  EXPECT_EQ(Cells(5, 75, 6), std::string(6, '\0'));
}

TEST_F(VideoTest, PrintLineEndsAtTheStartOfTheNextRow) {
  con.MoveCursor(4, 10);
  con.PrintLine("line");
  EXPECT_EQ(Cells(4, 10, 4), "line");
  EXPECT_EQ(con.CursorRow(), 5);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST_F(VideoTest, ClearScreenBlanksInTheCurrentColourAndHomesTheCursor) {
  Scribble();
  con.MoveCursor(9, 9);
  con.SetColour(14, 1);
  con.ClearScreen();
  for (std::size_t i = 0; i < pc::kScreenBytes; i += 2) {
    ASSERT_EQ(Page()[i], ' ');
    ASSERT_EQ(Page()[i + 1], 0x1E);
  }
  EXPECT_EQ(con.CursorRow(), 1);
  EXPECT_EQ(con.CursorColumn(), 1);
}

TEST_F(VideoTest, MoveCursorKeepsALeftOutCoordinate) {
  con.MoveCursor(10, 20);
  con.MoveCursor(std::nullopt, 33);
  EXPECT_EQ(con.CursorRow(), 10);
  EXPECT_EQ(con.CursorColumn(), 33);
  con.MoveCursor(14, std::nullopt);
  EXPECT_EQ(con.CursorRow(), 14);
  EXPECT_EQ(con.CursorColumn(), 33);
}

TEST_F(VideoTest, CursorShapeAndVisibility) {
  con.SetCursorShape(0, 7);
  con.SetCursorVisible(false);
  EXPECT_EQ(pc.machine().video.cursor.start_line, 0);
  EXPECT_EQ(pc.machine().video.cursor.end_line, 7);
  EXPECT_FALSE(pc.machine().video.cursor.visible);
  con.SetCursorVisible(true);
  EXPECT_TRUE(pc.machine().video.cursor.visible);
}

TEST_F(VideoTest, PeekByteSeesVideoMemoryAndTheControllerByte) {
  con.PrintAt("Z", 1, 2, 0x3C);
  EXPECT_EQ(con.PeekByte(0xB800, 2), 'Z');
  EXPECT_EQ(con.PeekByte(0xB800, 3), 0x3C);
  EXPECT_EQ(con.PeekByte(0x0040, 0x0063), 0xD4);
  pc.SetMonochrome(true);
  EXPECT_EQ(con.PeekByte(0x0040, 0x0063), 0xB4);
  EXPECT_EQ(con.PeekByte(0xB000, 2), 'Z');
}

}  // namespace
