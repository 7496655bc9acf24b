#include "hosts/browser/browser_keys.h"

#include <algorithm>
#include <array>

#include "hosts/common/pad_keys.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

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
constexpr auto kCharacterKeys = Sorted<std::uint8_t, 48>({{
    {"Backquote", 41},     {"Backslash", 43}, {"BracketLeft", 26}, {"BracketRight", 27},
    {"Comma", 51},         {"Digit0", 11},    {"Digit1", 2},       {"Digit2", 3},
    {"Digit3", 4},         {"Digit4", 5},     {"Digit5", 6},       {"Digit6", 7},
    {"Digit7", 8},         {"Digit8", 9},     {"Digit9", 10},      {"Equal", 13},
    {"IntlBackslash", 86}, {"KeyA", 30},      {"KeyB", 48},        {"KeyC", 46},
    {"KeyD", 32},          {"KeyE", 18},      {"KeyF", 33},        {"KeyG", 34},
    {"KeyH", 35},          {"KeyI", 23},      {"KeyJ", 36},        {"KeyK", 37},
    {"KeyL", 38},          {"KeyM", 50},      {"KeyN", 49},        {"KeyO", 24},
    {"KeyP", 25},          {"KeyQ", 16},      {"KeyR", 19},        {"KeyS", 31},
    {"KeyT", 20},          {"KeyU", 22},      {"KeyV", 47},        {"KeyW", 17},
    {"KeyX", 45},          {"KeyY", 21},      {"KeyZ", 44},        {"Minus", 12},
    {"Period", 52},        {"Quote", 40},     {"Semicolon", 39},   {"Slash", 53},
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
  if (key.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (key.size() != length) return std::nullopt;
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    c = (c << 6) | (static_cast<unsigned char>(key[i]) & 0x3F);
  }
  return c;
}

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::uint8_t ScanOfCode(std::string_view code) {
  if (code == "Space") return 57;
  return Find(kCharacterKeys, code).value_or(0);
}

std::optional<pc::Key> PageKeys::Translate(const PageKeyEvent& event, pc::Keyboard& keyboard) {
  if (!event.on_screen) caps_.Observe(event.caps_lock, keyboard);
  const std::optional<char32_t> typed = SingleCharacter(event.key);
  // With AltGr the layout has made its character already.
  const Modifiers mods{event.shift, event.ctrl && !event.alt_graph, event.alt && !event.alt_graph};

  if (const auto named = Find(kNamedKeys, event.code)) {
    // The page tells Num Lock by what a keypad key types.
    const bool num_lock = typed && ((*typed >= '0' && *typed <= '9') || *typed == '.');
    return NamedBiosKey(*named, mods, num_lock);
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
  if (mods.alt) return AltDigitKey(static_cast<char>(*typed < 0x80 ? *typed : 0));
  if (mods.ctrl) return std::nullopt;
  const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(*typed);
  if (!byte || *byte == 0) return std::nullopt;
  return pc::Key{*byte, scan};
}

}  // namespace hosts
