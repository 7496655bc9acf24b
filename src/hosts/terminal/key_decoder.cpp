#include "hosts/terminal/key_decoder.h"

#include <curses.h>

#include "hosts/terminal/kitty_keys.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

constexpr Modifiers kNone{}, kShift{true, false, false};

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An ncurses key code as a named key; nothing for codes the PC keyboard has no key for.
std::optional<TerminalKey> CursesKey(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    const int n = code - KEY_F(1);
    // xterm numbers Shift+F1 as F13, Ctrl+F1 as F25, Ctrl+Shift+F1 as F37, Alt+F1 as F49 and
    // Alt+Shift+F1 as F61.
    static constexpr Modifiers kBlocks[] = {
        {false, false, false}, {true, false, false}, {false, true, false},
        {true, true, false},   {false, false, true}, {true, false, true},
    };
    return TerminalKey{static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n % 12),
                       kBlocks[n / 12]};
  }
  switch (code) {
    case KEY_UP:
      return TerminalKey{NamedKey::kUp, kNone};
    case KEY_SR:
      return TerminalKey{NamedKey::kUp, kShift};
    case KEY_DOWN:
      return TerminalKey{NamedKey::kDown, kNone};
    case KEY_SF:
      return TerminalKey{NamedKey::kDown, kShift};
    case KEY_LEFT:
      return TerminalKey{NamedKey::kLeft, kNone};
    case KEY_SLEFT:
      return TerminalKey{NamedKey::kLeft, kShift};
    case KEY_RIGHT:
      return TerminalKey{NamedKey::kRight, kNone};
    case KEY_SRIGHT:
      return TerminalKey{NamedKey::kRight, kShift};
    case KEY_HOME:
    case KEY_A1:
      return TerminalKey{NamedKey::kHome, kNone};
    case KEY_SHOME:
      return TerminalKey{NamedKey::kHome, kShift};
    case KEY_END:
    case KEY_C1:
      return TerminalKey{NamedKey::kEnd, kNone};
    case KEY_SEND:
      return TerminalKey{NamedKey::kEnd, kShift};
    case KEY_PPAGE:
    case KEY_A3:
      return TerminalKey{NamedKey::kPgUp, kNone};
    case KEY_SPREVIOUS:
      return TerminalKey{NamedKey::kPgUp, kShift};
    case KEY_NPAGE:
    case KEY_C3:
      return TerminalKey{NamedKey::kPgDn, kNone};
    case KEY_SNEXT:
      return TerminalKey{NamedKey::kPgDn, kShift};
    case KEY_B2:
      return TerminalKey{NamedKey::kPad5, kNone};
    case KEY_IC:
      return TerminalKey{NamedKey::kIns, kNone};
    case KEY_SIC:
      return TerminalKey{NamedKey::kIns, kShift};
    case KEY_DC:
      return TerminalKey{NamedKey::kDel, kNone};
    case KEY_SDC:
      return TerminalKey{NamedKey::kDel, kShift};
    case KEY_BTAB:
      return TerminalKey{NamedKey::kTab, kShift};
    case KEY_BACKSPACE:
      return TerminalKey{NamedKey::kBackspace, kNone};
    case KEY_ENTER:
      return TerminalKey{NamedKey::kPadEnter, kNone};
    default:
      return std::nullopt;
  }
}

std::optional<pc::Key> BiosKey(const TerminalKey& key, bool alt) {
  Modifiers m = key.modifiers;
  m.alt = m.alt || alt;
  // A terminal's keypad sends digits as characters: what arrives as a key is a cursor key.
  return NamedBiosKey(key.key, m, false);
}

// The character a control character is typed with, on the key that makes it with Ctrl.
char UnshiftedOfControl(char32_t c) {
  switch (c) {
    case 0:
      return '2';
    case 28:
      return '\\';
    case 29:
      return ']';
    case 30:
      return '6';
    case 31:
      return '-';
    default:
      return static_cast<char>('a' + c - 1);
  }
}

}  // namespace

std::optional<pc::Key> CharacterKey(char32_t c, bool alt) {
  const Modifiers m{false, false, alt};
  switch (c) {
    case 8:
    case 127:  // terminals send either for Backspace
      return NamedBiosKey(NamedKey::kBackspace, m, false);
    case 9:
      return NamedBiosKey(NamedKey::kTab, m, false);
    case 10:
    case 13:
      return NamedBiosKey(NamedKey::kEnter, m, false);
    case 27:
      return NamedBiosKey(NamedKey::kEsc, m, false);
    default:
      break;
  }
  if (c < 32) {
    if (!alt) return ControlCharacterKey(c);
    // Ctrl+Alt gives what Alt alone gives.
    const char unshifted = UnshiftedOfControl(c);
    if (IsAsciiLetter(static_cast<char32_t>(unshifted))) return LetterKey(unshifted, m);
    return AltDigitKey(unshifted);
  }
  if (c < 127) {
    if (!alt) return pc::CharKey(static_cast<std::uint8_t>(c));
    if (IsAsciiLetter(c)) return LetterKey(static_cast<char>(c), m);
    return AltDigitKey(static_cast<char>(c));
  }
  if (alt) return std::nullopt;
  const auto byte = pc::UnicodeToCp437(c);
  if (!byte) return std::nullopt;
  return pc::Key{*byte, 0};
}

