#include "pc/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryByteHasAGlyphThatMapsBack) {
  for (int b = 1; b < 256; ++b) {
    const char32_t u = pc::Cp437ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_GE(u, 0x20u) << "byte " << b << " must not be a control code";
    EXPECT_NE(u, 0x7Fu);
    EXPECT_EQ(pc::UnicodeToCp437(u), b) << "byte " << b;
  }
  EXPECT_EQ(pc::Cp437ToUnicode(0), U' ');  // shows as a blank
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
  };
  for (const Case& c : {Case{1, 0x263A}, Case{13, 0x266A}, Case{27, 0x2190}, Case{127, 0x2302},
                        Case{0x82, 0x00E9}, Case{0xB2, 0x2593}, Case{0xC9, 0x2554},
                        Case{0xDB, 0x2588}, Case{0xE1, 0x00DF}, Case{0xFF, 0x00A0}}) {
    EXPECT_EQ(pc::Cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
  }
}

TEST(Cp437, Utf8RoundTripAndRefusals) {
  EXPECT_EQ(pc::Cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(pc::Utf8ToCp437("Müller ½"), std::string("M\x81ller \xAB"));
  char32_t bad = 0;
  EXPECT_FALSE(pc::Utf8ToCp437("€", &bad).has_value());
  EXPECT_EQ(bad, U'€');
  EXPECT_FALSE(pc::Utf8ToCp437("a\tb", &bad).has_value()) << "control characters are not text";
  EXPECT_FALSE(pc::Utf8ToCp437("\xC3").has_value()) << "truncated sequence";
  EXPECT_FALSE(pc::Utf8ToCp437("\xFF").has_value());
}

TEST(Cp437, Utf8DecodesOnlyWholeShortestCharacters) {
  struct Case {
    std::string_view bytes;
    char32_t code_point;  // 0: no character
    std::size_t length;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\xC3\xA9x", U'\u00e9', 2},
      {"\xE2\x82\xAC", U'\u20ac', 3},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xC2\x85", 0x85, 2},       // a C1 control is a character; showing it is another matter
      {"\xC0\xAF", 0, 0},          // overlong /
      {"\xE0\x80\xAF", 0, 0},      // overlong, three bytes
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xE2\x82", 0, 0},          // cut short
      {"\xE2(\xAC", 0, 0},         // a stray byte inside
      {"\x80", 0, 0},              // a continuation byte alone
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const auto got = pc::DecodeUtf8(c.bytes);
    if (c.length == 0) {
      EXPECT_FALSE(got.has_value()) << testing::PrintToString(std::string(c.bytes));
      continue;
    }
    ASSERT_TRUE(got.has_value()) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(got->code_point, c.code_point);
    EXPECT_EQ(got->length, c.length);
  }
}

TEST(Cp437, TextShownSafelyEscapesEveryCommandByte) {
  const auto joined = [](std::string_view text, bool utf8, bool keep_layout) {
    std::string out;
    for (const std::string& piece : pc::ShownSafely(text, utf8, keep_layout)) out += piece;
    return out;
  };
  EXPECT_EQ(joined("a\x1b[2Jb", true, false), "a\\x1B[2Jb");
  EXPECT_EQ(joined("M\xC3\xBCller\xC2\x9B", true, false), "M\xC3\xBCller\\xC2\\x9B");  // C1 CSI
  EXPECT_EQ(joined("M\xC3\xBCller", false, false), "M\\xC3\\xBCller");  // not a UTF-8 terminal
  EXPECT_EQ(joined("x\xE2\x82", true, false), "x\\xE2\\x82");           // cut short
  EXPECT_EQ(joined("one\ttwo\n\x7f", true, true), "one\ttwo\n\\x7F");
  EXPECT_EQ(joined("one\ttwo\n", true, false), "one\\x09two\\x0A");
  // One piece per character, for callers that cut a long name.
  EXPECT_EQ(pc::ShownSafely("\xC3\xA9\x01").size(), 2u);
}

}  // namespace
