// A game pad's buttons as the keys of the prompt the program waits at, for every host with pads
// (the window's game controllers, the page's Gamepad API): the four face buttons answer A-D, count
// the players 1-4 and say Y or N; Start is Enter, Back is Esc; where any key serves, any button
// does.
//
//   if (auto key = PadKey(machine.prompt, PadButton::kX, machine.keyboard.caps_lock)) ...
#pragma once

#include <optional>
#include <string_view>

#include "pc/keyboard.h"
#include "pc/prompt.h"

namespace hosts {

// The buttons of a pad laid out as the common controllers are: the four face buttons by where
// they sit (south, east, west, north), then Start and Back (Select).
enum class PadButton { kSouth, kEast, kWest, kNorth, kStart, kBack };

// The key a button is at `prompt`, or nothing where it has no use (a pause, the name editor's
// letters). `caps_lock` is the BIOS flag as it stands: a letter comes out as the button says it.
std::optional<pc::Key> PadKey(pc::Prompt prompt, PadButton button, bool caps_lock);

// A letter that comes out of the BIOS queue exactly as given, capital or small, whatever the Caps
// Lock flag: for keys drawn on a screen or made by a pad, which have no Shift of their own.
pc::Key ExactLetterKey(char letter, bool caps_lock);

// The button a name stands for ("South", "East", "West", "North", "Start", "Back").
std::optional<PadButton> PadButtonNamed(std::string_view name);

}  // namespace hosts
