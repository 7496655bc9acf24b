// The same key gives the same BIOS key in every host: a terminal's xterm-style sequences, a
// terminal speaking the kitty keyboard protocol, the window's SDL key events and the page's key
// events, for the keys the game's tables name and every combination of Shift, Ctrl and Alt that
// each can tell apart. The expected keys are the enhanced keyboard BIOS's own figures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/browser/browser_keys.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/kitty_keys.h"
#if QUILLMAR_HAVE_WINDOW
#include "hosts/window/window_keys.h"
#endif

namespace {

using hosts::Modifiers;

// A BIOS key as the BIOS lists it: scan code high, character low (0x4B00 is Left).
pc::Key Bios(int word) {
  return {static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

// One key of the tables: how each host names it, and what the BIOS gives alone, with Shift, with
// Ctrl and with Alt (0: no key). With more than one modifier, the BIOS takes Alt before Ctrl
// before Shift.
struct KeyRow {
  const char* name;
  std::u32string xterm;  // the sequence alone; with modifiers, see Xterm()
  const char* kitty;     // the report's number and final byte, "1P", "15~", "27u"
  int sdl_scancode;
  int sdl_sym;
  const char* page_code;
  const char* page_key;  // and with Shift, where it differs
  const char* page_shifted_key;
  int plain, shift, ctrl, alt;
};

enum Combo { kPlain, kShift, kCtrl, kAlt, kCtrlShift, kCtrlAlt, kShiftAlt, kCombos };
constexpr const char* kComboNames[] = {"",          "Shift+",    "Ctrl+", "Alt+", "Ctrl+Shift+",
                                       "Ctrl+Alt+", "Shift+Alt+"};

Modifiers ModifiersOf(Combo c) {
  switch (c) {
    case kShift:
      return {true, false, false};
    case kCtrl:
      return {false, true, false};
    case kAlt:
      return {false, false, true};
    case kCtrlShift:
      return {true, true, false};
    case kCtrlAlt:
      return {false, true, true};
    case kShiftAlt:
      return {true, false, true};
    default:
      return {};
  }
}

std::optional<pc::Key> Expected(const KeyRow& row, Combo c) {
  const Modifiers m = ModifiersOf(c);
  const int word = m.alt ? row.alt : m.ctrl ? row.ctrl : m.shift ? row.shift : row.plain;
  if (word == 0) return std::nullopt;
  return Bios(word);
}

#define SDL_SC(name) 0
#if QUILLMAR_HAVE_WINDOW
#undef SDL_SC
#define SDL_SC(name) SDL_SCANCODE_##name
#endif

const KeyRow kRows[] = {
    {"Esc", U"\x1b", "27u", SDL_SC(ESCAPE), 27, "Escape", "Escape", "Escape", 0x011B, 0x011B,
     0x011B, 0x0100},
    {"Enter", U"\r", "13u", SDL_SC(RETURN), 13, "Enter", "Enter", "Enter", 0x1C0D, 0x1C0D, 0x1C0A,
     0x1C00},
    {"Backspace", U"\x7f", "127u", SDL_SC(BACKSPACE), 8, "Backspace", "Backspace", "Backspace",
     0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", U"\t", "9u", SDL_SC(TAB), 9, "Tab", "Tab", "Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"F1", U"\x1bOP", "1P", SDL_SC(F1), 0, "F1", "F1", "F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", U"\x1bOQ", "1Q", SDL_SC(F2), 0, "F2", "F2", "F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F5", U"\x1b[15~", "15~", SDL_SC(F5), 0, "F5", "F5", "F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F10", U"\x1b[21~", "21~", SDL_SC(F10), 0, "F10", "F10", "F10", 0x4400, 0x5D00, 0x6700,
     0x7100},
    {"F11", U"\x1b[23~", "23~", SDL_SC(F11), 0, "F11", "F11", "F11", 0x8500, 0x8700, 0x8900,
     0x8B00},
    {"F12", U"\x1b[24~", "24~", SDL_SC(F12), 0, "F12", "F12", "F12", 0x8600, 0x8800, 0x8A00,
     0x8C00},
    {"Up", U"\x1b[A", "1A", SDL_SC(UP), 0, "ArrowUp", "ArrowUp", "ArrowUp", 0x4800, 0x4800, 0x8D00,
     0x9800},
    {"Down", U"\x1b[B", "1B", SDL_SC(DOWN), 0, "ArrowDown", "ArrowDown", "ArrowDown", 0x5000,
     0x5000, 0x9100, 0xA000},
    {"Left", U"\x1b[D", "1D", SDL_SC(LEFT), 0, "ArrowLeft", "ArrowLeft", "ArrowLeft", 0x4B00,
     0x4B00, 0x7300, 0x9B00},
    {"Right", U"\x1b[C", "1C", SDL_SC(RIGHT), 0, "ArrowRight", "ArrowRight", "ArrowRight", 0x4D00,
     0x4D00, 0x7400, 0x9D00},
    {"Home", U"\x1b[H", "1H", SDL_SC(HOME), 0, "Home", "Home", "Home", 0x4700, 0x4700, 0x7700,
     0x9700},
    {"End", U"\x1b[F", "1F", SDL_SC(END), 0, "End", "End", "End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"PgUp", U"\x1b[5~", "5~", SDL_SC(PAGEUP), 0, "PageUp", "PageUp", "PageUp", 0x4900, 0x4900,
     0x8400, 0x9900},
    {"PgDn", U"\x1b[6~", "6~", SDL_SC(PAGEDOWN), 0, "PageDown", "PageDown", "PageDown", 0x5100,
     0x5100, 0x7600, 0xA100},
    {"Ins", U"\x1b[2~", "2~", SDL_SC(INSERT), 0, "Insert", "Insert", "Insert", 0x5200, 0x5200,
     0x9200, 0xA200},
    {"Del", U"\x1b[3~", "3~", SDL_SC(DELETE), 0, "Delete", "Delete", "Delete", 0x5300, 0x5300,
     0x9300, 0xA300},
    {"N", U"n", "110u", SDL_SC(N), 'n', "KeyN", "n", "N", 0x316E, 0x314E, 0x310E, 0x3100},
    {"C", U"c", "99u", SDL_SC(C), 'c', "KeyC", "c", "C", 0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {"1", U"1", "49u", SDL_SC(1), '1', "Digit1", "1", "!", 0x0231, 0x0221, 0, 0x7800},
    {"2", U"2", "50u", SDL_SC(2), '2', "Digit2", "2", "@", 0x0332, 0x0340, 0x0300, 0x7900},
    {"-", U"-", "45u", SDL_SC(MINUS), '-', "Minus", "-", "_", 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
};

bool IsText(const KeyRow& row) {
  return row.sdl_sym >= '-' && row.sdl_sym <= 'z';
}

bool IsLetter(const KeyRow& row) {
  return row.sdl_sym >= 'a' && row.sdl_sym <= 'z';
}

// What a host makes of the key: nothing when it cannot send this combination apart from another
// (a terminal sends Ctrl+Enter as Enter), else the key it queues, if any.
using Outcome = std::optional<std::optional<pc::Key>>;

std::optional<pc::Key> OneKey(const std::vector<pc::Key>& keys) {
  if (keys.empty()) return std::nullopt;
  EXPECT_EQ(keys.size(), 1u);
  return keys.front();
}

std::optional<std::u32string> Xterm(const KeyRow& row, Combo c) {
  const Modifiers m = ModifiersOf(c);
  const std::u32string& plain = row.xterm;
  if (plain.size() > 2 && plain[0] == 0x1b) {  // a sequence: the modifiers as its parameter
    if (c == kPlain) return plain;
    const int parameter = 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.ctrl ? 4 : 0);
    std::u32string number;
    for (char ch : std::to_string(parameter)) number += static_cast<char32_t>(ch);
    const char32_t final_byte = plain.back();
    if (final_byte == '~') return plain.substr(0, plain.size() - 1) + U";" + number + U"~";
    return U"\x1b[1;" + number + std::u32string(1, final_byte);
  }
  // A character, which the terminal sends with Ctrl as its control character where it has one and
  // with Alt after an Esc.
  std::u32string text = plain;
  if (IsLetter(row)) {
    if (m.shift && !m.ctrl) text = std::u32string(1, plain[0] - 32);
    if (m.ctrl) text = std::u32string(1, plain[0] - 'a' + 1);
  } else if (row.xterm == U"\t" && m.shift) {
    if (m.ctrl || m.alt) return std::nullopt;
    return U"\x1b[Z";
  } else if (IsText(row)) {
    if (m.ctrl && !m.alt && !m.shift && (plain == U"2" || plain == U"-")) {
      return std::u32string(1, plain == U"2" ? 0 : 31);
    }
    if (m.ctrl || (m.shift && m.alt)) return std::nullopt;
    if (m.shift) text = std::u32string(1, static_cast<char32_t>(row.page_shifted_key[0]));
  } else if (m.ctrl || m.shift || plain == U"\x1b") {
    return std::nullopt;  // Esc, Enter, Backspace and Tab are the same characters with these
  }
  return m.alt ? U"\x1b" + text : text;
}

Outcome ViaXterm(const KeyRow& row, Combo c) {
  const auto input = Xterm(row, c);
  if (!input) return std::nullopt;
  hosts::KeyDecoder decoder;
  std::vector<pc::Key> keys;
  for (char32_t ch : *input) decoder.Feed({false, static_cast<int>(ch)}, keys);
  decoder.Idle(keys);
  return OneKey(keys);
}

Outcome ViaKitty(const KeyRow& row, Combo c) {
  const Modifiers m = ModifiersOf(c);
  std::string report = row.kitty;
  const char final_byte = report.back();
  report.pop_back();
  const int parameter = 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.ctrl ? 4 : 0);
  report += ";" + std::to_string(parameter);
  // The text the key makes, which the terminal reports with Shift alone.
  if (IsText(row) && !m.ctrl && !m.alt) {
    const char text = m.shift ? row.page_shifted_key[0] : row.page_key[0];
    report += ";" + std::to_string(static_cast<int>(text));
  }
  const auto k = hosts::DecodeKittyKey(report, final_byte);
  if (!k) return std::optional<pc::Key>{};
  if (k->signal != 0) return std::nullopt;  // Ctrl+C is the terminal's quit, here as a key
  return k->key;
}

Outcome ViaPage(const KeyRow& row, Combo c) {
  const Modifiers m = ModifiersOf(c);
  hosts::PageKeyEvent e;
  e.code = row.page_code;
  e.key = m.shift ? row.page_shifted_key : row.page_key;
  e.shift = m.shift;
  e.ctrl = m.ctrl;
  e.alt = m.alt;
  hosts::PageKeys keys;
  pc::Keyboard keyboard;
  return keys.Translate(e, keyboard);
}

#if QUILLMAR_HAVE_WINDOW
Outcome ViaWindow(const KeyRow& row, Combo c) {
  const Modifiers m = ModifiersOf(c);
  // Alt+Enter is the window's own: full screen.
  if (row.sdl_sym == 13 && m.alt) return std::nullopt;
  SDL_Keysym keysym{};
  keysym.scancode = static_cast<SDL_Scancode>(row.sdl_scancode);
  keysym.sym = row.sdl_sym;
  keysym.mod = static_cast<Uint16>((m.shift ? KMOD_LSHIFT : 0) | (m.ctrl ? KMOD_LCTRL : 0) |
                                   (m.alt ? KMOD_LALT : 0));
  if (const auto key = hosts::WindowKey(keysym)) return key;
  // Then the text event, which the window takes only without Ctrl and Alt.
  if (m.ctrl || m.alt || !IsText(row)) return std::optional<pc::Key>{};
  pc::Keyboard keyboard;
  const char text[2] = {m.shift ? row.page_shifted_key[0] : row.page_key[0], 0};
  hosts::PressWindowText(keyboard, text);
  return keyboard.Take();
}
#endif

std::string Show(const std::optional<pc::Key>& key) {
  if (!key) return "no key";
  char s[16];
  std::snprintf(s, sizeof s, "%02X/%02X", key->scan, key->character);
  return s;
}

TEST(SameKeyEverywhere, EveryHostGivesTheBiosKeyOfTheTables) {
  struct Host {
    const char* name;
    Outcome (*via)(const KeyRow&, Combo);
  };
  const Host hosts[] = {
    {"xterm sequences", ViaXterm},
    {"kitty protocol", ViaKitty},
    {"page", ViaPage},
#if QUILLMAR_HAVE_WINDOW
    {"window", ViaWindow},
#endif
  };
  int compared = 0;
  for (const KeyRow& row : kRows) {
    for (int combo = kPlain; combo < kCombos; ++combo) {
      const auto c = static_cast<Combo>(combo);
      const std::optional<pc::Key> expected = Expected(row, c);
      for (const Host& host : hosts) {
        const Outcome got = host.via(row, c);
        if (!got) continue;
        ++compared;
        EXPECT_EQ(Show(*got), Show(expected))
            << kComboNames[c] << row.name << " through the " << host.name;
      }
    }
  }
  // The terminal leaves out what it cannot tell apart; the others send every combination.
  EXPECT_GT(compared, static_cast<int>(std::size(kRows)) * kCombos * 2);
}

TEST(SameKeyEverywhere, TheKeypadByNumLockAndShift) {
  // Keypad 4 and 5 as the page (the key it typed, with Shift already applied by the system), the
  // window (SDL's Num Lock state) and a kitty terminal (its Num Lock bit) report them.
  struct Case {
    const char* what;
    bool num_lock, shift;
    const char* page_key_4;  // what the page's `key` holds for keypad 4
    int bios_4, bios_5;
  };
  const Case cases[] = {
      {"Num Lock on", true, false, "4", 0x4B34, 0x4C35},
      {"Num Lock on, Shift", true, true, "ArrowLeft", 0x4B00, 0x4C00},
      {"Num Lock off", false, false, "ArrowLeft", 0x4B00, 0x4C00},
      {"Num Lock off, Shift", false, true, "4", 0x4B34, 0x4C35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hosts::PageKeys page;
    pc::Keyboard keyboard;
    hosts::PageKeyEvent e;
    e.code = "Numpad4";
    e.key = c.page_key_4;
    e.shift = c.shift;
    EXPECT_EQ(Show(page.Translate(e, keyboard)), Show(Bios(c.bios_4))) << "page";
    e.code = "Numpad5";
    e.key = std::string(c.page_key_4) == "4" ? "5" : "Clear";
    EXPECT_EQ(Show(page.Translate(e, keyboard)), Show(Bios(c.bios_5))) << "page";

    const int parameter = 1 + (c.shift ? 1 : 0) + (c.num_lock ? 128 : 0);
    for (const auto& [code, bios] : {std::pair{57403, c.bios_4}, std::pair{57404, c.bios_5}}) {
      const auto k =
          hosts::DecodeKittyKey(std::to_string(code) + ";" + std::to_string(parameter), 'u');
      ASSERT_TRUE(k.has_value());
      EXPECT_EQ(Show(k->key), Show(Bios(bios))) << "kitty";
    }
#if QUILLMAR_HAVE_WINDOW
    SDL_Keysym keysym{};
    keysym.mod = static_cast<Uint16>((c.shift ? KMOD_LSHIFT : 0) | (c.num_lock ? KMOD_NUM : 0));
    keysym.scancode = SDL_SCANCODE_KP_4;
    EXPECT_EQ(Show(hosts::WindowKey(keysym)), Show(Bios(c.bios_4))) << "window";
    keysym.scancode = SDL_SCANCODE_KP_5;
    EXPECT_EQ(Show(hosts::WindowKey(keysym)), Show(Bios(c.bios_5))) << "window";
#endif
  }
}

}  // namespace
