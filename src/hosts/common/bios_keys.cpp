#include "hosts/common/bios_keys.h"

namespace hosts {
namespace {

pc::Key Extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

// The cursor block in the order of NamedKey, alone and with Ctrl.
constexpr int kNavPlain[] = {72, 80, 75, 77, 71, 79, 73, 81, 82, 83};
constexpr int kNavCtrl[] = {141, 145, 115, 116, 119, 117, 132, 118, 146, 147};

// The keypad's digits and point: their scan codes, and the cursor key each is without Num Lock.
constexpr int kPadScan[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73, 83};
constexpr int kPadNav[] = {8, 5, 1, 7, 2, -1, 3, 4, 0, 6, 9};  // index into kNavPlain; -1: none

std::optional<pc::Key> FunctionKey(int n, Modifiers m) {
  // F1-F10 alone 59-68, with Shift 84-93, Ctrl 94-103, Alt 104-113; F11 and F12 133-140.
  static constexpr int kBase[] = {59, 84, 94, 104};
  const int block = m.alt ? 3 : m.ctrl ? 2 : m.shift ? 1 : 0;
  if (n <= 10) return Extended(kBase[block] + n - 1);
  return Extended(133 + 2 * block + n - 11);
}

}  // namespace

void CapsLockFollower::Observe(bool real_on, pc::Keyboard& keyboard) {
  if (!real_) {
    keyboard.caps_lock = real_on || keyboard.caps_lock;
  } else if (*real_ != real_on) {
    keyboard.caps_lock = !keyboard.caps_lock;
  }
  real_ = real_on;
}

pc::Key LetterKey(char letter, Modifiers m) {
  const char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter + 32) : letter;
  const pc::Key plain = pc::CharKey(static_cast<std::uint8_t>(lower));
  if (m.alt) return pc::AltKey(lower);
  if (m.ctrl) return {static_cast<std::uint8_t>(lower - 'a' + 1), plain.scan};
  return m.shift ? pc::Key{static_cast<std::uint8_t>(lower - 32), plain.scan} : plain;
}

std::optional<pc::Key> AltDigitKey(char digit) {
  // Alt+1 .. Alt+9 are 120-128, Alt+0 129, Alt+- 130, Alt+= 131.
  if (digit >= '1' && digit <= '9') return Extended(120 + digit - '1');
  if (digit == '0') return Extended(129);
  if (digit == '-') return Extended(130);
  if (digit == '=') return Extended(131);
  return std::nullopt;
}

std::optional<pc::Key> NamedBiosKey(NamedKey key, Modifiers m, bool num_lock) {
  const int k = static_cast<int>(key);
  switch (key) {
    case NamedKey::kEsc:
      return pc::Key{27, 1};
    case NamedKey::kEnter:
    case NamedKey::kPadEnter:
      return m.ctrl ? pc::Key{10, 28} : pc::Key{13, 28};
    case NamedKey::kBackspace:
      return m.ctrl ? pc::Key{127, 14} : pc::Key{8, 14};
    case NamedKey::kTab:
      if (m.ctrl || m.alt) return std::nullopt;
      return m.shift ? Extended(15) : pc::Key{9, 15};
    case NamedKey::kPadPlus:
      return pc::Key{'+', 78};
    case NamedKey::kPadMinus:
      return pc::Key{'-', 74};
    case NamedKey::kPadStar:
      return pc::Key{'*', 55};
    case NamedKey::kPadSlash:
      return pc::Key{'/', 53};
    default:
      break;
  }
  if (key >= NamedKey::kF1 && key <= NamedKey::kF12) {
    return FunctionKey(k - static_cast<int>(NamedKey::kF1) + 1, m);
  }
  int nav = k - static_cast<int>(NamedKey::kUp);
  if (key >= NamedKey::kPad0 && key <= NamedKey::kPadPeriod) {
    const int pad = k - static_cast<int>(NamedKey::kPad0);
    // Num Lock on gives digits; Shift turns a digit key back into its cursor key, as on the PC.
    if (num_lock != m.shift) {
      const char c = pad == 10 ? '.' : static_cast<char>('0' + pad);
      return pc::Key{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(kPadScan[pad])};
    }
    nav = kPadNav[pad];
    if (nav < 0) return std::nullopt;  // keypad 5 without Num Lock
  }
  if (m.alt) return std::nullopt;
  return Extended(m.ctrl ? kNavCtrl[nav] : kNavPlain[nav]);
}

}  // namespace hosts
