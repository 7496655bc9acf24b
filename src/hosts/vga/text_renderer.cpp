#include "hosts/vga/text_renderer.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace hosts::vga {
namespace {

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

void RenderIndices(const pc::ScreenImage& page, const pc::Cursor& cursor, BlinkPhase phase,
                   const Font& font, std::span<std::uint8_t> out, int first_row, int last_row) {
  assert(out.size() >= kIndexBytes);
  first_row = std::max(first_row, 1);
  last_row = std::min(last_row, pc::kRows);
  for (int row = first_row - 1; row < last_row; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) {
      const std::size_t cell = pc::CellOffset(row + 1, column + 1);
      const std::uint8_t character = page[cell];
      const std::uint8_t attribute = page[cell + 1];
      // Bit 7 blinks (the VGA's default), so backgrounds have the dark eight colours only.
      const std::uint8_t background = (attribute >> 4) & 0x07;
      const bool hidden = (attribute & 0x80) && !phase.text_shown;
      const std::uint8_t foreground = hidden ? background : attribute & 0x0F;
      const bool ninth = ExtendsToNinthColumn(character);
      const auto& glyph = font.glyphs[character];
      std::uint8_t* pixel = out.data() + static_cast<std::size_t>(row) * kCellHeight * kWidth +
                            static_cast<std::size_t>(column) * kCellWidth;
      for (int line = 0; line < kCellHeight; ++line, pixel += kWidth) {
        const unsigned bits = glyph[static_cast<std::size_t>(line)];
        for (int x = 0; x < 8; ++x) pixel[x] = (bits & (0x80u >> x)) ? foreground : background;
        pixel[8] = ninth && (bits & 0x01) ? foreground : background;
      }
    }
  }
  if (!phase.cursor_shown) return;
  const auto lines = CursorLinesOf(cursor);
  if (!lines || cursor.row < first_row || cursor.row > last_row) return;
  // The cursor is drawn across the whole cell in the cell's foreground colour.
  const std::uint8_t colour = page[pc::CellOffset(cursor.row, cursor.column) + 1] & 0x0F;
  for (int line = lines->first; line <= lines->last; ++line) {
    std::uint8_t* pixel = out.data() +
                          static_cast<std::size_t>((cursor.row - 1) * kCellHeight + line) * kWidth +
                          static_cast<std::size_t>(cursor.column - 1) * kCellWidth;
    std::fill_n(pixel, kCellWidth, colour);
  }
}

void Render(const pc::ScreenImage& page, const pc::Cursor& cursor, BlinkPhase phase,
            const Font& font, std::span<std::uint8_t> out) {
  assert(out.size() >= kImageBytes);
  std::vector<std::uint8_t> indices(kIndexBytes);
  RenderIndices(page, cursor, phase, font, indices);
  for (std::size_t i = 0; i < kIndexBytes; ++i) {
    const Rgb c = kPalette[indices[i]];
    out[3 * i] = c.r;
    out[3 * i + 1] = c.g;
    out[3 * i + 2] = c.b;
  }
}

}  // namespace hosts::vga
