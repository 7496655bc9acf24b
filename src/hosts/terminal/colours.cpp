#include "hosts/terminal/colours.h"

#include <array>
#include <limits>

#include "hosts/common/vga_palette.h"

namespace hosts {
namespace {

// A colour as distances are worked out in.
struct Level {
  int r, g, b;
};

// PC colour number to ANSI colour number, for the dark eight.
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The entries 16-255 of the usual 256-colour palette: a 6 x 6 x 6 cube and 24 greys.
Level Palette256(int n) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const int v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  const int i = n - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

int Distance(const Level& a, const Level& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// With eight colours and 64 pairs, pair 0 is the terminal's own default and only 63 remain for
// the 64 combinations. Magenta on magenta gives up its pair: it shows nothing but the background.
constexpr int kDroppedPair = 1 + 5 * 8 + 5;

}  // namespace

ColourDepth ChooseColourDepth(int colours, int colour_pairs, bool no_colour) {
  if (no_colour) return ColourDepth::kMonochrome;
  if (colours >= 256 && colour_pairs > 128) return ColourDepth::k256;
  if (colours >= 16 && colour_pairs > 128) return ColourDepth::kSixteen;
  if (colours >= 8 && colour_pairs >= 64) return ColourDepth::kEight;
  return ColourDepth::kMonochrome;
}

int AnsiColour(int pc_colour) {
  pc_colour &= 15;
  return kPcToAnsi[pc_colour & 7] + (pc_colour & 8);
}

int CubeColour(int pc_colour) {
  const Rgb& vga = kVgaPalette[static_cast<std::size_t>(pc_colour & 15)];
  const Level want{vga.r, vga.g, vga.b};
  int best = 16;
  int best_distance = std::numeric_limits<int>::max();
  for (int n = 16; n < 256; ++n) {
    const int d = Distance(want, Palette256(n));
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

ColourScheme::ColourScheme(ColourDepth depth, int colour_pairs)
    : depth_(depth), short_of_pairs_(depth == ColourDepth::kEight && colour_pairs <= 64) {}

std::uint16_t ColourScheme::PairOf(int foreground, int background) const {
  if (depth_ == ColourDepth::kEight) {
    const int n = 1 + background * 8 + (foreground & 7);
    if (short_of_pairs_ && n == 64) return kDroppedPair;  // grey on grey takes the free number
    return static_cast<std::uint16_t>(n);
  }
  return static_cast<std::uint16_t>(1 + background * 16 + foreground);
}

std::vector<ColourPair> ColourScheme::Pairs() const {
  std::vector<ColourPair> pairs;
  if (depth_ == ColourDepth::kMonochrome) return pairs;
  const int foregrounds = depth_ == ColourDepth::kEight ? 8 : 16;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      if (depth_ == ColourDepth::kEight && short_of_pairs_ && fg == 5 && bg == 5) continue;
      const int f = depth_ == ColourDepth::k256 ? CubeColour(fg) : AnsiColour(fg);
      const int b = depth_ == ColourDepth::k256 ? CubeColour(bg) : AnsiColour(bg);
      pairs.push_back({PairOf(fg, bg), f, b});
    }
  }
  return pairs;
}

CellStyle ColourScheme::StyleOf(std::uint8_t attribute, bool blink_shown) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  CellStyle s;
  s.blank = (attribute & 0x80) && !blink_shown;
  switch (depth_) {
    case ColourDepth::kMonochrome:
      // As a monochrome display shows them: dark on dark is invisible, dark on a background is
      // reverse video, blue on black is underlined, and the intensity bit is bold.
      if ((fg & 7) == 0 && bg == 0) {
        s.blank = true;
      } else if ((fg & 7) == 0) {
        s.reverse = true;
      } else if ((fg & 7) == 1 && bg == 0) {
        s.underline = true;
      }
      s.bold = (fg & 8) != 0;
      break;
    case ColourDepth::kEight:
      s.pair = PairOf(fg, bg);
      s.bold = (fg & 8) != 0;
      if (short_of_pairs_ && (fg & 7) == 5 && bg == 5) {
        s.pair = PairOf(0, 5);
        s.blank = true;
      }
      break;
    case ColourDepth::kSixteen:
    case ColourDepth::k256:
      s.pair = PairOf(fg, bg);
      break;
  }
  return s;
}

bool ColourScheme::BlinkMatters(std::uint8_t character, std::uint8_t attribute) {
  return (attribute & 0x80) && character != 0 && character != ' ' && character != 0xFF;
}

}  // namespace hosts
