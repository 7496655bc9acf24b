// PC text attributes in terminal colours. The PC numbers its colours black, blue, green, cyan, red,
// magenta, brown, light grey (then the bright eight); ANSI terminals swap red with blue and cyan
// with brown, so every colour is mapped by table. With 256 colours the fixed colour cube stands in
// for the VGA palette, which no terminal theme can recolour.
#pragma once

#include <cstdint>
#include <vector>

namespace hosts {

enum class ColourDepth { kMonochrome, kEight, kSixteen, k256 };

// What the terminal offers: the number of colours and colour pairs of its description, and whether
// the user asked for no colour (NO_COLOR).
ColourDepth ChooseColourDepth(int colours, int colour_pairs, bool no_colour);

// Terminal colour numbers of the PC colours 0-15.
int AnsiColour(int pc_colour);  // 0-15 in ANSI order
int CubeColour(int pc_colour);  // 16-255: the 256-colour entry nearest the VGA palette

// How one cell is drawn.
struct CellStyle {
  std::uint16_t pair = 0;  // colour pair, 0 in monochrome
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blank = false;  // the character does not show (blink phase off, or an invisible attribute)
  bool operator==(const CellStyle&) const = default;
};

struct ColourPair {
  std::uint16_t number;
  int foreground;  // terminal colour numbers
  int background;
};

class ColourScheme {
 public:
  ColourScheme() = default;  // monochrome
  ColourScheme(ColourDepth depth, int colour_pairs);

  ColourDepth depth() const { return depth_; }
  // The pairs to set up before drawing.
  std::vector<ColourPair> Pairs() const;
  // A PC attribute; `blink_shown` is the phase of blinking characters (off hides them).
  CellStyle StyleOf(std::uint8_t attribute, bool blink_shown) const;
  // Light grey on black, for what the host writes itself (the margins, its messages).
  CellStyle PlainStyle() const { return StyleOf(0x07, true); }
  // True when the blinking attribute changes how this cell looks (it has a visible character).
  static bool BlinkMatters(std::uint8_t character, std::uint8_t attribute);

 private:
  std::uint16_t PairOf(int foreground, int background) const;

  ColourDepth depth_ = ColourDepth::kMonochrome;
  bool short_of_pairs_ = false;  // eight colours with only 63 pairs to give out
};

}  // namespace hosts
