// Keys of a web page as the PC's BIOS would make them: the physical key (the event's `code`) gives
// the scan code, and the character follows the BIOS rule, a letter being a capital exactly when
// Shift and the BIOS Caps Lock flag differ. The flag starts as the keyboard's real Caps Lock and
// takes the real one's state whenever that changes; the program may set it in between
// (CapsLockOn), as on a PC whose keyboard light then comes on. A page cannot switch the keyboard's
// own Caps Lock, so a player who then presses Caps Lock to see it lit gets what the light says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/keyboard.h"

namespace hosts {

// What a `keydown` event tells: the physical key, the character the layout gives (the event's
// `key`: one character, or a name such as "ArrowLeft"), and the modifier state.
struct PageKeyEvent {
  std::string code;
  std::string key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;
  bool caps_lock = false;  // getModifierState("CapsLock")
};

// The scan code of a physical key (`code`), 0 for a key the PC does not have.
std::uint8_t ScanOfCode(std::string_view code);

class PageKeys {
 public:
  // The key for the BIOS queue, or nothing (a lone modifier, Caps Lock itself, a key the game
  // cannot see). `caps_flag` is the BIOS Caps Lock flag; it is brought in line with the real Caps
  // Lock here. The character of a letter is given by Shift alone: the BIOS queue turns its case
  // over while the flag is on.
  std::optional<pc::Key> Translate(const PageKeyEvent& event, bool& caps_flag);

 private:
  std::optional<bool> real_caps_;  // the real Caps Lock as the last event showed it
};

}  // namespace hosts
