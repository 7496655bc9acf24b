#include "hosts/browser/browser_keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pc/cp437.h"

namespace hosts {
namespace {

using pc::Scan;

struct CodeScan {
  std::string_view code;
  std::uint8_t scan;
};

// The keys of a PC keyboard by their names in the page's events, sorted for a binary search.
// Keypad keys carry the scan codes of the keypad, whatever Num Lock makes of them.
constexpr auto kCodes = [] {
  std::array<CodeScan, 88> table{{
      {"ArrowDown", 80},
      {"ArrowLeft", 75},
      {"ArrowRight", 77},
      {"ArrowUp", 72},
      {"Backquote", 41},
      {"Backslash", 43},
      {"Backspace", 14},
      {"BracketLeft", 26},
      {"BracketRight", 27},
      {"Comma", 51},
      {"Delete", 83},
      {"Digit0", 11},
      {"Digit1", 2},
      {"Digit2", 3},
      {"Digit3", 4},
      {"Digit4", 5},
      {"Digit5", 6},
      {"Digit6", 7},
      {"Digit7", 8},
      {"Digit8", 9},
      {"Digit9", 10},
      {"End", 79},
      {"Enter", 28},
      {"Equal", 13},
      {"Escape", 1},
      {"F1", 59},
      {"F10", 68},
      {"F11", 133},
      {"F12", 134},
      {"F2", 60},
      {"F3", 61},
      {"F4", 62},
      {"F5", 63},
      {"F6", 64},
      {"F7", 65},
      {"F8", 66},
      {"F9", 67},
      {"Home", 71},
      {"Insert", 82},
      {"IntlBackslash", 86},
      {"KeyA", 30},
      {"KeyB", 48},
      {"KeyC", 46},
      {"KeyD", 32},
      {"KeyE", 18},
      {"KeyF", 33},
      {"KeyG", 34},
      {"KeyH", 35},
      {"KeyI", 23},
      {"KeyJ", 36},
      {"KeyK", 37},
      {"KeyL", 38},
      {"KeyM", 50},
      {"KeyN", 49},
      {"KeyO", 24},
      {"KeyP", 25},
      {"KeyQ", 16},
      {"KeyR", 19},
      {"KeyS", 31},
      {"KeyT", 20},
      {"KeyU", 22},
      {"KeyV", 47},
      {"KeyW", 17},
      {"KeyX", 45},
      {"KeyY", 21},
      {"KeyZ", 44},
      {"Minus", 12},
      {"Numpad0", 82},
      {"Numpad1", 79},
      {"Numpad2", 80},
      {"Numpad3", 81},
      {"Numpad4", 75},
      {"Numpad5", 76},
      {"Numpad6", 77},
      {"Numpad7", 71},
      {"Numpad8", 72},
      {"Numpad9", 73},
      {"NumpadAdd", 78},
      {"NumpadDecimal", 83},
      {"NumpadDivide", 53},
      {"NumpadEnter", 28},
      {"NumpadMultiply", 55},
      {"NumpadSubtract", 74},
      {"PageDown", 81},
      {"PageUp", 73},
      {"Period", 52},
      {"Quote", 40},
      {"Semicolon", 39},
  }};
  std::sort(table.begin(), table.end(),
            [](const CodeScan& a, const CodeScan& b) { return a.code < b.code; });
  return table;
}();

// The one character a `key` value stands for, or nothing when it names a key ("Enter", "F1").
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (key.size() != length) return std::nullopt;
  if (length == 1) return lead;
  char32_t c = lead & (0x7F >> (length + 1));
  for (std::size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(key[i]) & 0x3F);
  return c;
}

bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsCursorKey(std::uint8_t scan) {
  return scan == 71 || scan == 72 || scan == 73 || scan == 75 || scan == 77 || scan == 79 ||
         scan == 80 || scan == 81 || scan == 82 || scan == 83;
}

pc::Key Extended(std::uint8_t scan) {
  return {0, scan};
}

}  // namespace

std::uint8_t ScanOfCode(std::string_view code) {
  const auto it =
      std::lower_bound(kCodes.begin(), kCodes.end(), code,
                       [](const CodeScan& e, std::string_view c) { return e.code < c; });
  return it != kCodes.end() && it->code == code ? it->scan : 0;
}

std::optional<pc::Key> PageKeys::Translate(const PageKeyEvent& event, bool& caps_flag) {
  // The flag follows the keyboard whenever the keyboard's Caps Lock changes (and at the first key,
  // when the page first learns it); in between it keeps what the program set.
  if (!real_caps_ || *real_caps_ != event.caps_lock) caps_flag = event.caps_lock;
  real_caps_ = event.caps_lock;

  const std::uint8_t scan = ScanOfCode(event.code);
  if (scan == 0) return std::nullopt;  // modifiers, Caps Lock, keys a PC keyboard lacks
  const bool ctrl = event.ctrl && !event.alt_graph;
  const bool alt = event.alt && !event.alt_graph;
  const std::optional<char32_t> typed = SingleCharacter(event.key);

  // Keys that never carry a character of the layout.
  if (scan >= 59 && scan <= 68) return Extended(scan);    // F1-F10
  if (scan == 133 || scan == 134) return Extended(scan);  // F11, F12
  if (IsCursorKey(scan) && !(typed && *typed >= '0' && *typed <= '9') &&
      !(typed && *typed == '.')) {
    if (ctrl && scan == 75) return Extended(static_cast<std::uint8_t>(Scan::kCtrlLeft));
    if (ctrl && scan == 77) return Extended(static_cast<std::uint8_t>(Scan::kCtrlRight));
    if (ctrl && scan == 79) return Extended(static_cast<std::uint8_t>(Scan::kCtrlEnd));
    return Extended(scan);
  }
  switch (scan) {
    case 1:
      return pc::Key{27, scan};
    case 14:
      return pc::Key{8, scan};
    case 15:
      return event.shift ? Extended(scan) : pc::Key{9, scan};  // Shift+Tab: no character
    case 28:
      return pc::Key{13, scan};
    default:
      break;
  }
  if (!typed) return std::nullopt;  // a dead key or a name the PC has no key for

  if (IsAsciiLetter(*typed)) {
    const auto lower = static_cast<std::uint8_t>(*typed | 0x20);
    if (alt) return pc::AltKey(static_cast<char>(lower));
    if (ctrl) return pc::Key{static_cast<std::uint8_t>(lower - 'a' + 1), scan};
    // Shift alone decides here; the BIOS queue turns the case over while its Caps Lock is on.
    return pc::Key{static_cast<std::uint8_t>(event.shift ? lower - 0x20 : lower), scan};
  }
  if (alt || ctrl) return std::nullopt;
  const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(*typed);
  if (!byte || *byte == 0) return std::nullopt;
  return pc::Key{*byte, scan};
}

}  // namespace hosts
