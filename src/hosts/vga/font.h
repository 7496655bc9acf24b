// The PC's 8 x 16 text font, one glyph for every byte of code page 437, read from a Linux console
// font (PSF version 1 or 2, gzipped or not). The font's own Unicode table says which glyph shows
// which character; through the code page's table each byte finds its glyph.
//
//   const hosts::vga::Font font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
//   // throws hosts::vga::FontError with a message for the player
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace hosts::vga {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// Per byte 0-255, 16 rows from the top; in each row bit 7 is the leftmost pixel.
struct Font {
  std::array<std::array<std::uint8_t, kGlyphHeight>, 256> glyphs{};
};

struct FontError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// QUILLMAR_FONT when it is set, else the console font Debian's console-data installs.
std::string DefaultFontPath();

// Reads a font file, gzipped or plain.
Font LoadFont(const std::string& path);

// A font from the bytes of an uncompressed PSF file; `name` is for the messages.
Font ParseFont(std::span<const std::uint8_t> psf, const std::string& name);

}  // namespace hosts::vga
