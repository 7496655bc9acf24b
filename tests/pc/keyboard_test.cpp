#include "pc/keyboard.h"

#include <gtest/gtest.h>

namespace {

TEST(Keyboard, KeysComeOutInArrivalOrder) {
  pc::Keyboard kb;
  kb.Press(pc::CharKey('a'));
  kb.Press(pc::ExtendedKey(pc::Scan::kF1));
  kb.Press(pc::AltKey('n'));
  EXPECT_EQ(kb.Take(), (pc::Key{'a', 30}));
  EXPECT_EQ(kb.Take(), (pc::Key{0, 59}));
  EXPECT_EQ(kb.Take(), (pc::Key{0, 49}));
  EXPECT_FALSE(kb.Take().has_value());
}

TEST(Keyboard, CapsLockInvertsTheCaseOfLettersOnly) {
  pc::Keyboard kb;
  kb.caps_lock = true;
  for (int c : {int{'a'}, int{'A'}, int{'1'}, int{'['}, 0x84 /* a-umlaut stays */}) kb.Press(pc::CharKey(static_cast<std::uint8_t>(c)));
  EXPECT_EQ(kb.Take()->character, 'A');
  EXPECT_EQ(kb.Take()->character, 'a');  // Shift with Caps Lock gives a small letter
  EXPECT_EQ(kb.Take()->character, '1');
  EXPECT_EQ(kb.Take()->character, '[');
  EXPECT_EQ(kb.Take()->character, 0x84);
}

TEST(Keyboard, AFullBufferDropsFurtherKeys) {
  pc::Keyboard kb;
  for (std::size_t i = 0; i < pc::Keyboard::kCapacity + 10; ++i) kb.Press(pc::CharKey('x'));
  EXPECT_EQ(kb.Waiting(), pc::Keyboard::kCapacity);
}

TEST(Keyboard, KeyConstructorsGiveThePcScanCodes) {
  EXPECT_EQ(pc::AltKey('C').scan, 46);
  EXPECT_EQ(pc::AltKey('r').scan, 19);
  EXPECT_EQ(pc::CharKey(27).scan, 1);
  EXPECT_EQ(pc::CharKey(13).scan, 28);
  EXPECT_EQ(pc::ExtendedKey(pc::Scan::kCtrlEnd), (pc::Key{0, 117}));
}

}  // namespace
