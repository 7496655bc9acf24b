#include "hosts/browser/browser_keys.h"

#include <algorithm>
#include <array>

#include "hosts/common/pad_keys.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

using pc::Scan;

template <typename T>
struct ByCode {
  std::string_view code;
  T value;
};

template <typename T, std::size_t N>
constexpr std::array<ByCode<T>, N> Sorted(std::array<ByCode<T>, N> table) {
  std::sort(table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.code < b.code; });
  return table;
}

template <typename T, std::size_t N>
std::optional<T> Find(const std::array<ByCode<T>, N>& table, std::string_view code) {
  const auto it = std::lower_bound(table.begin(), table.end(), code,
                                   [](const auto& e, std::string_view c) { return e.code < c; });
  if (it == table.end() || it->code != code) return std::nullopt;
  return it->value;
}

// The keys that type characters, with the scan codes of their places on a PC keyboard.
constexpr auto kCharacterKeys = Sorted<pc::Scan, 48>({{
    {"Backquote", Scan::kBackquote},
    {"Backslash", Scan::kBackslash},
    {"BracketLeft", Scan::kLeftBracket},
    {"BracketRight", Scan::kRightBracket},
    {"Comma", Scan::kComma},
    {"Digit0", Scan::k0},
    {"Digit1", Scan::k1},
    {"Digit2", Scan::k2},
    {"Digit3", Scan::k3},
    {"Digit4", Scan::k4},
    {"Digit5", Scan::k5},
    {"Digit6", Scan::k6},
    {"Digit7", Scan::k7},
    {"Digit8", Scan::k8},
    {"Digit9", Scan::k9},
    {"Equal", Scan::kEquals},
    {"IntlBackslash", Scan::kIntlBackslash},
    {"KeyA", Scan::kA},
    {"KeyB", Scan::kB},
    {"KeyC", Scan::kC},
    {"KeyD", Scan::kD},
    {"KeyE", Scan::kE},
    {"KeyF", Scan::kF},
    {"KeyG", Scan::kG},
    {"KeyH", Scan::kH},
    {"KeyI", Scan::kI},
    {"KeyJ", Scan::kJ},
    {"KeyK", Scan::kK},
    {"KeyL", Scan::kL},
    {"KeyM", Scan::kM},
    {"KeyN", Scan::kN},
    {"KeyO", Scan::kO},
    {"KeyP", Scan::kP},
    {"KeyQ", Scan::kQ},
    {"KeyR", Scan::kR},
    {"KeyS", Scan::kS},
    {"KeyT", Scan::kT},
    {"KeyU", Scan::kU},
    {"KeyV", Scan::kV},
    {"KeyW", Scan::kW},
    {"KeyX", Scan::kX},
    {"KeyY", Scan::kY},
    {"KeyZ", Scan::kZ},
    {"Minus", Scan::kMinus},
    {"Period", Scan::kPeriod},
    {"Quote", Scan::kQuote},
    {"Semicolon", Scan::kSemicolon},
    {"Slash", Scan::kSlash},
}});

// The keys the BIOS names, whatever the layout.
constexpr auto kNamedKeys = Sorted<NamedKey, 42>({{
    {"ArrowDown", NamedKey::kDown},
    {"ArrowLeft", NamedKey::kLeft},
    {"ArrowRight", NamedKey::kRight},
    {"ArrowUp", NamedKey::kUp},
    {"Backspace", NamedKey::kBackspace},
    {"Delete", NamedKey::kDel},
    {"End", NamedKey::kEnd},
    {"Enter", NamedKey::kEnter},
    {"Escape", NamedKey::kEsc},
    {"F1", NamedKey::kF1},
    {"F10", NamedKey::kF10},
    {"F11", NamedKey::kF11},
    {"F12", NamedKey::kF12},
    {"F2", NamedKey::kF2},
    {"F3", NamedKey::kF3},
    {"F4", NamedKey::kF4},
    {"F5", NamedKey::kF5},
    {"F6", NamedKey::kF6},
    {"F7", NamedKey::kF7},
    {"F8", NamedKey::kF8},
    {"F9", NamedKey::kF9},
    {"Home", NamedKey::kHome},
    {"Insert", NamedKey::kIns},
    {"Numpad0", NamedKey::kPad0},
    {"Numpad1", NamedKey::kPad1},
    {"Numpad2", NamedKey::kPad2},
    {"Numpad3", NamedKey::kPad3},
    {"Numpad4", NamedKey::kPad4},
    {"Numpad5", NamedKey::kPad5},
    {"Numpad6", NamedKey::kPad6},
    {"Numpad7", NamedKey::kPad7},
    {"Numpad8", NamedKey::kPad8},
    {"Numpad9", NamedKey::kPad9},
    {"NumpadAdd", NamedKey::kPadPlus},
    {"NumpadDecimal", NamedKey::kPadPeriod},
    {"NumpadDivide", NamedKey::kPadSlash},
    {"NumpadEnter", NamedKey::kPadEnter},
    {"NumpadMultiply", NamedKey::kPadStar},
    {"NumpadSubtract", NamedKey::kPadMinus},
    {"PageDown", NamedKey::kPgDn},
    {"PageUp", NamedKey::kPgUp},
    {"Tab", NamedKey::kTab},
}});

