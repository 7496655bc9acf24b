// What each code page 437 byte looks like on this terminal: its Unicode character where the locale
// is UTF-8 and the character takes one cell, otherwise an ASCII look-alike or a piece of the
// terminal's line-drawing set. Every glyph is printable: no byte of video memory becomes a control
// code on its way to the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace hosts {

struct Glyph {
  char32_t code_point = U' ';  // printable, never a control character
  // Non-zero: draw this letter of the terminal's alternate character set instead ('q' is the
  // horizontal line, 'l' the top-left corner, ...); code_point then holds an ASCII stand-in.
  char line_drawing = 0;
  bool operator==(const Glyph&) const = default;
};

// The ASCII look-alike of a byte, for terminals that cannot show its character.
Glyph AsciiGlyph(std::uint8_t byte);

class GlyphTable {
 public:
  // Unicode characters; `cell_width` says how many cells the terminal gives a character (wcwidth),
  // and any character that is not exactly one cell wide falls back to its look-alike.
  static GlyphTable Unicode(const std::function<int(char32_t)>& cell_width);
  // ASCII look-alikes; with `line_drawing` the frames and blocks come from the terminal's
  // line-drawing set.
  static GlyphTable Ascii(bool line_drawing = true);

  const Glyph& operator[](std::uint8_t byte) const { return glyphs_[byte]; }

 private:
  std::array<Glyph, 256> glyphs_{};
};

}  // namespace hosts
