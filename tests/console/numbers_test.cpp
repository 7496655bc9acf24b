#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/headless/headless_pc.h"

namespace {

using console::LayOutMaskedNumber;
using console::MaskedCell;

// What a layout leaves behind once its cells are stored in order: the text from the leftmost cell
// written to the rightmost, and where that text starts relative to the mask's first character.
struct Laid {
  int first = 0;
  std::string text;
};

Laid Apply(const std::vector<MaskedCell>& cells) {
  std::map<int, char> at;
  for (const MaskedCell& c : cells) at[c.offset] = c.character;
  if (at.empty()) return {};
  const int first = at.begin()->first;
  std::string text(static_cast<std::size_t>(at.rbegin()->first - first + 1), '?');  // '?' = a gap
  for (const auto& [offset, ch] : at) text[static_cast<std::size_t>(offset - first)] = ch;
  return {first, text};
}

// ---- The number-to-text conversion ----

struct NumberTextCase {
  double value;
  const char* text;
};

class NumberTextTest : public testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberTextTest, GivesBasicStyleText) {
  EXPECT_EQ(console::NumberText(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberTextTest,
    testing::Values(NumberTextCase{500, " 500"}, NumberTextCase{-5, "-5"}, NumberTextCase{0, " 0"},
                    NumberTextCase{32767, " 32767"}, NumberTextCase{-32768, "-32768"},
                    NumberTextCase{0.5, " .5"}, NumberTextCase{-0.25, "-.25"},
                    NumberTextCase{123.456, " 123.456"}, NumberTextCase{9999999, " 9999999"},
                    NumberTextCase{10000000, " 1E+07"}, NumberTextCase{12345678, " 1.234568E+07"},
                    NumberTextCase{1e-7, " .0000001"}, NumberTextCase{1.5e-8, " 1.5E-08"},
                    NumberTextCase{-2.5e20, "-2.5E+20"}));

// ---- PrintUsing's text ----

struct UsingCase {
  const char* mask;
  double value;
  const char* text;
};

class FormatUsingTest : public testing::TestWithParam<UsingCase> {};

TEST_P(FormatUsingTest, RightAlignsOrMarksOverflow) {
  const UsingCase& c = GetParam();
  EXPECT_EQ(console::FormatUsing(c.mask, c.value), c.text) << c.mask << " " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    GameMasks, FormatUsingTest,
    testing::Values(UsingCase{"###", 1, "  1"}, UsingCase{"###", 10, " 10"},
                    UsingCase{"###", 600, "600"}, UsingCase{"###", 1000, "%1000"},
                    UsingCase{"###", -5, " -5"}, UsingCase{"###", -100, "%-100"},
                    UsingCase{"###", 2.5, "  3"}, UsingCase{"###", -2.5, " -3"},
                    UsingCase{"###", 999.5, "%1000"}, UsingCase{"##,###", 0, "     0"},
                    UsingCase{"##,###", 500, "   500"}, UsingCase{"##,###", 1500, " 1,500"},
                    UsingCase{"##,###", 10000, "10,000"}, UsingCase{"##,###", -1500, "-1,500"},
                    UsingCase{"##,###", 100000, "%100,000"}));

INSTANTIATE_TEST_SUITE_P(OtherMasks, FormatUsingTest,
                         testing::Values(UsingCase{"##.##", 3.14159, " 3.14"},
                                         UsingCase{"Round ### of 10", 4, "Round   4 of 10"},
                                         UsingCase{"$$##", 7, "$$ 7"},  // no money marks here
                                         UsingCase{"no field", 7, ""}));

// ---- FormatAt's layout ----

struct LayoutCase {
  const char* number_text;
  const char* mask;
  const char* text;  // what the cells leave, from the leftmost one written
  int first;         // where that is, relative to the mask's first character
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, PlacesEveryCharacter) {
  const LayoutCase& c = GetParam();
  const Laid laid = Apply(LayOutMaskedNumber(c.number_text, c.mask));
  EXPECT_EQ(laid.text, c.text) << "\"" << c.number_text << "\" through \"" << c.mask << "\"";
  EXPECT_EQ(laid.first, c.first) << "\"" << c.number_text << "\" through \"" << c.mask << "\"";
}

INSTANTIATE_TEST_SUITE_P(ScoreMask, LayoutTest,
                         testing::Values(LayoutCase{" 0", "##,###", "     0", 0},
                                         LayoutCase{" 750", "##,###", "   750", 0},
                                         LayoutCase{" 999", "##,###", "   999", 0},
                                         LayoutCase{" 1000", "##,###", " 1,000", 0},
                                         LayoutCase{" 1250", "##,###", " 1,250", 0},
                                         LayoutCase{" 10000", "##,###", "10,000", 0},
                                         LayoutCase{"-250", "##,###", "  -250", 0},
                                         LayoutCase{" 100000", "##,###", "100,000", -1},
                                         LayoutCase{"-10000", "##,###", "-10,000", -1}));

INSTANTIATE_TEST_SUITE_P(
    Grouping, LayoutTest,
    testing::Values(LayoutCase{" 1234567", "#,###,###", "  1234567", 0},  // two commas: none
                    LayoutCase{" 1234567", "#########,", " 1,234,567", 0},
                    LayoutCase{" 1234", "####", "1234", 0},
                    LayoutCase{" 123", ",###", ",123", 0}));  // a leading "," is literal text

INSTANTIATE_TEST_SUITE_P(
    DecimalsAndRounding, LayoutTest,
    testing::Values(
        LayoutCase{" 2.345", "#.##", "2.35", 0}, LayoutCase{" 9.999", "#.##", "10.00", -1},
        LayoutCase{" 2.5", "#.##", "2.50", 0}, LayoutCase{" 2", "#.##", "2.00", 0},
        LayoutCase{" 2.344", "#.##", "2.34", 0}, LayoutCase{"-2.345", "##.##", "-2.35", 0},
        LayoutCase{" .5", "#.##", "0.50", 0}, LayoutCase{" .5", ".##", ".50", 0},
        LayoutCase{" .999", "#.##", "1.00", 0}, LayoutCase{" .995", ".##", "1.00", -1},
        LayoutCase{" 2.5", "###", "  3", 0}, LayoutCase{" 99.5", "##", "100", -1},
        LayoutCase{" 1999.96", "##,###.#", " 2,000.0", 0}, LayoutCase{" 12.5", "###.", " 13.", 0}));

INSTANTIATE_TEST_SUITE_P(Exponents, LayoutTest,
                         testing::Values(LayoutCase{" 1.5E+03", "#####", " 1500", 0},
                                         LayoutCase{" 1D+02", "####", " 100", 0},
                                         LayoutCase{" 1.5E-02", "#.###", "0.015", 0},
                                         LayoutCase{" 1.25E-01", "#.#", "0.1", 0},
                                         LayoutCase{"-1.2345E+02", "####.#", "-123.5", 0},
                                         LayoutCase{" 1.234568E+07", "##,###,###", "  12345680",
                                                    0}));

INSTANTIATE_TEST_SUITE_P(
    SignsMoneyAndFill, LayoutTest,
    testing::Values(LayoutCase{" 12", "$$###", "  $12", 0}, LayoutCase{"-12", "$$###", " -$12", 0},
                    LayoutCase{" 12", "**###", "***12", 0}, LayoutCase{" 12", "**$##", "**$12", 0},
                    LayoutCase{" 12", "+###", " +12", 0}, LayoutCase{"-12", "+###", " -12", 0},
                    LayoutCase{"-12", "###", "-12", 0}, LayoutCase{" 5", "$$", "$5", 0},
                    LayoutCase{" 12345", "**##", "12345", -1},  // no fill once the number overflows
                    LayoutCase{" 5", "$###", "$  5", 0},  // a single "$" or "*" is literal text
                    LayoutCase{" 5", "*##", "* 5", 0}, LayoutCase{" 5", "+$$##", "  +$5", 0}));

INSTANTIATE_TEST_SUITE_P(
    LiteralText, LayoutTest,
    testing::Values(LayoutCase{" 5", "Pts: ##!", "Pts:  5!", 0},
                    LayoutCase{" 1234", "ab##", "1234", 0},  // written over the literal text
                    LayoutCase{" 123456", "ab##", "123456", -2},
                    LayoutCase{" 5", "#x#", "5x#",
                               0}));  // the field ends at the first other character

TEST(Layout, MaskWithoutFieldWritesNothing) {
  EXPECT_TRUE(LayOutMaskedNumber(" 5", "").empty());
  EXPECT_TRUE(LayOutMaskedNumber(" 5", "Score, $ and *").empty());
}

TEST(Layout, FieldCellsAndLiteralCellsAreTold) {
  // "[" and "]" take the text attribute, the sign, digits, separator and fill the number's.
  std::map<int, bool> field;
  for (const MaskedCell& c : LayOutMaskedNumber("-1234", "[+##,###]")) field[c.offset] = c.in_field;
  const std::map<int, bool> expected = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true},
                                        {5, true},  {6, true}, {7, true}, {8, false}};
  EXPECT_EQ(field, expected);
}

