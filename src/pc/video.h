// Video memory of the emulated PC: text page 0 (80 x 25 cells of character and attribute, the
// layout of a screen image), the BIOS cursor, the colour of cursor-based output, and the answers the
// adapter gives when the program asks what display it is driving.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace pc {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::size_t kCells = kRows * kColumns;
inline constexpr std::size_t kScreenBytes = 2 * kCells;

// A full text screen: per cell the character byte (code page 437) then the attribute byte,
// row by row from the top left.
using ScreenImage = std::array<std::uint8_t, kScreenBytes>;

inline constexpr std::size_t CellOffset(int row, int column) {  // 1-based row and column
  return 2 * (static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1));
}

struct Cursor {
  int row = 1;  // 1-25
  int column = 1;  // 1-80
  std::uint8_t start_line = 6;  // scan lines covered, 0 = top of the cell
  std::uint8_t end_line = 7;
  bool visible = true;
};

// How the display answers the questions of adapter detection. The defaults are a VGA with a colour
// display on the colour controller.
struct AdapterAnswers {
  struct Ega {
    std::uint8_t switches;  // CL of the EGA information call
    std::uint8_t mode;  // BH: 0 colour, 1 monochrome
  };
  std::uint8_t crtc_port_low = 0xD4;  // BIOS byte 0040:0063; B4h means the monochrome controller
  bool retrace_bit_toggles = false;  // what a Hercules card does with status port 3BAh bit 7
  std::optional<std::uint8_t> display_combination = 0x08;  // active display code; none = no answer
  std::optional<Ega> ega;  // none = no EGA BIOS answers

  static AdapterAnswers ColourVga() { return {}; }
  static AdapterAnswers MonochromeVga() {
    AdapterAnswers a;
    a.crtc_port_low = 0xB4;
    a.display_combination = 0x07;
    return a;
  }
  bool IsMonochromeController() const { return crtc_port_low == 0xB4; }
};

struct VideoMemory {
  ScreenImage page0{};
  Cursor cursor;
  std::uint8_t colour = 7;  // attribute used by cursor-based output; light grey on black at start
  AdapterAnswers adapter;

  std::uint8_t& Char(int row, int column) { return page0[CellOffset(row, column)]; }
  std::uint8_t& Attr(int row, int column) { return page0[CellOffset(row, column) + 1]; }
  std::uint8_t Char(int row, int column) const { return page0[CellOffset(row, column)]; }
  std::uint8_t Attr(int row, int column) const { return page0[CellOffset(row, column) + 1]; }
};

}  // namespace pc
