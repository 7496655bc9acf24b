#include "hosts/terminal/glyphs.h"

#include <string_view>

#include "pc/cp437.h"

namespace hosts {
namespace {

// Look-alikes, one character per byte. Where the second string has a letter other than a blank, the
// terminal's line-drawing set has the piece (ncurses itself falls back to the ASCII character when
// a terminal lacks it).
constexpr std::string_view kLowAscii = " oov+**o#o#MFdd*><|!PS_|^v><L-^v";
constexpr std::string_view kLowLines = "    `  ~0 0     +,      -.+,    ";

constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"
    "::#|++++++|+++++++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
constexpr std::string_view kHighLines =
    "                            }                   "
    "aa0xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000"
    "   {             gzy    f~      ";

static_assert(kLowAscii.size() == 32 && kLowLines.size() == 32);
static_assert(kHighAscii.size() == 128 && kHighLines.size() == 128);

}  // namespace

Glyph AsciiGlyph(std::uint8_t byte) {
  char ascii = '?';
  char lines = ' ';
  if (byte < 32) {
    ascii = kLowAscii[byte];
    lines = kLowLines[byte];
  } else if (byte == 127) {
    ascii = '^';  // the house
  } else if (byte < 127) {
    ascii = static_cast<char>(byte);
  } else {
    ascii = kHighAscii[byte - 128];
    lines = kHighLines[byte - 128];
  }
  Glyph g;
  g.code_point = static_cast<char32_t>(static_cast<unsigned char>(ascii));
  g.line_drawing = lines == ' ' ? 0 : lines;
  return g;
}

GlyphTable GlyphTable::Unicode(const std::function<int(char32_t)>& cell_width) {
  GlyphTable t;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t c = pc::Cp437ToUnicode(byte);
    t.glyphs_[byte] = cell_width(c) == 1 ? Glyph{c, 0} : AsciiGlyph(byte);
  }
  return t;
}

GlyphTable GlyphTable::Ascii(bool line_drawing) {
  GlyphTable t;
  for (int b = 0; b < 256; ++b) {
    t.glyphs_[b] = AsciiGlyph(static_cast<std::uint8_t>(b));
    if (!line_drawing) t.glyphs_[b].line_drawing = 0;
  }
  return t;
}

}  // namespace hosts
