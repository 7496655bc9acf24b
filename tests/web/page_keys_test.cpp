// The browser host's keys, which need no browser: page key events to BIOS keys.
#include <gtest/gtest.h>

#include <string>

#include "hosts/browser/browser_keys.h"
#include "pc/keyboard.h"

namespace {

using hosts::PageKeyEvent;
using hosts::PageKeys;

PageKeyEvent Event(std::string code, std::string key, std::string flags = "") {
  PageKeyEvent e;
  e.code = std::move(code);
  e.key = std::move(key);
  e.shift = flags.find('s') != std::string::npos;
  e.ctrl = flags.find('c') != std::string::npos;
  e.alt = flags.find('a') != std::string::npos;
  e.alt_graph = flags.find('g') != std::string::npos;
  e.caps_lock = flags.find('L') != std::string::npos;
  e.on_screen = flags.find('v') != std::string::npos;
  return e;
}

// What lands in the BIOS queue for one event, with the flag as it stands.
std::optional<pc::Key> Queued(PageKeys& keys, pc::Keyboard& keyboard, const PageKeyEvent& e) {
  const auto key = keys.Translate(e, keyboard);
  if (!key) return std::nullopt;
  keyboard.Press(*key);
  return keyboard.Take();
}

TEST(PageKeys, KeysWithoutTheirLayoutsCharacter) {
  struct Case {
    const char* what;
    PageKeyEvent event;
    pc::Key expected;
  };
  const Case cases[] = {
      {"F1", Event("F1", "F1"), {0, 59}},
      {"F5, which the browser would take for a reload", Event("F5", "F5"), {0, 63}},
      {"F12", Event("F12", "F12"), {0, 134}},
      {"Esc", Event("Escape", "Escape"), {27, 1}},
      {"Enter", Event("Enter", "Enter"), {13, 28}},
      {"keypad Enter", Event("NumpadEnter", "Enter"), {13, 28}},
      {"Backspace", Event("Backspace", "Backspace"), {8, 14}},
      {"Tab", Event("Tab", "Tab"), {9, 15}},
      {"Space", Event("Space", " "), {' ', 57}},
      {"Shift+Tab has no character", Event("Tab", "Tab", "s"), {0, 15}},
      {"Left", Event("ArrowLeft", "ArrowLeft"), {0, 75}},
      {"Ctrl+Left", Event("ArrowLeft", "ArrowLeft", "c"), {0, 115}},
      {"Ctrl+Right", Event("ArrowRight", "ArrowRight", "c"), {0, 116}},
      {"Ctrl+End", Event("End", "End", "c"), {0, 117}},
      {"Shift+F1", Event("F1", "F1", "s"), {0, 84}},
      {"Alt+1", Event("Digit1", "1", "a"), {0, 120}},
      {"Delete", Event("Delete", "Delete"), {0, 83}},
      {"keypad 7 without Num Lock is Home", Event("Numpad7", "Home"), {0, 71}},
      {"keypad 7 with Num Lock types 7", Event("Numpad7", "7"), {'7', 71}},
      {"Alt+N", Event("KeyN", "n", "a"), {0, 49}},
      {"Ctrl+C", Event("KeyC", "c", "c"), {3, 46}},
      {"AltGr makes the layout's character", Event("Digit2", "@", "cag"), {'@', 3}},
      {"a character outside ASCII in code page 437", Event("Digit2", "\xC3\xA9"), {0x82, 3}},
  };
  for (const Case& c : cases) {
    PageKeys keys;
    pc::Keyboard keyboard;
    EXPECT_EQ(Queued(keys, keyboard, c.event), c.expected) << c.what;
  }
}

TEST(PageKeys, KeysThePcCannotSeeGiveNothing) {
  for (const PageKeyEvent& e :
       {Event("ShiftLeft", "Shift", "s"), Event("CapsLock", "CapsLock", "L"), Event("KeyE", "Dead"),
        Event("MediaPlayPause", "MediaPlayPause"),
        Event("Digit2", "\xE2\x82\xAC")}) {  // the euro sign
    PageKeys keys;
    pc::Keyboard keyboard;
    EXPECT_FALSE(keys.Translate(e, keyboard)) << e.code << " " << e.key;
  }
}

// A letter is a capital exactly when Shift and the BIOS flag differ; the flag starts as the
// keyboard's Caps Lock, turns over whenever the keyboard's does, and keeps what the program set
// (CapsLockOn) in between.
TEST(PageKeys, LettersFollowShiftAndTheBiosCapsLock) {
  struct Step {
    const char* what;
    bool program_sets_caps;  // CapsLockOn before the key
    PageKeyEvent event;
    std::uint8_t expected;
  };
  const Step steps[] = {
      {"Caps Lock off, plain", false, Event("KeyA", "a"), 'a'},
      {"Caps Lock off, Shift", false, Event("KeyA", "A", "s"), 'A'},
      {"after CapsLockOn, plain gives a capital", true, Event("KeyB", "b"), 'B'},
      {"after CapsLockOn, Shift gives a small letter", false, Event("KeyB", "B", "s"), 'b'},
      {"Caps Lock pressed: the flag turns off", false, Event("KeyC", "C", "L"), 'c'},
      {"and Shift gives the capital", false, Event("KeyC", "c", "sL"), 'C'},
      {"Caps Lock pressed again: the flag is on", false, Event("KeyD", "d"), 'D'},
      {"the layout's case is not the BIOS's", false, Event("KeyD", "d"), 'D'},
      {"digits keep their character", false, Event("Digit1", "!", "s"), '!'},
  };
  PageKeys keys;
  pc::Keyboard keyboard;
  for (const Step& s : steps) {
    if (s.program_sets_caps) keyboard.caps_lock = true;
    const auto key = Queued(keys, keyboard, s.event);
    ASSERT_TRUE(key) << s.what;
    EXPECT_EQ(key->character, s.expected) << s.what;
  }
}

TEST(PageKeys, TheFirstKeyTellsTheKeyboardsCapsLock) {
  PageKeys keys;
  pc::Keyboard keyboard;
  const auto key = Queued(keys, keyboard, Event("KeyQ", "Q", "L"));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->character, 'Q');
  EXPECT_EQ(key->scan, 16);
  EXPECT_TRUE(keyboard.caps_lock);
}