std::optional<NamedKey> SequenceKey(char final_byte, int number) {
  switch (final_byte) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'E':
      return NamedKey::kPad5;  // the keypad's middle key without Num Lock
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return NamedKey::kF1;
    case 'Q':
      return NamedKey::kF2;
    case 'R':
      return NamedKey::kF3;
    case 'S':
      return NamedKey::kF4;
    case '~':
      break;
    default:
      return std::nullopt;
  }
  switch (number) {
    case 1:
    case 7:
      return NamedKey::kHome;
    case 2:
      return NamedKey::kIns;
    case 3:
      return NamedKey::kDel;
    case 4:
    case 8:
      return NamedKey::kEnd;
    case 5:
      return NamedKey::kPgUp;
    case 6:
      return NamedKey::kPgDn;
    default:
      break;
  }
  // F1-F12 as the VT220 numbers them: 11-15, 17-21, 23, 24.
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int n = 0; n < 12; ++n) {
    if (kFunctionNumbers[n] == number) {
      return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n);
    }
  }
  return std::nullopt;
}

Modifiers SequenceModifiers(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
}

KeyDecoder::KeyDecoder(std::map<int, TerminalKey> extra_codes)
    : extra_codes_(std::move(extra_codes)) {}

void KeyDecoder::Ground(TerminalInput input, bool alt, std::vector<pc::Key>& out) {
  if (input.key_code) {
    const auto extra = extra_codes_.find(input.value);
    std::optional<TerminalKey> named;
    if (extra != extra_codes_.end()) {
      named = extra->second;
    } else {
      named = CursesKey(input.value);
    }
    if (!named) return;
    if (const auto key = BiosKey(*named, alt)) out.push_back(*key);
    return;
  }
  if (input.value == 27 && !alt) {
    state_ = State::kEscape;
    return;
  }
  if (input.value < 0) return;
  if (const auto key = CharacterKey(static_cast<char32_t>(input.value), alt)) {
    out.push_back(*key);
  } else if (alt) {
    // Esc before a character that Alt makes nothing of: the two keys, as typed.
    out.push_back(pc::Key{27, static_cast<std::uint8_t>(pc::Scan::kEsc)});
    Ground(input, false, out);
  }
}

void KeyDecoder::Feed(TerminalInput input, std::vector<pc::Key>& out) {
  const int c = input.value;
  switch (state_) {
    case State::kGround:
      Ground(input, false, out);
      return;

    case State::kEscape:
      state_ = State::kGround;
      if (input.key_code) {  // Esc before a key ncurses knows: Alt with it
        Ground(input, true, out);
      } else if (c == '[') {
        state_ = State::kCsi;
        parameters_.clear();
        intermediates_ = false;
      } else if (c == 'O') {
        state_ = State::kSs3;
      } else if (c == 27) {
        out.push_back(*CharacterKey(27));
        state_ = State::kEscape;
      } else {
        Ground(input, true, out);
      }
      return;

    case State::kCsi:
      if (input.key_code) {
        state_ = State::kGround;
        Ground(input, false, out);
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
        Ground(input, false, out);
      }
      return;

    case State::kSs3: {
      state_ = State::kGround;
      // The keypad in application mode, SS3 j to y: * + , - . / and the digits (the separator ,
      // is taken apart below).
      static constexpr NamedKey kKeypad[] = {
          NamedKey::kPadStar,   NamedKey::kPadPlus,  NamedKey::kPadPeriod, NamedKey::kPadMinus,
          NamedKey::kPadPeriod, NamedKey::kPadSlash, NamedKey::kPad0,      NamedKey::kPad1,
          NamedKey::kPad2,      NamedKey::kPad3,     NamedKey::kPad4,      NamedKey::kPad5,
          NamedKey::kPad6,      NamedKey::kPad7,     NamedKey::kPad8,      NamedKey::kPad9};
      std::optional<NamedKey> named;
      if (!input.key_code && c >= 'A' && c <= 'Z') named = SequenceKey(static_cast<char>(c), 1);
      if (!input.key_code && c == 'M') named = NamedKey::kPadEnter;
      if (!input.key_code && c == 'l') {
        out.push_back(pc::CharKey(','));  // the separator, which the PC's keypad does not have
      } else if (!input.key_code && c >= 'j' && c <= 'y') {
        out.push_back(*NamedBiosKey(kKeypad[c - 'j'], {}, true));
      } else if (named) {
        if (const auto key = NamedBiosKey(*named, {}, false)) out.push_back(*key);
      } else {
        out.push_back(pc::AltKey('O'));
        Ground(input, false, out);
      }
      return;
    }

    case State::kLinuxFunction:
      state_ = State::kGround;
      if (input.key_code) {
        Ground(input, false, out);
      } else if (c >= 'A' && c <= 'E') {
        const auto f = static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (c - 'A'));
        out.push_back(*NamedBiosKey(f, {}, false));
      }
      return;
  }
}

void KeyDecoder::Idle(std::vector<pc::Key>& out) {
  if (state_ == State::kEscape) out.push_back(*CharacterKey(27));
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
  Modifiers modifiers = SequenceModifiers(numbers[1] < 0 ? 1 : numbers[1]);
  std::optional<NamedKey> named = SequenceKey(final_byte, first);
  if (final_byte == 'Z') {  // Shift+Tab, which the modifiers may add to
    named = NamedKey::kTab;
    modifiers.shift = true;
  }
  if (!named) return;
  if (const auto key = NamedBiosKey(*named, modifiers, false)) out.push_back(*key);
}

}  // namespace hosts