// Whole numbers and fractions against integer arithmetic: the digits, the rounding of a half up,
// the carry, the grouping and the sign must all come out as exact decimal arithmetic says.
TEST(Layout, AgreesWithExactArithmeticOnRandomNumbers) {
  std::mt19937_64 random(20240611);
  auto power = [](int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::int64_t mantissa = static_cast<std::int64_t>(random() % 1'000'000'000'000ULL);
    const int digits_after = static_cast<int>(random() % 5);
    const int places = static_cast<int>(random() % 4);
    const bool negative = random() % 2;
    const bool grouping = random() % 2;

    const std::int64_t whole = mantissa / power(digits_after);
    std::string text = negative ? "-" : " ";
    if (whole != 0) text += std::to_string(whole);
    if (digits_after > 0) {
      const std::string fraction = std::to_string(mantissa % power(digits_after));
      text += "." + std::string(static_cast<std::size_t>(digits_after) - fraction.size(), '0') +
              fraction;
    }
    std::string mask = grouping ? "####,############" : "################";
    if (places > 0) mask += "." + std::string(static_cast<std::size_t>(places), '#');

    std::int64_t scaled = mantissa;  // the magnitude in units of the last place, rounded
    if (digits_after <= places) {
      scaled *= power(places - digits_after);
    } else {
      const std::int64_t unit = power(digits_after - places);
      scaled = (scaled + unit / 2) / unit;
    }
    const std::string integer = std::to_string(scaled / power(places));
    std::string expected = negative ? "-" : "";
    for (std::size_t k = 0; k < integer.size(); ++k) {
      if (grouping && k > 0 && (integer.size() - k) % 3 == 0) expected += ',';
      expected += integer[k];
    }
    if (places > 0) {
      const std::string fraction = std::to_string(scaled % power(places));
      expected +=
          "." + std::string(static_cast<std::size_t>(places) - fraction.size(), '0') + fraction;
    }
    expected.insert(0, mask.size() - expected.size(), ' ');

    const Laid laid = Apply(LayOutMaskedNumber(text, mask));
    ASSERT_EQ(laid.text, expected) << "\"" << text << "\" through \"" << mask << "\"";
    ASSERT_EQ(laid.first, 0);
  }
}