// Keys drawn on the page and characters of a phone's soft keyboard have no real keyboard behind
// them: they come out as written whatever the BIOS flag, and leave the flag alone.
TEST(PageKeys, OnScreenKeysComeAsWrittenAndLeaveCapsLockAlone) {
  struct Case {
    const char* what;
    PageKeyEvent event;
    pc::Key expected;
  };
  const Case cases[] = {
      {"a capital", Event("KeyA", "A", "v"), {'A', 30}},
      {"a small letter", Event("KeyN", "n", "v"), {'n', 49}},
      {"a digit", Event("Digit3", "3", "v"), {'3', 4}},
      {"a blank", Event("Space", " ", "v"), {' ', 57}},
      {"a character with no key named", Event("", "-", "v"), pc::CharKey('-')},
      {"an accented letter, without a scan code", Event("", "\xC3\xA9", "v"), {0x82, 0}},
      {"Enter from a soft keyboard", Event("Enter", "Enter", "v"), {13, 28}},
      {"Backspace", Event("Backspace", "Backspace", "v"), {8, 14}},
      {"F5", Event("F5", "F5", "v"), {0, 63}},
  };
  for (const bool flag : {false, true}) {
    for (const Case& c : cases) {
      PageKeys keys;
      pc::Keyboard keyboard;
      keyboard.caps_lock = flag;
      EXPECT_EQ(Queued(keys, keyboard, c.event), c.expected) << c.what << (flag ? ", flag on" : "");
      EXPECT_EQ(keyboard.caps_lock, flag) << c.what;
    }
  }
  // A control character or one outside the code page types nothing.
  PageKeys keys;
  pc::Keyboard keyboard;
  EXPECT_FALSE(keys.Translate(Event("", "\x7F", "v"), keyboard));
  EXPECT_FALSE(keys.Translate(Event("", "\xE2\x82\xAC", "v"), keyboard));
}

TEST(PageKeys, ScanCodesOfEveryPhysicalKey) {
  EXPECT_EQ(hosts::ScanOfCode("KeyA"), 30);
  EXPECT_EQ(hosts::ScanOfCode("KeyZ"), 44);
  EXPECT_EQ(hosts::ScanOfCode("Digit0"), 11);
  EXPECT_EQ(hosts::ScanOfCode("Space"), 57);
  EXPECT_EQ(hosts::ScanOfCode("Slash"), 53);
  EXPECT_EQ(hosts::ScanOfCode("Semicolon"), 39);
  EXPECT_EQ(hosts::ScanOfCode("Keya"), 0);
  EXPECT_EQ(hosts::ScanOfCode(""), 0);
}

}  // namespace
