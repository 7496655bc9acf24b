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

}  // namespace