// ---- On the screen ----

class NumbersOnScreen : public testing::Test {
 protected:
  hosts::HeadlessPc pc;
  console::Console con{pc.machine()};

  // The character bytes of `count` cells from (row, column), read on across row ends.
  std::string Cells(int row, int column, int count) {
    std::string bytes;
    const pc::ScreenImage& page = pc.machine().video.page0;
    for (std::size_t at = pc::CellOffset(row, column); count-- > 0; at += 2) {
      bytes += static_cast<char>(page[at]);
    }
    return bytes;
  }
  void FillScreen(char character, int attribute) {
    for (int r = 1; r <= pc::kRows; ++r) {
      for (int c = 1; c <= pc::kColumns; ++c) {
        pc.machine().video.Char(r, c) = static_cast<std::uint8_t>(character);
        pc.machine().video.Attr(r, c) = static_cast<std::uint8_t>(attribute);
      }
    }
  }
};

TEST_F(NumbersOnScreen, PrintUsingFollowsALabelInTheCurrentColourOnTheSameRow) {
  con.MoveCursor(3, 20);
  con.SetColour(15, 1);
  con.PrintText("Round");
  con.PrintUsing("###", 7);
  EXPECT_EQ(Cells(3, 20, 9), std::string("Round  7\0", 9));  // no trailing blank
  EXPECT_EQ(con.CursorRow(), 3);
  EXPECT_EQ(con.CursorColumn(), 28);
  for (int c = 25; c <= 27; ++c) EXPECT_EQ(pc.AttrAt(3, c), 0x1F) << c;
}

