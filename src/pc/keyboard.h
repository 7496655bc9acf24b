// The BIOS keyboard of the emulated PC: a queue of (character, scan code) keys in arrival order and
// the Caps Lock flag. Hosts press keys; the console services take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

// PC keyboard scan codes of the keys the game and its hosts know, and the codes the BIOS of an
// enhanced keyboard reports for keys with Shift, Ctrl or Alt in place of the key's own.
enum class Scan : std::uint8_t {
  kNone = 0,
  kEsc = 1,
  k1 = 2,
  k2 = 3,
  k3 = 4,
  k4 = 5,
  k5 = 6,
  k6 = 7,
  k7 = 8,
  k8 = 9,
  k9 = 10,
  k0 = 11,
  kMinus = 12,
  kEquals = 13,
  kBackspace = 14,
  kTab = 15,  // also Shift+Tab, which has no character
  kQ = 16,
  kW = 17,
  kE = 18,
  kR = 19,
  kT = 20,
  kY = 21,
  kU = 22,
  kI = 23,
  kO = 24,
  kP = 25,
  kLeftBracket = 26,
  kRightBracket = 27,
  kEnter = 28,
  kA = 30,
  kS = 31,
  kD = 32,
  kF = 33,
  kG = 34,
  kH = 35,
  kJ = 36,
  kK = 37,
  kL = 38,
  kSemicolon = 39,
  kQuote = 40,
  kBackquote = 41,
  kBackslash = 43,
  kZ = 44,
  kX = 45,
  kC = 46,
  kV = 47,
  kB = 48,
  kN = 49,
  kM = 50,
  kComma = 51,
  kPeriod = 52,
  kSlash = 53,  // also the keypad's /
  kPadStar = 55,
  kSpace = 57,
  kF1 = 59,
  kF2 = 60,
  kF3 = 61,
  kF4 = 62,
  kF5 = 63,
  kF6 = 64,
  kF7 = 65,
  kF8 = 66,
  kF9 = 67,
  kF10 = 68,
  kHome = 71,
  kUp = 72,
  kPgUp = 73,
  kPadMinus = 74,
  kLeft = 75,
  kPad5 = 76,
  kRight = 77,
  kPadPlus = 78,
  kEnd = 79,
  kDown = 80,
  kPgDn = 81,
  kIns = 82,
  kDel = 83,
  kShiftF1 = 84,  // to Shift+F10 93
  kCtrlF1 = 94,   // to Ctrl+F10 103
  kAltF1 = 104,   // to Alt+F10 113
  kCtrlLeft = 115,
  kCtrlRight = 116,
  kCtrlEnd = 117,
  kCtrlPgDn = 118,
  kCtrlHome = 119,
  kAlt1 = 120,  // to Alt+9 128
  kAlt0 = 129,
  kAltMinus = 130,
  kAltEquals = 131,
  kCtrlPgUp = 132,
  kIntlBackslash = 86,  // the key beside the left Shift on keyboards of 102 keys
  kF11 = 133,
  kF12 = 134,
  kShiftF11 = 135,
  kShiftF12 = 136,
  kCtrlF11 = 137,
  kCtrlF12 = 138,
  kAltF11 = 139,
  kAltF12 = 140,
  kCtrlUp = 141,
  kCtrlPadMinus = 142,
  kCtrlPad5 = 143,
  kCtrlPadPlus = 144,
  kCtrlDown = 145,
  kCtrlIns = 146,
  kCtrlDel = 147,
  kCtrlTab = 148,
  kCtrlPadSlash = 149,
  kCtrlPadStar = 150,
  kAltHome = 151,
  kAltUp = 152,
  kAltPgUp = 153,
  kAltLeft = 155,
  kAltRight = 157,
  kAltEnd = 159,
  kAltDown = 160,
  kAltPgDn = 161,
  kAltIns = 162,
  kAltDel = 163,
  kAltPadSlash = 164,
  kAltTab = 165,
  kAltPadEnter = 166,
};

struct Key {
  std::uint8_t character = 0;  // 0 for a key without a character
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// Keys as a PC keyboard reports them.
Key CharKey(std::uint8_t character);  // a key that types this character (scan code guessed)
Key ExtendedKey(Scan scan);           // a key without a character: F-keys, cursor keys, Shift+Tab
Key AltKey(char letter);              // Alt with a letter: no character, the letter's scan code

// Told of every key that enters the queue, as it arrived (before Caps Lock turned its case).
class KeyListener {
 public:
  virtual ~KeyListener() = default;
  virtual void KeyEntered(const Key& key, bool caps_lock) = 0;
};

class Keyboard {
 public:
  // A BIOS buffer holds 15 keys; ours holds more so that nothing typed while the game is busy is
  // lost, but not without bound.
  static constexpr std::size_t kCapacity = 256;

  // A key arrives. With Caps Lock on, letters arrive with their case inverted, as on a PC: a host
  // that knows Shift gives a letter as Shift alone makes it (hosts/common/bios_keys.h), and the
  // letter comes out a capital exactly when Shift and the flag differ. A host that knows only the
  // characters a terminal typed gives them as typed.
  void Press(Key key);
  bool HasKey() const { return !queue_.empty(); }
  std::size_t Waiting() const { return queue_.size(); }
  std::optional<Key> Take();
  // Takes the first waiting key with this character after the first `skip` keys, leaving the
  // others waiting in their order.
  bool TakeCharacter(std::uint8_t character, std::size_t skip = 0);
  void Clear() { queue_.clear(); }
  // How many keys the program has taken, and the last of them: a host that tells the screen as
  // text knows from these whether a wait ended with a key (an answer) or ran out.
  std::uint64_t Taken() const { return taken_; }
  Key LastTaken() const { return last_taken_; }

  // The BIOS Caps Lock flag (bit 6 of 0040:0017), set by CapsLockOn and by hosts that follow the
  // keyboard's real Caps Lock.
  bool caps_lock = false;
  // The machine, which stamps each key with the PC time (pc/machine.h).
  KeyListener* listener = nullptr;

 private:
  std::deque<Key> queue_;
  std::uint64_t taken_ = 0;
  Key last_taken_{};
};

}  // namespace pc
