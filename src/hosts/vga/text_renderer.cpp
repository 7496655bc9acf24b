#include "hosts/vga/text_renderer.h"

#include <algorithm>
#include <cassert>

namespace hosts::vga {
namespace {

void Put(std::span<std::uint8_t> out, int x, int y, Rgb colour) {
  const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3;
  out[at] = colour.r;
  out[at + 1] = colour.g;
  out[at + 2] = colour.b;
}

// Bytes C0h-DFh are the line-drawing characters that reach the right edge of the cell: the VGA
// repeats their eighth column in the ninth, so that lines join.
bool ExtendsToNinthColumn(std::uint8_t character) {
  return character >= 0xC0 && character <= 0xDF;
}

}  // namespace

std::optional<CursorLines> CursorLinesOf(const pc::Cursor& cursor) {
  if (!cursor.visible || (cursor.start_line & 0x20)) return std::nullopt;
  if (cursor.row < 1 || cursor.row > pc::kRows || cursor.column < 1 ||
      cursor.column > pc::kColumns) {
    return std::nullopt;
  }
  int first = cursor.start_line & 0x1F;
  int last = cursor.end_line & 0x1F;
  if (first <= 7 && last <= 7) {
    if (first == 6 && last == 7) {
      first = 13;
      last = 14;
    } else {
      first *= 2;
      last = last * 2 + 1;
    }
  }
  last = std::min(last, kCellHeight - 1);
  if (first > last) return std::nullopt;
  return CursorLines{first, last};
}

bool HasBlinkingText(const pc::ScreenImage& page) {
  for (std::size_t i = 1; i < page.size(); i += 2) {
    if (page[i] & 0x80) return true;
  }
  return false;
}

void Render(const pc::ScreenImage& page, const pc::Cursor& cursor, BlinkPhase phase,
            const Font& font, std::span<std::uint8_t> out) {
  assert(out.size() >= kImageBytes);
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      const std::size_t cell = pc::CellOffset(row + 1, column + 1);
      const std::uint8_t character = page[cell];
      const std::uint8_t attribute = page[cell + 1];
      // Bit 7 blinks (the VGA's default), so backgrounds have the dark eight colours only.
      const Rgb background = kPalette[(attribute >> 4) & 0x07];
      const bool hidden = (attribute & 0x80) && !phase.text_shown;
      const Rgb foreground = hidden ? background : kPalette[attribute & 0x0F];
      const bool ninth = ExtendsToNinthColumn(character);
      const auto& glyph = font.glyphs[character];
      const int x0 = column * kCellWidth;
      const int y0 = row * kCellHeight;
      for (int line = 0; line < kCellHeight; ++line) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(line)];
        for (int x = 0; x < 8; ++x) {
          Put(out, x0 + x, y0 + line, (bits & (0x80 >> x)) ? foreground : background);
        }
        Put(out, x0 + 8, y0 + line, ninth && (bits & 0x01) ? foreground : background);
      }
    }
  }
  if (!phase.cursor_shown) return;
  const auto lines = CursorLinesOf(cursor);
  if (!lines) return;
  // The cursor is drawn across the whole cell in the cell's foreground colour.
  const std::uint8_t attribute = page[pc::CellOffset(cursor.row, cursor.column) + 1];
  const Rgb colour = kPalette[attribute & 0x0F];
  const int x0 = (cursor.column - 1) * kCellWidth;
  const int y0 = (cursor.row - 1) * kCellHeight;
  for (int line = lines->first; line <= lines->last; ++line) {
    for (int x = 0; x < kCellWidth; ++x) Put(out, x0 + x, y0 + line, colour);
  }
}

}  // namespace hosts::vga