// The one character a `key` value stands for, or nothing when it names a key ("Enter", "Dead").
std::optional<char32_t> SingleCharacter(std::string_view key) {
  const auto c = pc::DecodeUtf8(key);
  if (!c || c->length != key.size()) return std::nullopt;
  return c->code_point;
}

// The digit row's keys and those that make control characters with Ctrl, by the characters they
// type without Shift wherever the layout puts them.
std::optional<char> KeyWithoutShift(std::string_view code) {
  if (code.size() == 6 && code.substr(0, 5) == "Digit") return code[5];
  static constexpr std::pair<std::string_view, char> kKeys[] = {
      {"Minus", '-'},        {"Equal", '='},      {"BracketLeft", '['},
      {"BracketRight", ']'}, {"Backslash", '\\'},
  };
  for (const auto& [name, c] : kKeys) {
    if (code == name) return c;
  }
  return std::nullopt;
}

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::uint8_t ScanOfCode(std::string_view code) {
  if (code == "Space") return static_cast<std::uint8_t>(pc::Scan::kSpace);
  return static_cast<std::uint8_t>(Find(kCharacterKeys, code).value_or(pc::Scan::kNone));
}

std::optional<pc::Key> PageKeys::Translate(const PageKeyEvent& event, pc::Keyboard& keyboard) {
  if (!event.on_screen) caps_.Observe(event.caps_lock, keyboard);
  const std::optional<char32_t> typed = SingleCharacter(event.key);
  // With AltGr the layout has made its character already.
  const Modifiers mods{event.shift, event.ctrl && !event.alt_graph, event.alt && !event.alt_graph};

  if (const auto named = Find(kNamedKeys, event.code)) {
    // The page does not tell Num Lock, only what a keypad key typed, which is what Num Lock and
    // Shift made of it together: a digit exactly when they differ, as the BIOS has it. So Num Lock
    // is the digit with Shift taken back out.
    const bool digit = typed && ((*typed >= '0' && *typed <= '9') || *typed == '.');
    return NamedBiosKey(*named, mods, digit != mods.shift);
  }
  const std::uint8_t scan = ScanOfCode(event.code);
  if (!typed) return std::nullopt;
  if (event.on_screen && !mods.ctrl && !mods.alt) {
    // Whatever the soft keyboard typed, as typed; a character without a key of its own on the PC
    // (an accented letter) comes without a scan code, as the BIOS gives one typed with Alt.
    if (IsAsciiLetter(*typed)) return ExactLetterKey(static_cast<char>(*typed), keyboard.caps_lock);
    const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(*typed);
    if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
    return *byte < 128 ? pc::CharKey(*byte) : pc::Key{*byte, 0};
  }
  if (scan == 0) return std::nullopt;
  if (IsAsciiLetter(*typed)) return LetterKey(static_cast<char>(*typed), mods);
  if (mods.alt || mods.ctrl) {
    // Alt and Ctrl make their keys from the key, not from what Shift made it type.
    const char key = KeyWithoutShift(event.code).value_or(*typed < 0x80 ? *typed : 0);
    return mods.alt ? AltDigitKey(key) : CtrlKey(key);
  }
  const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(*typed);
  if (!byte || *byte == 0) return std::nullopt;
  return pc::Key{*byte, scan};
}

}  // namespace hosts
