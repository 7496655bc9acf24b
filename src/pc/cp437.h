// Code page 437, the PC's character set, as Unicode: one table for all 256 bytes. Bytes 0-31 and
// 127 are the PC's glyphs (smiley, arrows, ...), never control codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte that shows this character, if code page 437 has it. Bytes 1-31 and 127 come back only
// for their glyphs, never for control characters.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// UTF-8 helpers for tools and test dumps.
std::string Cp437ToUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t code_point);
// Decodes UTF-8 into code page 437; nullopt names the first character that cannot be held (in
// `bad`) or malformed UTF-8.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, char32_t* bad = nullptr);

}  // namespace pc
