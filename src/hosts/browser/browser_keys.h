// Keys of a web page as the PC's BIOS would make them, by the rules every host with real keys
// shares (hosts/common/bios_keys.h): the physical key (the event's `code`) says which key it is,
// the layout's character (the event's `key`) what it types, and the keyboard's real Caps Lock
// (getModifierState("CapsLock")) is followed by the BIOS Caps Lock flag.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/bios_keys.h"
#include "pc/keyboard.h"

namespace hosts {

// What a `keydown` event tells: the physical key, the character the layout gives (one character,
// or a name such as "ArrowLeft"), and the modifier state.
struct PageKeyEvent {
  std::string code;
  std::string key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;  // AltGr: the layout's character, not a combination
  bool caps_lock = false;
  // A key of the page's own (drawn on the screen, or a character of the phone's soft keyboard):
  // no real keyboard stands behind it, so the Caps Lock is left as it is and a letter comes out
  // exactly as `key` gives it.
  bool on_screen = false;
};

// The scan code of a key that types a character (`code` KeyA, Digit1, Comma, ...), 0 for others.
std::uint8_t ScanOfCode(std::string_view code);

class PageKeys {
 public:
  // Brings the keyboard's Caps Lock flag in line with the real one, and gives the key for the BIOS
  // queue, or nothing (a lone modifier, Caps Lock itself, a dead key, a key the PC does not have).
  // A letter comes as Shift alone makes it: the queue turns its case over while the flag is on.
  std::optional<pc::Key> Translate(const PageKeyEvent& event, pc::Keyboard& keyboard);

 private:
  CapsLockFollower caps_;
};

}  // namespace hosts
