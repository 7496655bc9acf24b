// The VGA's 80 x 25 text mode as pixels: a pure function of video memory, the cursor, the blink
// phase and the font, so that the window, the browser page and the picture tool show the same
// image and tests can compare it without a display.
//
//   std::vector<std::uint8_t> rgb(hosts::vga::kImageBytes);
//   hosts::vga::Render(video.page0, video.cursor, hosts::BlinkAt(now), font, rgb);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hosts/common/blink_clock.h"
#include "hosts/common/vga_palette.h"
#include "hosts/vga/font.h"
#include "pc/video.h"

namespace hosts::vga {

// Cells of 9 x 16 pixels: 720 x 400, which the monitor showed at 4:3.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 16;
inline constexpr int kWidth = pc::kColumns * kCellWidth;
inline constexpr int kHeight = pc::kRows * kCellHeight;
// Three bytes a pixel (red, green, blue), rows from the top.
inline constexpr std::size_t kImageBytes = std::size_t{kWidth} * kHeight * 3;

using hosts::Rgb;
// The VGA's sixteen text colours in the PC's order.
inline constexpr const std::array<Rgb, 16>& kPalette = kVgaPalette;

struct CursorLines {
  int first;  // 0-15, from the top of the cell
  int last;
  bool operator==(const CursorLines&) const = default;
};

// The pixel lines of the cell the cursor covers, or nothing when it is not shown (switched off,
// off the screen, or a start line below the end line). Shapes within lines 0-7, which programs set
// for the colour adapters' 8-line cells, are stretched to the 16-line cell as the VGA BIOS does:
// the underline 6-7 becomes lines 13-14.
std::optional<CursorLines> CursorLinesOf(const pc::Cursor& cursor);

// Whether any cell has the blink attribute (bit 7), so that the text blink phase matters.
bool HasBlinkingText(const pc::ScreenImage& page);

// Draws the whole screen into `out` (kImageBytes).
void Render(const pc::ScreenImage& page, const pc::Cursor& cursor, BlinkPhase phase,
            const Font& font, std::span<std::uint8_t> out);

// The same picture as colour numbers 0-15, one byte a pixel (kIndexBytes), for hosts that keep
// the picture between frames: only the text rows `first_row` to `last_row` (1-25) are drawn.
inline constexpr std::size_t kIndexBytes = std::size_t{kWidth} * kHeight;
void RenderIndices(const pc::ScreenImage& page, const pc::Cursor& cursor, BlinkPhase phase,
                   const Font& font, std::span<std::uint8_t> out, int first_row = 1,
                   int last_row = pc::kRows);

}  // namespace hosts::vga
