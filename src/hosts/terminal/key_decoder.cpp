#include "hosts/terminal/key_decoder.h"

#include <curses.h>

#include <cstdlib>

#include "hosts/terminal/kitty_keys.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

enum class Nav { kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel };

pc::Key Extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

// The scan codes of the cursor block, alone and with Ctrl.
pc::Key NavKey(Nav nav, bool ctrl) {
  static constexpr int kPlain[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  static constexpr int kCtrl[] = {119, 141, 132, 115, 116, 117, 145, 118, 146, 147};
  const auto i = static_cast<int>(nav);
  return Extended(ctrl ? kCtrl[i] : kPlain[i]);
}

enum class Modifier { kNone, kShift, kCtrl, kAlt };

// F1-F12 alone and with one modifier, as a PC keyboard numbers them.
pc::Key FunctionKey(int n, Modifier modifier) {
  static constexpr int kBase[] = {59, 84, 94, 104};       // F1, Shift+F1, Ctrl+F1, Alt+F1
  static constexpr int kEleven[] = {133, 135, 137, 139};  // F11 of each; F12 follows it
  const auto m = static_cast<int>(modifier);
  return Extended(n <= 10 ? kBase[m] + n - 1 : kEleven[m] + n - 11);
}

// The modifier parameter of xterm-style sequences: 1 + Shift 1 + Alt 2 + Ctrl 4.
Modifier ModifierOf(int parameter) {
  const int bits = parameter - 1;
  if (bits <= 0) return Modifier::kNone;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 2) return Modifier::kAlt;
  return Modifier::kShift;
}

std::uint8_t LetterScan(char c) {
  return pc::AltKey(c).scan;
}

