// The kitty keyboard protocol, where the terminal speaks it: the host asks for it at start, and
// then every key arrives as a control sequence with its modifiers, Caps Lock among them. That is
// what lets letters follow the BIOS rule (a capital exactly when Shift and the BIOS Caps Lock flag
// differ) instead of the case the terminal made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pc/keyboard.h"

namespace hosts {

// Asked for at start: the protocol's flags (CSI ? u), then the primary device attributes, which
// every terminal answers, so that an answer without the flags means no protocol.
inline constexpr std::string_view kKittyQuery = "\033[?u\033[c";
// Every key as a sequence (8), with the text it makes (16), unambiguous Esc (1): pushed at start
// and after a suspend, popped on every way out.
inline constexpr std::string_view kKittyOn = "\033[>25u";
inline constexpr std::string_view kKittyOff = "\033[<u";

// Whether the terminal's answer to kKittyQuery holds the protocol's flags. `complete` is set once
// the device attributes have arrived, after which no flags will follow.
bool KittyAnswer(std::string_view answer, bool& complete);
// What came in while the answer was awaited, without the terminal's own answers (CSI ? ... u and
// CSI ? ... c, an unfinished one at the end included): the keys typed meanwhile, in order.
std::string TypedDuringTheAnswer(std::string_view answer);

struct KittyKey {
  std::optional<pc::Key> key;     // the BIOS key, if the PC keyboard has one for it
  std::optional<bool> caps_lock;  // the keyboard's Caps Lock as the report gives it
  int signal = 0;                 // Ctrl+C, Ctrl+Z or Ctrl+\, which the terminal no longer sends
};

// One control sequence of a key report: its parameter bytes and final byte. Nothing for a
// sequence that reports no key.
std::optional<KittyKey> DecodeKittyKey(std::string_view parameters, char final_byte);

}  // namespace hosts
