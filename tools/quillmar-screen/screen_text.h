// The text form of a screen image file: the header as numbers, the characters as a UTF-8 glyph
// layer and the attributes as two letter layers (foreground, background), so that a picture can be
// drawn and changed in an ordinary editor and compiled back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace screen_text {

// A screen image file taken apart. `trailer` is whatever follows the 4000 image bytes.
struct Picture {
  std::uint8_t marker = 0xFD;
  std::uint16_t segment = 0xB800;
  std::uint16_t offset = 0;
  std::uint16_t length = 4000;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(4000, 0);
  std::vector<std::uint8_t> trailer;
};

struct Error {
  int line = 0;  // 1-based line of the text, 0 when it concerns the whole input
  std::string message;
};

// The header and the most bytes its length field can announce: no screen image file is longer.
inline constexpr std::size_t kLargestFile = 7 + 65535;
// The marker of a screen image file's first byte.
inline constexpr std::uint8_t kMarker = 0xFD;

std::string ToFileBytes(const Picture& picture);
// A file of at least 7 + 4000 bytes; anything shorter is not a whole picture.
std::optional<Picture> FromFileBytes(std::string_view bytes, Error* error);

std::string ToText(const Picture& picture);
std::optional<Picture> FromText(std::string_view text, Error* error);
bool LooksLikeText(std::string_view bytes);

// The picture as terminal output: 256-colour escape sequences, glyphs in UTF-8.
std::string ToAnsi(const Picture& picture);
// The picture's characters alone, a line per row without its trailing blanks, in UTF-8: for a
// file, a pipe or a terminal that is to show no colours.
std::string ToPlain(const Picture& picture);

}  // namespace screen_text
