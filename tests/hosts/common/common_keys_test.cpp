// The BIOS key rules the real hosts share: letters by Shift and the Caps Lock flag, the flag kept
// beside the real Caps Lock, and the scan codes of the keys without characters.
#include <gtest/gtest.h>

#include "hosts/common/bios_keys.h"

namespace {

using hosts::Modifiers;
using hosts::NamedKey;

char Typed(pc::Keyboard& keyboard, char letter, bool shift) {
  keyboard.Press(hosts::LetterKey(letter, {shift, false, false}));
  return static_cast<char>(keyboard.Take()->character);
}

TEST(BiosKeys, ALetterIsACapitalExactlyWhenShiftAndTheFlagDiffer) {
  pc::Keyboard keyboard;
  EXPECT_EQ(Typed(keyboard, 'a', false), 'a');
  EXPECT_EQ(Typed(keyboard, 'a', true), 'A');
  keyboard.caps_lock = true;
  EXPECT_EQ(Typed(keyboard, 'a', false), 'A');
  EXPECT_EQ(Typed(keyboard, 'a', true), 'a');
  // The layout may name the key in capitals; only Shift counts.
  EXPECT_EQ(Typed(keyboard, 'Q', false), 'Q');
  keyboard.caps_lock = false;
  EXPECT_EQ(Typed(keyboard, 'Q', false), 'q');
  EXPECT_EQ(hosts::LetterKey('d', {}).scan, 32);
}

TEST(BiosKeys, CtrlAndAltLettersAreWhatThePcGives) {
  pc::Keyboard keyboard;
  keyboard.caps_lock = true;
  keyboard.Press(hosts::LetterKey('n', {false, false, true}));
  keyboard.Press(hosts::LetterKey('c', {true, true, false}));
  EXPECT_EQ(keyboard.Take(), (pc::Key{0, 49}));  // Alt+N
  EXPECT_EQ(keyboard.Take(), (pc::Key{3, 46}));  // Ctrl+C, Caps Lock or not
}

TEST(BiosKeys, TheFlagStartsAsTheRealCapsLockAndTurnsOverWithIt) {
  {  // Caps Lock on before the game starts: plain keys give capitals at the first prompt.
    pc::Keyboard keyboard;
    hosts::CapsLockFollower caps;
    caps.Observe(true, keyboard);
    EXPECT_TRUE(keyboard.caps_lock);
    keyboard.caps_lock = true;  // CapsLockOn finds it on
    caps.Observe(true, keyboard);
    EXPECT_TRUE(keyboard.caps_lock);
    caps.Observe(false, keyboard);  // the player presses Caps Lock
    EXPECT_FALSE(keyboard.caps_lock);
  }
  {  // Off at the start, the program switches the flag on, the player presses Caps Lock twice.
    pc::Keyboard keyboard;
    hosts::CapsLockFollower caps;
    caps.Observe(false, keyboard);
    EXPECT_FALSE(keyboard.caps_lock);
    keyboard.caps_lock = true;
    caps.Observe(false, keyboard);
    EXPECT_TRUE(keyboard.caps_lock);  // the real key did not move: the flag stays as set
    caps.Observe(true, keyboard);
    EXPECT_FALSE(keyboard.caps_lock);
    caps.Observe(false, keyboard);
    EXPECT_TRUE(keyboard.caps_lock);
  }
  {  // The program set the flag before the host first saw the keyboard.
    pc::Keyboard keyboard;
    keyboard.caps_lock = true;
    hosts::CapsLockFollower caps;
    caps.Observe(false, keyboard);
    EXPECT_TRUE(keyboard.caps_lock);
  }
}

TEST(BiosKeys, NamedKeysWithTheirModifiers) {
  const Modifiers none, shift{true, false, false}, ctrl{false, true, false},
      alt{false, false, true};
  const struct {
    NamedKey key;
    Modifiers modifiers;
    bool num_lock;
    std::optional<pc::Key> bios;
  } cases[] = {
      {NamedKey::kEsc, none, false, pc::Key{27, 1}},
      {NamedKey::kEnter, none, false, pc::Key{13, 28}},
      {NamedKey::kPadEnter, shift, false, pc::Key{13, 28}},
      {NamedKey::kBackspace, none, false, pc::Key{8, 14}},
      {NamedKey::kTab, none, false, pc::Key{9, 15}},
      {NamedKey::kTab, shift, false, pc::Key{0, 15}},
      {NamedKey::kF1, none, false, pc::Key{0, 59}},
      {NamedKey::kF2, none, false, pc::Key{0, 60}},
      {NamedKey::kF5, none, false, pc::Key{0, 63}},
      {NamedKey::kF10, none, false, pc::Key{0, 68}},
      {NamedKey::kF1, shift, false, pc::Key{0, 84}},
      {NamedKey::kF1, ctrl, false, pc::Key{0, 94}},
      {NamedKey::kF1, alt, false, pc::Key{0, 104}},
      {NamedKey::kF11, none, false, pc::Key{0, 133}},
      {NamedKey::kF12, none, false, pc::Key{0, 134}},
      {NamedKey::kF12, alt, false, pc::Key{0, 140}},
      {NamedKey::kUp, none, false, pc::Key{0, 72}},
      {NamedKey::kLeft, ctrl, false, pc::Key{0, 115}},
      {NamedKey::kRight, ctrl, false, pc::Key{0, 116}},
      {NamedKey::kEnd, ctrl, false, pc::Key{0, 117}},
      {NamedKey::kHome, none, true, pc::Key{0, 71}},  // the grey keys ignore Num Lock
      {NamedKey::kDel, shift, false, pc::Key{0, 83}},
      {NamedKey::kPgDn, none, false, pc::Key{0, 81}},
      {NamedKey::kPad8, none, true, pc::Key{'8', 72}},
      {NamedKey::kPad8, none, false, pc::Key{0, 72}},
      {NamedKey::kPad8, shift, true, pc::Key{0, 72}},
      {NamedKey::kPad4, ctrl, false, pc::Key{0, 115}},
      {NamedKey::kPad0, none, false, pc::Key{0, 82}},
      {NamedKey::kPadPeriod, none, true, pc::Key{'.', 83}},
      {NamedKey::kPad5, none, false, pc::Key{0, 76}},
      {NamedKey::kPad4, ctrl, true, pc::Key{0, 115}},  // Ctrl before Num Lock
      {NamedKey::kPad4, alt, true, std::nullopt},      // Alt and digits type by number
      {NamedKey::kPadSlash, ctrl, false, pc::Key{0, 149}},
      {NamedKey::kPadEnter, alt, false, pc::Key{0, 166}},
      {NamedKey::kTab, ctrl, false, pc::Key{0, 148}},
      {NamedKey::kEsc, alt, false, pc::Key{0, 1}},
      {NamedKey::kPad5, none, true, pc::Key{'5', 76}},
      {NamedKey::kPadPlus, none, false, pc::Key{'+', 78}},
      {NamedKey::kPadSlash, none, false, pc::Key{'/', 53}},
      {NamedKey::kUp, alt, false, pc::Key{0, 152}},
      {NamedKey::kLeft, alt, false, pc::Key{0, 155}},
      {NamedKey::kF1, {false, true, true}, false, pc::Key{0, 104}},   // Ctrl+Alt: the Alt form
      {NamedKey::kF12, {true, true, false}, false, pc::Key{0, 138}},  // Ctrl+Shift: the Ctrl form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hosts::NamedBiosKey(c.key, c.modifiers, c.num_lock), c.bios)
        << "key " << static_cast<int>(c.key) << " shift " << c.modifiers.shift << " ctrl "
        << c.modifiers.ctrl << " alt " << c.modifiers.alt << " num lock " << c.num_lock;
  }
  EXPECT_EQ(hosts::AltDigitKey('1'), (pc::Key{0, 120}));
  EXPECT_EQ(hosts::AltDigitKey('0'), (pc::Key{0, 129}));
  EXPECT_EQ(hosts::AltDigitKey('x'), std::nullopt);
  EXPECT_EQ(hosts::CtrlKey('2'), (pc::Key{0, 3}));
  EXPECT_EQ(hosts::CtrlKey('['), (pc::Key{27, 26}));
  EXPECT_EQ(hosts::CtrlKey('1'), std::nullopt);
  EXPECT_EQ(hosts::ControlCharacterKey(0x1c), (pc::Key{28, 43}));
  EXPECT_EQ(hosts::ControlCharacterKey(9), std::nullopt);  // Tab, a key of its own
}

}  // namespace
