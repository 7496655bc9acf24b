#include "hosts/terminal/screen_diff.h"

#include <cstring>

namespace hosts {

namespace {

Cell RenderCell(std::uint8_t character, std::uint8_t attribute, const GlyphTable& glyphs,
                const ColourScheme& colours, bool blink_shown) {
  Cell cell;
  cell.style = colours.StyleOf(attribute, blink_shown);
  cell.glyph = cell.style.blank ? Glyph{} : glyphs[character];
  cell.style.blank = false;  // told by the glyph now, so that a hidden cell equals a blank one
  return cell;
}

}  // namespace

bool RenderFrame(const pc::ScreenImage& page, const GlyphTable& glyphs, const ColourScheme& colours,
                 bool blink_shown, Frame& out) {
  bool blink_matters = false;
  for (std::size_t i = 0; i < pc::kCells; ++i) {
    const std::uint8_t character = page[2 * i];
    const std::uint8_t attribute = page[2 * i + 1];
    out[i] = RenderCell(character, attribute, glyphs, colours, blink_shown);
    blink_matters = blink_matters || ColourScheme::BlinkMatters(character, attribute);
  }
  return blink_matters;
}

void RenderChanges(const pc::ScreenImage& was, const pc::ScreenImage& page,
                   const GlyphTable& glyphs, const ColourScheme& colours, bool blink_shown,
                   Frame& shown, std::vector<CellRun>& runs, int& blinking) {
  runs.clear();
  constexpr std::size_t kRowBytes = 2 * pc::kColumns;
  for (int row = 0; row < pc::kRows; ++row) {
    const std::size_t first = static_cast<std::size_t>(row) * kRowBytes;
    if (std::memcmp(&was[first], &page[first], kRowBytes) == 0) continue;
    int start = -1;  // of the run being gathered
    for (int column = 0; column <= pc::kColumns; ++column) {
      bool differs = false;
      const std::size_t i = static_cast<std::size_t>(row * pc::kColumns + column);
      if (column < pc::kColumns &&
          (page[2 * i] != was[2 * i] || page[2 * i + 1] != was[2 * i + 1])) {
        blinking += (ColourScheme::BlinkMatters(page[2 * i], page[2 * i + 1]) ? 1 : 0) -
                    (ColourScheme::BlinkMatters(was[2 * i], was[2 * i + 1]) ? 1 : 0);
        const Cell cell = RenderCell(page[2 * i], page[2 * i + 1], glyphs, colours, blink_shown);
        differs = !(cell == shown[i]);
        shown[i] = cell;
      }
      if (differs && start < 0) start = column;
      if (!differs && start >= 0) {
        runs.push_back({row, start, column - start});
        start = -1;
      }
    }
  }
}

int BlinkingCells(const pc::ScreenImage& page) {
  int count = 0;
  for (std::size_t i = 0; i < pc::kCells; ++i) {
    count += ColourScheme::BlinkMatters(page[2 * i], page[2 * i + 1]) ? 1 : 0;
  }
  return count;
}

Frame UnknownFrame() {
  Frame f;
  // Code point 0 is never rendered: every glyph is printable.
  f.fill(Cell{Glyph{0, 0}, CellStyle{}});
  return f;
}

std::vector<CellRun> ChangedRuns(const Frame& shown, const Frame& next) {
  std::vector<CellRun> runs;
  for (int row = 0; row < pc::kRows; ++row) {
    const std::size_t base = static_cast<std::size_t>(row) * pc::kColumns;
    int column = 0;
    while (column < pc::kColumns) {
      if (shown[base + column] == next[base + column]) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < pc::kColumns && !(shown[base + column] == next[base + column])) ++column;
      runs.push_back({row, start, column - start});
    }
  }
  return runs;
}

}  // namespace hosts
