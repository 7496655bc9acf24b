#include <gtest/gtest.h>

#include <array>
#include <set>

#include "hosts/terminal/colours.h"
#include "hosts/terminal/glyphs.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

TEST(ColourTest, PcColoursMapExplicitlyToAnsi) {
  // PC order: black blue green cyan red magenta brown grey; ANSI: black red green yellow blue
  // magenta cyan white.
  constexpr std::array<int, 16> kExpected = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColour(pc), kExpected[pc]) << "PC colour " << pc;
}

TEST(ColourTest, CubeColoursStandInForTheVgaPalette) {
  std::set<int> used;
  for (int pc = 0; pc < 16; ++pc) {
    const int c = CubeColour(pc);
    EXPECT_GE(c, 16) << "PC colour " << pc << " would follow the terminal theme";
    used.insert(c);
  }
  EXPECT_EQ(used.size(), 16u) << "two PC colours look the same";
  EXPECT_EQ(CubeColour(0), 16);    // #000000
  EXPECT_EQ(CubeColour(6), 130);   // brown #AA5500 as #AF5F00, not dark yellow
  EXPECT_EQ(CubeColour(15), 231);  // #FFFFFF
}

TEST(ColourTest, DepthFollowsWhatTheTerminalOffers) {
  struct Case {
    int colours, pairs;
    bool no_colour;
    ColourDepth expected;
  };
  const Case cases[] = {
      {256, 65536, false, ColourDepth::k256},    {256, 65536, true, ColourDepth::kMonochrome},
      {16, 256, false, ColourDepth::kSixteen},   {8, 64, false, ColourDepth::kEight},
      {256, 64, false, ColourDepth::kEight},     {2, 0, false, ColourDepth::kMonochrome},
      {-1, -1, false, ColourDepth::kMonochrome},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourDepth(c.colours, c.pairs, c.no_colour), c.expected)
        << c.colours << " colours, " << c.pairs << " pairs";
  }
}

// Every attribute's pair is one the scheme sets up, with the colours that attribute means.
void ExpectPairsMatchAttributes(ColourDepth depth, int pairs_available) {
  const ColourScheme scheme(depth, pairs_available);
  std::set<int> numbers;
  std::array<const ColourPair*, 256> by_number{};
  const std::vector<ColourPair> pairs = scheme.Pairs();
  for (const ColourPair& p : pairs) {
    EXPECT_TRUE(numbers.insert(p.number).second) << "pair " << p.number << " set up twice";
    EXPECT_GT(p.number, 0);
    EXPECT_LT(p.number, pairs_available);
    by_number[p.number] = &p;
  }
  for (int attribute = 0; attribute < 128; ++attribute) {
    const int fg = attribute & 15;
    const int bg = attribute >> 4;
    const CellStyle s = scheme.StyleOf(static_cast<std::uint8_t>(attribute), true);
    if (s.blank) continue;  // the one combination without a pair of its own shows no text
    ASSERT_NE(by_number[s.pair], nullptr) << "attribute " << attribute;
    const ColourPair& p = *by_number[s.pair];
    if (depth == ColourDepth::k256) {
      EXPECT_EQ(p.foreground, CubeColour(fg)) << "attribute " << attribute;
      EXPECT_EQ(p.background, CubeColour(bg)) << "attribute " << attribute;
      EXPECT_FALSE(s.bold);
    } else if (depth == ColourDepth::kSixteen) {
      EXPECT_EQ(p.foreground, AnsiColour(fg)) << "attribute " << attribute;
      EXPECT_EQ(p.background, AnsiColour(bg)) << "attribute " << attribute;
    } else {
      EXPECT_EQ(p.foreground, AnsiColour(fg & 7)) << "attribute " << attribute;
      EXPECT_EQ(p.background, AnsiColour(bg)) << "attribute " << attribute;
      EXPECT_EQ(s.bold, fg >= 8) << "attribute " << attribute;
    }
  }
}

TEST(ColourTest, PairsMatchAttributesAtEveryDepth) {
  ExpectPairsMatchAttributes(ColourDepth::k256, 65536);
  ExpectPairsMatchAttributes(ColourDepth::kSixteen, 256);
  ExpectPairsMatchAttributes(ColourDepth::kEight, 256);
  ExpectPairsMatchAttributes(ColourDepth::kEight, 64);  // TERM=linux, screen, xterm
}