TEST_F(NumbersOnScreen, PrintUsingShowsAnOverflowWhole) {
  con.MoveCursor(5, 1);
  con.PrintUsing("###", 1000);
  EXPECT_EQ(Cells(5, 1, 6), std::string("%1000\0", 6));
  EXPECT_EQ(con.CursorColumn(), 6);
}

TEST_F(NumbersOnScreen, FormatAtUsesTheTwoAttributesAndLeavesTheCursor) {
  con.MoveCursor(2, 2);
  con.FormatAt(" 1250", "<##,###>", 7, 14, -1, 21, 19);
  EXPECT_EQ(Cells(21, 19, 8), "< 1,250>");
  EXPECT_EQ(pc.AttrAt(21, 19), 7);
  for (int c = 20; c <= 25; ++c) EXPECT_EQ(pc.AttrAt(21, c), 14) << c;
  EXPECT_EQ(pc.AttrAt(21, 26), 7);
  EXPECT_EQ(con.CursorRow(), 2);
  EXPECT_EQ(con.CursorColumn(), 2);
  EXPECT_NE(con.video_state().monitor_code, 0);  // the adapter was looked at first
}

TEST_F(NumbersOnScreen, FormatAtWithAttribute255KeepsTheColours) {
  FillScreen('x', 0x4E);
  con.FormatAt(" 750", "(##,###)", 255, 255, -1, 21, 29);
  EXPECT_EQ(Cells(21, 28, 10), "x(   750)x");
  for (int c = 28; c <= 37; ++c) EXPECT_EQ(pc.AttrAt(21, c), 0x4E) << c;
  con.FormatAt(" 750", "(##,###)", 255, 14, -1, 22, 29);
  EXPECT_EQ(pc.AttrAt(22, 29), 0x4E);
  EXPECT_EQ(pc.AttrAt(22, 30), 14);
}

TEST_F(NumbersOnScreen, AnOverflowRunsLeftIntoTheRowAboveAndStopsAtTheFirstCell) {
  FillScreen('.', 7);
  con.FormatAt(" 123456", "##", 14, 14, -1, 2, 1);
  EXPECT_EQ(Cells(1, 77, 4), "1234");
  EXPECT_EQ(Cells(2, 1, 3), "56.");

  FillScreen('.', 7);
  con.FormatAt(" 123456", "##", 14, 14, -1, 1, 1);
  EXPECT_EQ(Cells(1, 1, 3), "56.");
  EXPECT_EQ(Cells(25, 75, 6), "......");  // nothing wrapped round to the end
}

TEST_F(NumbersOnScreen, AMaskRunningPastTheLastCellIsCut) {
  FillScreen('.', 7);
  con.FormatAt(" 5", "##### pts", 14, 14, -1, 25, 76);
  EXPECT_EQ(Cells(25, 75, 6), ".    5");
  EXPECT_EQ(Cells(1, 1, 5), ".....");
}

}  // namespace
