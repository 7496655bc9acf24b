// The terminal host's key decoder on any stream of terminal input: characters, the key codes
// ncurses hands over, and moments with no input. It never waits, never leaves a sequence pending
// once told that no more input came, and makes at most two keys of one input, none of them empty.
// A character outside a sequence is the key the character table gives.
//
// Input, one item after another: FF and two bytes, a key code (a curses code when the first byte
// is below 80h, else any number); FE, no further input came; FD and three bytes, any Unicode
// value; anything else, that character.
#include <curses.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "hosts/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  // Two codes the host would have looked up, as it does for Ctrl+Left and friends.
  const std::map<int, hosts::TerminalKey> extra = {
      {KEY_MAX + 1, {hosts::NamedKey::kLeft, {false, true, false}}},
      {KEY_MAX + 2, {hosts::NamedKey::kRight, {false, true, false}}}};
  hosts::KeyDecoder decoder(extra);
  std::vector<pc::Key> keys;
  while (!in.empty()) {
    const std::uint8_t b = in.Byte();
    const std::size_t before = keys.size();
    const bool was_pending = decoder.Pending();
    if (b == 0xFE) {
      decoder.Idle(keys);
      FUZZ_REQUIRE(!decoder.Pending());
      FUZZ_REQUIRE(keys.size() - before <= 1);
      continue;
    }
    hosts::TerminalInput input;
    if (b == 0xFF) {
      const std::uint8_t high = in.Byte(), low = in.Byte();
      input.key_code = true;
      input.value = high < 0x80 ? KEY_MIN + ((high << 8 | low) % (KEY_MAX + 3 - KEY_MIN))
                                : static_cast<std::int16_t>(high << 8 | low);
    } else if (b == 0xFD) {
      const std::uint8_t x = in.Byte(), y = in.Byte(), z = in.Byte();
      input.value = static_cast<int>(static_cast<std::uint32_t>(x << 16 | y << 8 | z) *
                                     (x & 0x80 ? 0x101u : 1u));
    } else {
      input.value = b;
    }
    decoder.Feed(input, keys);
    FUZZ_REQUIRE(keys.size() - before <= 2);
    if (!was_pending && !input.key_code && input.value != 27) {
      const std::optional<pc::Key> expected =
          input.value >= 0 ? hosts::CharacterKey(static_cast<char32_t>(input.value)) : std::nullopt;
      if (expected) {
        FUZZ_REQUIRE(keys.size() == before + 1 && keys.back() == *expected);
      } else {
        FUZZ_REQUIRE(keys.size() == before);
      }
      FUZZ_REQUIRE(!decoder.Pending());
    }
  }
  decoder.Idle(keys);
  FUZZ_REQUIRE(!decoder.Pending());
  for (const pc::Key& k : keys) FUZZ_REQUIRE(k.character != 0 || k.scan != 0);
  return 0;
}
