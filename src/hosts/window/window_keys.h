// The window's keys: SDL's key events made into BIOS keys by the rules every host shares
// (hosts/common/bios_keys.h): letters by Shift and the BIOS Caps Lock flag, keys without
// characters by their names, and other characters from the layout's text in code page 437.
#pragma once

#include <SDL.h>

#include <optional>

#include "pc/keyboard.h"

namespace hosts {

// The key a key-down event makes by itself, or nothing when its character comes in the text event
// that follows (digits, punctuation, accented letters: whatever the layout gives) or the PC
// keyboard has no key for it.
std::optional<pc::Key> WindowKey(const SDL_Keysym& keysym);

// The characters of a text event, each that code page 437 has, pressed as keys.
void PressWindowText(pc::Keyboard& keyboard, const char* utf8);

}  // namespace hosts
