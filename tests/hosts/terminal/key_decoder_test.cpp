#include "hosts/terminal/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hosts {
namespace {

using Keys = std::vector<pc::Key>;

// Characters fed one by one, then the pause after them that settles a pending Esc.
Keys Decode(KeyDecoder& decoder, std::u32string_view characters, bool then_idle = true) {
  Keys out;
  for (char32_t c : characters) decoder.Feed({false, static_cast<int>(c)}, out);
  if (then_idle) decoder.Idle(out);
  return out;
}

Keys Decode(std::u32string_view characters) {
  KeyDecoder decoder;
  return Decode(decoder, characters);
}

pc::Key Ext(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

std::string Show(const Keys& keys) {
  std::string s;
  for (const pc::Key& k : keys)
    s += std::to_string(k.character) + "/" + std::to_string(k.scan) + " ";
  return s;
}

struct SequenceCase {
  const char* name;
  std::u32string input;
  Keys expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class SequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTest, DecodesToBiosKeys) {
  const SequenceCase& c = GetParam();
  const Keys got = Decode(c.input);
  EXPECT_EQ(got, c.expected) << c.name << ": got " << Show(got);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SequenceTest,
    testing::Values(
        SequenceCase{
            "letters keep case and get the key's scan code", U"aZ", {{'a', 30}, {'Z', 44}}},
        SequenceCase{"Enter as CR or LF", U"\r\n", {{13, 28}, {13, 28}}},
        SequenceCase{"Backspace as DEL or BS", U"\x7f\b", {{8, 14}, {8, 14}}},
        SequenceCase{"Tab", U"\t", {{9, 15}}},
        SequenceCase{"Ctrl+letter is its control code", U"\x01\x18", {{1, 30}, {24, 45}}},
        SequenceCase{"a Unicode letter becomes its code page 437 byte",
                     U"\u00e9\u00dc",
                     {{0x82, 0}, {0x9A, 0}}},
        SequenceCase{
            "a character the PC cannot type is dropped", U"a\u4e00b", {{'a', 30}, {'b', 48}}},
        SequenceCase{"lone Esc", U"\x1b", {{27, 1}}},
        SequenceCase{"two Escs", U"\x1b\x1b", {{27, 1}, {27, 1}}},
        SequenceCase{"Esc then a digit is Alt with it",
                     U"\x1b"
                     U"1",
                     {Ext(120)}},
        SequenceCase{"Esc then a character Alt makes nothing of is the two keys",
                     U"\x1b,",
                     {{27, 1}, {',', 51}}},
        SequenceCase{"Alt+N", U"\x1bn", {Ext(49)}},
        SequenceCase{"Alt+C and Alt+R, either case",
                     U"\x1b"
                     U"C\x1br",
                     {Ext(46), Ext(19)}},
        SequenceCase{"Alt+O alone", U"\x1bO", {Ext(24)}},
        SequenceCase{"F1 as SS3", U"\x1bOP", {Ext(59)}},
        SequenceCase{"F1 on the Linux console", U"\x1b[[A", {Ext(59)}},
        SequenceCase{"F5 and F12 as VT220 numbers", U"\x1b[15~\x1b[24~", {Ext(63), Ext(134)}},
        SequenceCase{"Ctrl+Left is not Alt+[ and text", U"\x1b[1;5D", {Ext(115)}},
        SequenceCase{"Ctrl+Right, Ctrl+End", U"\x1b[1;5C\x1b[1;5F", {Ext(116), Ext(117)}},
        SequenceCase{"Ctrl+End as a VT220 number", U"\x1b[4;5~", {Ext(117)}},
        SequenceCase{"Shift+Tab", U"\x1b[Z", {Ext(15)}},
        SequenceCase{"cursor keys",
                     U"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F",
                     {Ext(72), Ext(80), Ext(77), Ext(75), Ext(71), Ext(79)}},
        SequenceCase{"Ins, Del, PgUp, PgDn",
                     U"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
                     {Ext(82), Ext(83), Ext(73), Ext(81)}},
        SequenceCase{"modified function keys",
                     U"\x1b[1;2P\x1b[24;5~\x1b[15;3~",
                     {Ext(84), Ext(138), Ext(108)}},
        SequenceCase{"Alt+arrows are the BIOS's own", U"\x1b[1;3D\x1b[1;3A", {Ext(155), Ext(152)}},
        SequenceCase{"Ctrl+Alt+F1 is Alt+F1", U"\x1b[1;7P\x1b[11;7~", {Ext(104), Ext(104)}},
        SequenceCase{"Ctrl+Shift+F1 is Ctrl+F1", U"\x1b[1;6P", {Ext(94)}},
        SequenceCase{"the keypad in application mode",
                     U"\x1bOp\x1bOt\x1bOk\x1bOM",
                     {{'0', 82}, {'4', 75}, {'+', 78}, {13, 28}}},
        SequenceCase{"Ctrl with 2, 6 and - as their control characters",
                     std::u32string(U"\0\x1e\x1f", 3),
                     {Ext(3), {30, 7}, {31, 12}}},
        SequenceCase{
            "mouse reports and device answers are not keys", U"\x1b[<0;10;5M\x1b[?1;2c", {}},
        SequenceCase{"keys keep their order around a sequence",
                     U"ab\x1bOPc",
                     {{'a', 30}, {'b', 48}, Ext(59), {'c', 46}}},
        SequenceCase{
            "a control character breaks a sequence off", U"\x1b[1\rx", {{13, 28}, {'x', 45}}}),
    [](const testing::TestParamInfo<SequenceCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(KeyDecoderTest, CursesKeyCodesBecomeScanCodes) {
  const std::vector<std::pair<int, pc::Key>> cases = {
      {KEY_F(1), Ext(59)},   {KEY_F(2), Ext(60)},   {KEY_F(5), Ext(63)},  {KEY_F(10), Ext(68)},
      {KEY_F(11), Ext(133)}, {KEY_F(12), Ext(134)}, {KEY_F(13), Ext(84)}, {KEY_F(25), Ext(94)},
      {KEY_F(37), Ext(94)},  {KEY_F(49), Ext(104)}, {KEY_BTAB, Ext(15)},  {KEY_HOME, Ext(71)},
      {KEY_END, Ext(79)},    {KEY_PPAGE, Ext(73)},  {KEY_NPAGE, Ext(81)}, {KEY_IC, Ext(82)},
      {KEY_DC, Ext(83)},     {KEY_UP, Ext(72)},     {KEY_LEFT, Ext(75)},  {KEY_BACKSPACE, {8, 14}},
      {KEY_ENTER, {13, 28}},
  };
  for (const auto& [code, key] : cases) {
    KeyDecoder decoder;
    Keys out;
    decoder.Feed({true, code}, out);
    EXPECT_EQ(out, Keys{key}) << "key code " << code << " gave " << Show(out);
  }
}

TEST(KeyDecoderTest, CodesLookedUpAtStartWin) {
  // What the host learns from terminfo (kLFT5 and friends) or teaches ncurses itself.
  const hosts::Modifiers ctrl{false, true, false};
  KeyDecoder decoder({{0x2000, {NamedKey::kLeft, ctrl}}, {600, {NamedKey::kEnd, ctrl}}});
  Keys out;
  decoder.Feed({true, 0x2000}, out);
  decoder.Feed({true, 600}, out);
  decoder.Feed({true, 0x2001}, out);  // unknown: dropped
  EXPECT_EQ(out, (Keys{Ext(115), Ext(117)}));
}

TEST(KeyDecoderTest, EscWaitsForTheIdleMoment) {
  KeyDecoder decoder;
  Keys out = Decode(decoder, U"\x1b", false);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.Pending());
  decoder.Idle(out);
  EXPECT_EQ(out, (Keys{{27, 1}}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsStillDecodes) {
  KeyDecoder decoder;
  Keys out = Decode(decoder, U"\x1b[1;", false);
  EXPECT_TRUE(out.empty());
  out = Decode(decoder, U"5D", true);
  EXPECT_EQ(out, Keys{Ext(115)});
}

TEST(KeyDecoderTest, AnUnfinishedSequenceIsDroppedAndTypingGoesOn) {
  KeyDecoder decoder;
  Keys out = Decode(decoder, U"\x1b[");  // Alt+[, which has no PC key
  EXPECT_TRUE(out.empty());
  out = Decode(decoder, U"q");
  EXPECT_EQ(out, (Keys{{'q', 16}}));
}

TEST(KeyDecoderTest, EscBeforeAKnownKeyGivesAltWithTheKey) {
  KeyDecoder decoder;
  Keys out;
  decoder.Feed({false, 27}, out);
  decoder.Feed({true, KEY_F(1)}, out);
  decoder.Feed({false, 27}, out);
  decoder.Feed({true, KEY_LEFT}, out);
  EXPECT_EQ(out, (Keys{Ext(104), Ext(155)}));
}

}  // namespace
}  // namespace hosts
