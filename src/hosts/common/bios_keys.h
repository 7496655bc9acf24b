// The PC keyboard's rules, the one home of them for every host: each host makes what it reads (a
// terminal's sequences, kitty reports, SDL keys, page key events) into a named key or a key of the
// layout with Shift, Ctrl and Alt, and these make the BIOS key an enhanced keyboard's BIOS gives
// (Alt before Ctrl before Shift, as the BIOS tests them), and keep the BIOS Caps Lock flag beside
// the keyboard's real Caps Lock.
//
//   caps.Observe(real_caps_lock_on, machine.keyboard);     // with every key event
//   machine.keyboard.Press(LetterKey('a', mods));          // the flag makes the capital
//   if (auto key = NamedBiosKey(NamedKey::kF1, mods, num_lock)) machine.keyboard.Press(*key);
#pragma once

#include <optional>

#include "pc/keyboard.h"

namespace hosts {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The BIOS Caps Lock flag starts as the keyboard's real Caps Lock and turns over each time the
// real one does (the player pressed Caps Lock), whatever the program set it to in between with
// CapsLockOn; so a player whose Caps Lock is on gets capitals from plain keys, as on a PC.
class CapsLockFollower {
 public:
  void Observe(bool real_on, pc::Keyboard& keyboard);

 private:
  std::optional<bool> real_;
};

// A letter key, a-z as the layout names it. Alt+letter has no character, only the letter's scan
// code; Ctrl+letter is the control character 1-26; otherwise the letter as Shift alone makes it,
// which Keyboard::Press turns into a capital exactly when Shift and the BIOS Caps Lock flag
// differ.
pc::Key LetterKey(char letter, Modifiers modifiers);

// Alt with a digit (or - and =, on the digit row) is a scan code of its own on the PC; nothing for
// other characters.
std::optional<pc::Key> AltDigitKey(char digit);

// Ctrl with a key of the main block, named by the character it types alone: a letter is its
// control character, and 2, 6, -, [, ] and \ make the other control characters (Ctrl+2 has none,
// only its scan code); nothing for other keys, which the PC keyboard does not report with Ctrl.
std::optional<pc::Key> CtrlKey(char unshifted);

// The key that types a control character, for hosts that see only characters (a terminal): Ctrl
// with a letter or with 2, 6, -, [, ] and \; nothing for the characters of Tab, Enter, Backspace
// and Esc, which are keys of their own (NamedKey), and for characters from 32 on.
std::optional<pc::Key> ControlCharacterKey(char32_t control);

enum class NamedKey {
  kEsc,
  kEnter,
  kBackspace,
  kTab,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kPad0,
  kPad1,
  kPad2,
  kPad3,
  kPad4,
  kPad5,
  kPad6,
  kPad7,
  kPad8,
  kPad9,
  kPadPeriod,
  kPadEnter,
  kPadPlus,
  kPadMinus,
  kPadStar,
  kPadSlash,
};

// The BIOS key of a key that makes no character of the layout, with Shift, Ctrl or Alt as an
// enhanced keyboard's BIOS numbers them (Shift+F1 84, Ctrl+Left 115, Alt+Left 155, Shift+Tab the
// Tab scan code alone, Ctrl+Alt+F1 the Alt form 104, ...). The keypad's digits and point are
// digits when Num Lock and Shift differ and cursor keys otherwise; with Ctrl they are the Ctrl
// cursor keys, and with Alt nothing (Alt and keypad digits type a character by its number). Nothing
// for a combination the PC keyboard does not report.
std::optional<pc::Key> NamedBiosKey(NamedKey key, Modifiers modifiers, bool num_lock);

}  // namespace hosts