TEST(ColourTest, BlinkingHidesTheCharacterInItsOffPhase) {
  const ColourScheme scheme(ColourDepth::k256, 65536);
  EXPECT_FALSE(scheme.StyleOf(0x8E, true).blank);
  EXPECT_TRUE(scheme.StyleOf(0x8E, false).blank);
  EXPECT_EQ(scheme.StyleOf(0x8E, false).pair, scheme.StyleOf(0x0E, true).pair)
      << "the background stays";
  EXPECT_FALSE(scheme.StyleOf(0x0E, false).blank) << "only blinking cells blink";
  EXPECT_TRUE(ColourScheme::BlinkMatters('A', 0x8E));
  EXPECT_FALSE(ColourScheme::BlinkMatters(' ', 0x8E)) << "a blinking blank looks the same";
  EXPECT_FALSE(ColourScheme::BlinkMatters('A', 0x0E));
}

TEST(ColourTest, MonochromeShowsAttributesAsAMonochromeDisplayDoes) {
  const ColourScheme mono;
  struct Case {
    std::uint8_t attribute;
    bool bold, reverse, underline, blank;
  };
  const Case cases[] = {
      {0x07, false, false, false, false}, {0x0F, true, false, false, false},
      {0x70, false, true, false, false},  {0x78, true, true, false, false},
      {0x01, false, false, true, false},  {0x00, false, false, false, true},
      {0x1F, true, false, false, false},
  };
  for (const Case& c : cases) {
    const CellStyle s = mono.StyleOf(c.attribute, true);
    EXPECT_EQ(s.pair, 0);
    EXPECT_EQ(s.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(s.reverse, c.reverse) << int(c.attribute);
    EXPECT_EQ(s.underline, c.underline) << int(c.attribute);
    EXPECT_EQ(s.blank, c.blank) << int(c.attribute);
  }
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

TEST(GlyphTest, NoByteBecomesAControlCharacter) {
  const GlyphTable unicode = GlyphTable::Unicode([](char32_t) { return 1; });
  const GlyphTable ascii = GlyphTable::Ascii();
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_FALSE(IsControl(unicode[byte].code_point)) << "byte " << b;
    EXPECT_FALSE(IsControl(ascii[byte].code_point)) << "byte " << b;
    EXPECT_LT(ascii[byte].code_point, 0x7Fu) << "byte " << b;
  }
  EXPECT_EQ(unicode[0].code_point, U' ');
  EXPECT_EQ(unicode[1].code_point, U'\u263A');
  EXPECT_EQ(unicode[0xDB].code_point, U'\u2588');
}

TEST(GlyphTest, CharactersNotOneCellWideFallBack) {
  const GlyphTable t = GlyphTable::Unicode([](char32_t c) { return c == U'\u263A' ? 2 : 1; });
  EXPECT_EQ(t[1], AsciiGlyph(1));
  EXPECT_EQ(t[2].code_point, pc::Cp437ToUnicode(2));
}

TEST(GlyphTest, FramesUseTheLineDrawingSetWithoutUnicode) {
  // The six pieces of each frame style: horizontal, vertical, then the corners clockwise from
  // the top left.
  constexpr std::uint8_t kFrames[4][6] = {{196, 179, 218, 191, 192, 217},
                                          {205, 186, 201, 187, 200, 188},
                                          {205, 179, 213, 184, 212, 190},
                                          {196, 186, 214, 183, 211, 189}};
  constexpr char kPieces[6] = {'q', 'x', 'l', 'k', 'm', 'j'};
  for (const auto& frame : kFrames) {
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(AsciiGlyph(frame[i]).line_drawing, kPieces[i]) << "byte " << int(frame[i]);
    }
  }
  EXPECT_EQ(AsciiGlyph(0xC5).line_drawing, 'n');  // crossing
  EXPECT_EQ(AsciiGlyph(0xC3).line_drawing, 't');  // tee pointing right
}

TEST(GlyphTest, LettersFallBackToTheirBaseLetter) {
  for (int b = 32; b < 127; ++b) {
    EXPECT_EQ(AsciiGlyph(static_cast<std::uint8_t>(b)).code_point, static_cast<char32_t>(b));
  }
  EXPECT_EQ(AsciiGlyph(0x82).code_point, U'e');  // é
  EXPECT_EQ(AsciiGlyph(0x9A).code_point, U'U');  // Ü
  EXPECT_EQ(AsciiGlyph(0xA4).code_point, U'n');  // ñ
  EXPECT_EQ(AsciiGlyph(0xE1).code_point, U'B');  // ß
}

}  // namespace
}  // namespace hosts
