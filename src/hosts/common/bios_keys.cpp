#include "hosts/common/bios_keys.h"

namespace hosts {
namespace {

using pc::Scan;

pc::Key Ext(Scan scan) {
  return pc::ExtendedKey(scan);
}

pc::Key Typed(char c, Scan scan) {
  return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(scan)};
}

Scan Offset(Scan first, int n) {
  return static_cast<Scan>(static_cast<int>(first) + n);
}

// What one key gives alone and with each modifier; nothing where the BIOS stores no key.
struct Forms {
  std::optional<pc::Key> plain, shift, ctrl, alt;
};

std::optional<pc::Key> Pick(const Forms& forms, Modifiers m) {
  if (m.alt) return forms.alt;
  if (m.ctrl) return forms.ctrl;
  if (m.shift) return forms.shift;
  return forms.plain;
}

// The grey cursor block in the order of NamedKey (kUp to kDel): alone (Shift changes nothing),
// with Ctrl and with Alt.
struct CursorKey {
  Scan plain, ctrl, alt;
};
constexpr CursorKey kCursorKeys[] = {
    {Scan::kUp, Scan::kCtrlUp, Scan::kAltUp},
    {Scan::kDown, Scan::kCtrlDown, Scan::kAltDown},
    {Scan::kLeft, Scan::kCtrlLeft, Scan::kAltLeft},
    {Scan::kRight, Scan::kCtrlRight, Scan::kAltRight},
    {Scan::kHome, Scan::kCtrlHome, Scan::kAltHome},
    {Scan::kEnd, Scan::kCtrlEnd, Scan::kAltEnd},
    {Scan::kPgUp, Scan::kCtrlPgUp, Scan::kAltPgUp},
    {Scan::kPgDn, Scan::kCtrlPgDn, Scan::kAltPgDn},
    {Scan::kIns, Scan::kCtrlIns, Scan::kAltIns},
    {Scan::kDel, Scan::kCtrlDel, Scan::kAltDel},
};

// The keypad's digits and point (kPad0 to kPadPeriod): the scan code they share with the cursor
// key each is without Num Lock, and the Ctrl form.
struct PadKey {
  Scan scan, ctrl;
};
constexpr PadKey kPadKeys[] = {
    {Scan::kIns, Scan::kCtrlIns},     {Scan::kEnd, Scan::kCtrlEnd},
    {Scan::kDown, Scan::kCtrlDown},   {Scan::kPgDn, Scan::kCtrlPgDn},
    {Scan::kLeft, Scan::kCtrlLeft},   {Scan::kPad5, Scan::kCtrlPad5},
    {Scan::kRight, Scan::kCtrlRight}, {Scan::kHome, Scan::kCtrlHome},
    {Scan::kUp, Scan::kCtrlUp},       {Scan::kPgUp, Scan::kCtrlPgUp},
    {Scan::kDel, Scan::kCtrlDel},
};

pc::Key FunctionKey(int n, Modifiers m) {
  // F1-F10 run on from their first in each block; F11 and F12 lie beside each other.
  if (n <= 10) {
    const Scan first = m.alt     ? Scan::kAltF1
                       : m.ctrl  ? Scan::kCtrlF1
                       : m.shift ? Scan::kShiftF1
                                 : Scan::kF1;
    return Ext(Offset(first, n - 1));
  }
  const Scan eleven = m.alt     ? Scan::kAltF11
                      : m.ctrl  ? Scan::kCtrlF11
                      : m.shift ? Scan::kShiftF11
                                : Scan::kF11;
  return Ext(Offset(eleven, n - 11));
}

std::optional<Forms> SimpleForms(NamedKey key) {
  switch (key) {
    case NamedKey::kEsc:
      return Forms{Typed(27, Scan::kEsc), Typed(27, Scan::kEsc), Typed(27, Scan::kEsc),
                   Ext(Scan::kEsc)};
    case NamedKey::kEnter:
      return Forms{Typed(13, Scan::kEnter), Typed(13, Scan::kEnter), Typed(10, Scan::kEnter),
                   Ext(Scan::kEnter)};
    case NamedKey::kPadEnter:  // as the BIOS's first key service gives it: the Enter key's code
      return Forms{Typed(13, Scan::kEnter), Typed(13, Scan::kEnter), Typed(10, Scan::kEnter),
                   Ext(Scan::kAltPadEnter)};
    case NamedKey::kBackspace:
      return Forms{Typed(8, Scan::kBackspace), Typed(8, Scan::kBackspace),
                   Typed(127, Scan::kBackspace), Ext(Scan::kBackspace)};
    case NamedKey::kTab:
      return Forms{Typed(9, Scan::kTab), Ext(Scan::kTab), Ext(Scan::kCtrlTab), Ext(Scan::kAltTab)};
    case NamedKey::kPadPlus:
      return Forms{Typed('+', Scan::kPadPlus), Typed('+', Scan::kPadPlus), Ext(Scan::kCtrlPadPlus),
                   Ext(Scan::kPadPlus)};
    case NamedKey::kPadMinus:
      return Forms{Typed('-', Scan::kPadMinus), Typed('-', Scan::kPadMinus),
                   Ext(Scan::kCtrlPadMinus), Ext(Scan::kPadMinus)};
    case NamedKey::kPadStar:
      return Forms{Typed('*', Scan::kPadStar), Typed('*', Scan::kPadStar), Ext(Scan::kCtrlPadStar),
                   Ext(Scan::kPadStar)};
    case NamedKey::kPadSlash:
      return Forms{Typed('/', Scan::kSlash), Typed('/', Scan::kSlash), Ext(Scan::kCtrlPadSlash),
                   Ext(Scan::kAltPadSlash)};
    default:
      return std::nullopt;
  }
}

int Index(NamedKey key, NamedKey first) {
  return static_cast<int>(key) - static_cast<int>(first);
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
  if (digit >= '1' && digit <= '9') return Ext(Offset(Scan::kAlt1, digit - '1'));
  if (digit == '0') return Ext(Scan::kAlt0);
  if (digit == '-') return Ext(Scan::kAltMinus);
  if (digit == '=') return Ext(Scan::kAltEquals);
  return std::nullopt;
}

std::optional<pc::Key> CtrlKey(char unshifted) {
  if (unshifted >= 'a' && unshifted <= 'z') return LetterKey(unshifted, {false, true, false});
  if (unshifted >= 'A' && unshifted <= 'Z') return LetterKey(unshifted, {false, true, false});
  switch (unshifted) {
    case '2':
      return Ext(Scan::k2);
    case '6':
      return Typed(30, Scan::k6);
    case '-':
      return Typed(31, Scan::kMinus);
    case '[':
      return Typed(27, Scan::kLeftBracket);
    case ']':
      return Typed(29, Scan::kRightBracket);
    case '\\':
      return Typed(28, Scan::kBackslash);
    default:
      return std::nullopt;
  }
}

std::optional<pc::Key> ControlCharacterKey(char32_t control) {
  switch (control) {
    case 0:
      return CtrlKey('2');
    case 8:
    case 9:
    case 10:
    case 13:
    case 27:
      return std::nullopt;
    case 28:
      return CtrlKey('\\');
    case 29:
      return CtrlKey(']');
    case 30:
      return CtrlKey('6');
    case 31:
      return CtrlKey('-');
    default:
      break;
  }
  if (control < 27) return CtrlKey(static_cast<char>('a' + control - 1));
  return std::nullopt;
}

std::optional<pc::Key> NamedBiosKey(NamedKey key, Modifiers m, bool num_lock) {
  if (const auto forms = SimpleForms(key)) return Pick(*forms, m);
  if (key >= NamedKey::kF1 && key <= NamedKey::kF12) {
    return FunctionKey(Index(key, NamedKey::kF1) + 1, m);
  }
  if (key >= NamedKey::kUp && key <= NamedKey::kDel) {
    const CursorKey& c = kCursorKeys[Index(key, NamedKey::kUp)];
    return Pick({Ext(c.plain), Ext(c.plain), Ext(c.ctrl), Ext(c.alt)}, m);
  }
  if (key >= NamedKey::kPad0 && key <= NamedKey::kPadPeriod) {
    const int pad = Index(key, NamedKey::kPad0);
    const PadKey& p = kPadKeys[pad];
    if (m.alt) return std::nullopt;
    if (m.ctrl) return Ext(p.ctrl);
    // Num Lock on gives digits; Shift turns a digit key back into its cursor key, and the other
    // way round, as on the PC.
    if (num_lock != m.shift) return Typed(pad == 10 ? '.' : static_cast<char>('0' + pad), p.scan);
    return Ext(p.scan);
  }
  return std::nullopt;
}

}  // namespace hosts
