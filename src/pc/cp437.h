// Code page 437, the PC's character set, as Unicode: one table for all 256 bytes. Bytes 0-31 and
// 127 are the PC's glyphs (smiley, arrows, ...), never control codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte that shows this character, if code page 437 has it. Bytes 1-31 and 127 come back only
// for their glyphs, never for control characters.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// UTF-8, decoded in this one place for the whole program.
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes
};
// The character at the start of `text`; nothing when its bytes are no whole character in the
// shortest form (a stray or missing continuation byte, an overlong form, a surrogate, a value past
// U+10FFFF) or `text` is empty.
std::optional<Utf8Character> DecodeUtf8(std::string_view text);

// Text from outside (a file name, a terminal's name, a report) as it may be shown on a terminal,
// one piece per character: printable ASCII and whole UTF-8 characters other than C1 controls as
// they are (those only when `utf8`), line ends and tabs as they are where `keep_layout`, and
// every other byte as \xHH, so that nothing in it can be a command to the terminal.
std::vector<std::string> ShownSafely(std::string_view text, bool utf8 = true,
                                     bool keep_layout = false);

// UTF-8 helpers for tools and test dumps.
std::string Cp437ToUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t code_point);
// Decodes UTF-8 into code page 437; nullopt names the first character that cannot be held (in
// `bad`) or malformed UTF-8.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad = nullptr);

}  // namespace pc