bool IsAsciiLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An ncurses key code as a BIOS key; false for codes the PC keyboard has no key for.
bool CursesKey(int code, pc::Key& key) {
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    const int n = code - KEY_F(0);
    // xterm numbers Shift+F1 as F13, Ctrl+F1 as F25, Ctrl+Shift+F1 as F37 and Alt+F1 as F49.
    static constexpr Modifier kBlocks[] = {Modifier::kNone, Modifier::kShift, Modifier::kCtrl,
                                           Modifier::kCtrl, Modifier::kAlt};
    key = FunctionKey((n - 1) % 12 + 1, kBlocks[(n - 1) / 12]);
    return true;
  }
  switch (code) {
    case KEY_UP:
    case KEY_SR:
      key = NavKey(Nav::kUp, false);
      return true;
    case KEY_DOWN:
    case KEY_SF:
      key = NavKey(Nav::kDown, false);
      return true;
    case KEY_LEFT:
    case KEY_SLEFT:
      key = NavKey(Nav::kLeft, false);
      return true;
    case KEY_RIGHT:
    case KEY_SRIGHT:
      key = NavKey(Nav::kRight, false);
      return true;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
      key = NavKey(Nav::kHome, false);
      return true;
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
      key = NavKey(Nav::kEnd, false);
      return true;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3:
      key = NavKey(Nav::kPgUp, false);
      return true;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3:
      key = NavKey(Nav::kPgDn, false);
      return true;
    case KEY_IC:
    case KEY_SIC:
      key = NavKey(Nav::kIns, false);
      return true;
    case KEY_DC:
    case KEY_SDC:
      key = NavKey(Nav::kDel, false);
      return true;
    case KEY_BTAB:
      key = Extended(15);
      return true;
    case KEY_BACKSPACE:
      key = {8, 14};
      return true;
    case KEY_ENTER:
      key = {13, 28};
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CharacterKey(char32_t c, pc::Key& key) {
  switch (c) {
    case 0:
      key = Extended(3);
      return true;  // Ctrl+2
    case 8:
    case 127:
      key = {8, 14};
      return true;  // terminals send either for Backspace
    case 9:
      key = {9, 15};
      return true;
    case 10:
    case 13:
      key = {13, 28};
      return true;
    case 27:
      key = {27, 1};
      return true;
    default:
      break;
  }
  if (c < 27) {
    key = {static_cast<std::uint8_t>(c), LetterScan(static_cast<char>('A' + c - 1))};
    return true;
  }
  if (c < 32) {
    key = {static_cast<std::uint8_t>(c), 0};
    return true;
  }
  if (c < 127) {
    key = pc::CharKey(static_cast<std::uint8_t>(c));
    return true;
  }
  const auto byte = pc::UnicodeToCp437(c);
  if (!byte) return false;
  key = {*byte, 0};
  return true;
}

KeyDecoder::KeyDecoder(std::map<int, pc::Key> extra_codes) : extra_codes_(std::move(extra_codes)) {}

void KeyDecoder::Ground(TerminalInput input, std::vector<pc::Key>& out) {
  pc::Key key;
  if (input.key_code) {
    const auto extra = extra_codes_.find(input.value);
    if (extra != extra_codes_.end()) {
      out.push_back(extra->second);
    } else if (CursesKey(input.value, key)) {
      out.push_back(key);
    }
    return;
  }
  if (input.value == 27) {
    state_ = State::kEscape;
    return;
  }
  if (input.value >= 0 && CharacterKey(static_cast<char32_t>(input.value), key)) out.push_back(key);
}

void KeyDecoder::Feed(TerminalInput input, std::vector<pc::Key>& out) {
  const int c = input.value;
  switch (state_) {
    case State::kGround:
      Ground(input, out);
      return;

    case State::kEscape:
      state_ = State::kGround;
      if (input.key_code) {  // Esc before a key ncurses knows: Alt with it, taken as the key
        Ground(input, out);
      } else if (c == '[') {
        state_ = State::kCsi;
        parameters_.clear();
        intermediates_ = false;
      } else if (c == 'O') {
        state_ = State::kSs3;
      } else if (c == 27) {
        out.push_back({27, 1});
        state_ = State::kEscape;
      } else if (IsAsciiLetter(c)) {
        out.push_back(pc::AltKey(static_cast<char>(c)));
      } else {
        out.push_back({27, 1});
        Ground(input, out);
      }
      return;

    case State::kCsi:
      if (input.key_code) {
        state_ = State::kGround;
        Ground(input, out);
      } else if (parameters_.empty() && !intermediates_ && c == '[') {
        state_ = State::kLinuxFunction;
      } else if (c >= 0x30 && c <= 0x3F) {
        if (parameters_.size() < 48) parameters_ += static_cast<char>(c);
      } else if (c >= 0x20 && c <= 0x2F) {
        intermediates_ = true;
      } else if (c >= 0x40 && c <= 0x7E) {
        state_ = State::kGround;
        FinishCsi(static_cast<char>(c), out);
      } else {  // anything else breaks the sequence off and counts on its own
        state_ = State::kGround;
        Ground(input, out);
      }
      return;

    case State::kSs3: {
      state_ = State::kGround;
      static constexpr char kKeypad[] = "*+,-./0123456789";  // SS3 j to y
      if (!input.key_code && c >= 'P' && c <= 'S') {
        out.push_back(FunctionKey(c - 'P' + 1, Modifier::kNone));
      } else if (!input.key_code && c >= 'A' && c <= 'D') {
        static constexpr Nav kArrows[] = {Nav::kUp, Nav::kDown, Nav::kRight, Nav::kLeft};
        out.push_back(NavKey(kArrows[c - 'A'], false));
      } else if (!input.key_code && (c == 'H' || c == 'F')) {
        out.push_back(NavKey(c == 'H' ? Nav::kHome : Nav::kEnd, false));
      } else if (!input.key_code && c == 'M') {
        out.push_back({13, 28});
      } else if (!input.key_code && c >= 'j' && c <= 'y') {
        out.push_back(pc::CharKey(static_cast<std::uint8_t>(kKeypad[c - 'j'])));
      } else {
        out.push_back(pc::AltKey('O'));
        Ground(input, out);
      }
      return;
    }

    case State::kLinuxFunction:
      state_ = State::kGround;
      if (input.key_code) {
        Ground(input, out);
      } else if (c >= 'A' && c <= 'E') {
        out.push_back(FunctionKey(c - 'A' + 1, Modifier::kNone));
      }
      return;
  }
}

void KeyDecoder::Idle(std::vector<pc::Key>& out) {
  if (state_ == State::kEscape) out.push_back({27, 1});
  if (state_ == State::kSs3) out.push_back(pc::AltKey('O'));
  // Esc [ alone was Alt+[, which the PC game has no use for; a sequence cut short is dropped.
  state_ = State::kGround;
}

void KeyDecoder::UseKittyProtocol(std::function<void(bool)> caps_lock,
                                  std::function<void(int)> signal) {
  kitty_ = true;
  caps_lock_ = std::move(caps_lock);
  signal_ = std::move(signal);
}

void KeyDecoder::FinishCsi(char final_byte, std::vector<pc::Key>& out) {
  // Private parameters (<, =, >, ?) and intermediates belong to reports and mouse events, not keys.
  if (intermediates_ || parameters_.find_first_of("<=>?") != std::string::npos) return;
  if (kitty_) {
    const std::optional<KittyKey> k = DecodeKittyKey(parameters_, final_byte);
    if (!k) return;
    if (k->caps_lock && caps_lock_) caps_lock_(*k->caps_lock);
    if (k->signal != 0 && signal_) signal_(k->signal);
    if (k->key) out.push_back(*k->key);
    return;
  }
  int numbers[2] = {-1, -1};
  std::size_t field = 0;
  for (char ch : parameters_) {
    if (ch == ';') {
      ++field;
    } else if (ch >= '0' && ch <= '9' && field < 2) {
      numbers[field] = (numbers[field] < 0 ? 0 : numbers[field] * 10) + (ch - '0');
    }
    if (numbers[0] > 999 || numbers[1] > 999) return;
  }
  const int first = numbers[0] < 0 ? 1 : numbers[0];
  const Modifier modifier = ModifierOf(numbers[1] < 0 ? 1 : numbers[1]);
  const bool ctrl = modifier == Modifier::kCtrl;
  switch (final_byte) {
    case 'A':
      out.push_back(NavKey(Nav::kUp, ctrl));
      return;
    case 'B':
      out.push_back(NavKey(Nav::kDown, ctrl));
      return;
    case 'C':
      out.push_back(NavKey(Nav::kRight, ctrl));
      return;
    case 'D':
      out.push_back(NavKey(Nav::kLeft, ctrl));
      return;
    case 'H':
      out.push_back(NavKey(Nav::kHome, ctrl));
      return;
    case 'F':
      out.push_back(NavKey(Nav::kEnd, ctrl));
      return;
    case 'Z':
      out.push_back(Extended(15));
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      out.push_back(FunctionKey(final_byte - 'P' + 1, modifier));
      return;
    case '~':
      break;
    default:
      return;
  }
  switch (first) {
    case 1:
    case 7:
      out.push_back(NavKey(Nav::kHome, ctrl));
      return;
    case 2:
      out.push_back(NavKey(Nav::kIns, ctrl));
      return;
    case 3:
      out.push_back(NavKey(Nav::kDel, ctrl));
      return;
    case 4:
    case 8:
      out.push_back(NavKey(Nav::kEnd, ctrl));
      return;
    case 5:
      out.push_back(NavKey(Nav::kPgUp, ctrl));
      return;
    case 6:
      out.push_back(NavKey(Nav::kPgDn, ctrl));
      return;
    default:
      break;
  }
  // F1-F12 as VT220 numbers them: 11-15, 17-21, 23, 24.
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int n = 0; n < 12; ++n) {
    if (kFunctionNumbers[n] == first) {
      out.push_back(FunctionKey(n + 1, modifier));
      return;
    }
  }
}

}  // namespace hosts
