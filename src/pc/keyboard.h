// The BIOS keyboard of the emulated PC: a queue of (character, scan code) keys in arrival order and
// the Caps Lock flag. Hosts press keys; the console services take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

// PC keyboard scan codes of the keys the game and its hosts know.
enum class Scan : std::uint8_t {
  kNone = 0,
  kEsc = 1,
  kBackspace = 14,
  kTab = 15,  // also Shift+Tab, which has no character
  kQ = 16, kW = 17, kE = 18, kR = 19, kT = 20, kY = 21, kU = 22, kI = 23, kO = 24, kP = 25,
  kEnter = 28,
  kA = 30, kS = 31, kD = 32, kF = 33, kG = 34, kH = 35, kJ = 36, kK = 37, kL = 38,
  kZ = 44, kX = 45, kC = 46, kV = 47, kB = 48, kN = 49, kM = 50,
  kSpace = 57,
  kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66, kF9 = 67,
  kF10 = 68,
  kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81,
  kIns = 82, kDel = 83,
  kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
  kF11 = 133, kF12 = 134,
};

struct Key {
  std::uint8_t character = 0;  // 0 for a key without a character
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// Keys as a PC keyboard reports them.
Key CharKey(std::uint8_t character);  // a key that types this character (scan code guessed)
Key ExtendedKey(Scan scan);  // a key without a character: F-keys, cursor keys, Shift+Tab
Key AltKey(char letter);  // Alt with a letter: no character, the letter's scan code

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
  void Clear() { queue_.clear(); }
  // How many keys the program has taken, and the last of them: a host that tells the screen as
  // text knows from these whether a wait ended with a key (an answer) or ran out.
  std::uint64_t Taken() const { return taken_; }
  Key LastTaken() const { return last_taken_; }

  // The BIOS Caps Lock flag (bit 6 of 0040:0017), set by CapsLockOn and by hosts that follow the
  // keyboard's real Caps Lock.
  bool caps_lock = false;

 private:
  std::deque<Key> queue_;
  std::uint64_t taken_ = 0;
  Key last_taken_{};
};

}  // namespace pc
