// Terminal input to BIOS keys. ncurses hands over characters and the key codes of the sequences it
// knows; whatever it did not recognise arrives as Esc and the bytes that followed, and is read
// here: Alt+letter, the xterm-style sequences of cursor and function keys with modifiers, and the
// Linux console's F1-F5. Each becomes a named key with its modifiers (or a character) and goes
// through the BIOS key rules every host shares (hosts/common/bios_keys.h). The decoder never
// waits: the host tells it when no further input came, which is what makes a pending Esc a lone
// Esc.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/bios_keys.h"
#include "pc/keyboard.h"

namespace hosts {

struct TerminalInput {
  bool key_code = false;  // value is an ncurses key code (KEY_...), else a Unicode character
  int value = 0;
};

// A key without a character as a terminal names it, with the modifiers it reports.
struct TerminalKey {
  NamedKey key;
  Modifiers modifiers;
};

class KeyDecoder {
 public:
  // `extra_codes`: key codes the host looked up or defined at start (Ctrl+Left and friends, whose
  // codes differ from one terminal description to the next).
  explicit KeyDecoder(std::map<int, TerminalKey> extra_codes = {});

  // One input; the keys it completes are appended to `out`.
  void Feed(TerminalInput input, std::vector<pc::Key>& out);
  // No more input came: a pending Esc stands alone, a pending Esc O was Alt+O.
  void Idle(std::vector<pc::Key>& out);
  bool Pending() const { return state_ != State::kGround; }
  // Key reports of the kitty keyboard protocol from now on: each makes its key by the BIOS rule.
  // `caps_lock` hears the keyboard's Caps Lock as each report gives it, before the key is out;
  // `signal` gets Ctrl+C, Ctrl+Z and Ctrl+\, which the terminal then sends as keys.
  void UseKittyProtocol(std::function<void(bool)> caps_lock, std::function<void(int)> signal);

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction };
  void Ground(TerminalInput input, bool alt, std::vector<pc::Key>& out);
  void FinishCsi(char final_byte, std::vector<pc::Key>& out);

  std::map<int, TerminalKey> extra_codes_;
  State state_ = State::kGround;
  std::string parameters_;  // of the control sequence being read
  bool intermediates_ = false;
  bool kitty_ = false;
  std::function<void(bool)> caps_lock_;
  std::function<void(int)> signal_;
};

// The BIOS key for one character typed (Unicode), if the PC keyboard has one; with `alt`, the key
// Alt makes with it (Alt+letter, Alt+digit, Alt+Tab, ...), if it has one.
std::optional<pc::Key> CharacterKey(char32_t character, bool alt = false);

// The named key of a control sequence's final byte and, for `~`, its first number, as xterm, the
// VT220 and the kitty protocol share them: cursor keys, F1-F12, the editing block.
std::optional<NamedKey> SequenceKey(char final_byte, int number);

// The modifiers of an xterm-style modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4 + ...).
Modifiers SequenceModifiers(int parameter);

}  // namespace hosts
