// The screen writers. Direct writers store cells of page 0 and never move the cursor; cursor-based
// output goes through the BIOS cursor in the current colour. Anything that would land outside the
// 4000 bytes of page 0 is clipped.
#include <algorithm>
#include <cstring>

#include "console/console.h"

namespace console {
namespace {

constexpr std::uint8_t kFramePieces[4][6] = {
    // horizontal, vertical, top-left, top-right, bottom-left, bottom-right
    {196, 179, 218, 191, 192, 217},
    {205, 186, 201, 187, 200, 188},
    {205, 179, 213, 184, 212, 190},
    {196, 186, 214, 183, 211, 189},
};

constexpr int kStride = 2 * pc::kColumns;  // bytes per row in the 80-column mode

int Low(int v) { return v & 0xFF; }

std::int64_t OffsetOf(int row, int column) {
  return static_cast<std::int64_t>(Low(row) - 1) * kStride + 2 * static_cast<std::int64_t>(Low(column) - 1);
}

bool InPage(std::int64_t offset) {
  return offset >= 0 && offset + 1 < static_cast<std::int64_t>(pc::kScreenBytes);
}

}  // namespace

bool IsMonochromeMonitor(int code) {
  return code == 1 || code == 2 || code == 4 || code == 6 || code == 8;
}

int Console::DetectMonitor() {
  if (video_.monitor_code != 0) return video_.monitor_code;
  const pc::AdapterAnswers& a = m_.video.adapter;
  const bool mono_controller = a.IsMonochromeController();
  int code = 0;
  video_.video_segment = 0xB800;
  if (mono_controller) {
    video_.video_segment = 0xB000;
    if (a.retrace_bit_toggles) code = 2;
  }
  if (code == 0 && a.display_combination) {
    if (*a.display_combination == 7) code = mono_controller ? 6 : 11;
    if (*a.display_combination == 8) code = mono_controller ? 6 : 7;
  }
  if (code == 0 && a.ega) {
    const bool both_switches = (a.ega->switches & 0x06) == 0x06;
    const bool colour = a.ega->mode == 0;
    if (!both_switches) {
      code = colour ? 5 : 4;
    } else if (colour) {
      code = 10;
    }
  }
  if (code == 0 && mono_controller) code = 1;
  if (code == 0) {
    if (!a.display_combination) {
      code = 3;
      video_.retrace_port = 0x3DA;
    } else {
      video_.retrace_port = 0;
      code = *a.display_combination == 0x0B ? 8 : 9;
    }
  }
  // Codes 6, 7, 8, 9 and 11 fix the segment; the EGA codes keep the one the controller chose.
  if (code == 7 || code == 8 || code == 9 || code == 11) video_.video_segment = 0xB800;
  if (code == 6) video_.video_segment = 0xB000;
  video_.monitor_code = static_cast<std::uint16_t>(code);
  return code;
}

void Console::Store(std::size_t offset, std::uint8_t character, int attribute) {
  if (offset + 1 >= pc::kScreenBytes) return;
  m_.video.page0[offset] = character;
  if (Low(attribute) != kKeepAttribute) m_.video.page0[offset + 1] = static_cast<std::uint8_t>(attribute);
}

void Console::PrintAt(std::string_view text, int row, int column, int attribute) {
  if (video_.video_segment == 0) DetectMonitor();
  std::int64_t offset = OffsetOf(row, column);
  for (char c : text) {
    if (InPage(offset)) Store(static_cast<std::size_t>(offset), static_cast<std::uint8_t>(c), Low(attribute));
    offset += 2;
  }
}

void Console::PrintAtCursor(std::string_view text, int attribute, int page) {
  if (video_.video_segment == 0) DetectMonitor();
  if (page != -1 && page != 0) return;  // only page 0 exists on this PC
  PrintAt(text, m_.video.cursor.row, m_.video.cursor.column, attribute);
}

void Console::ClearBox(int top, int left, int bottom, int right, int attribute) {
  if (video_.video_segment == 0) DetectMonitor();
  for (int r = Low(top); r <= Low(bottom); ++r) {
    for (int c = Low(left); c <= Low(right); ++c) {
      const std::int64_t offset = OffsetOf(r, c);
      if (InPage(offset)) Store(static_cast<std::size_t>(offset), ' ', Low(attribute));
    }
  }
}

void Console::DrawBox(int top, int left, int bottom, int right, int style, int attribute) {
  if (video_.video_segment == 0) DetectMonitor();
  std::uint8_t pieces[6];
  const int s = Low(style);
  if (s >= 1 && s <= 4) {
    std::copy(std::begin(kFramePieces[s - 1]), std::end(kFramePieces[s - 1]), pieces);
  } else {
    std::fill(std::begin(pieces), std::end(pieces), static_cast<std::uint8_t>(s));
  }
  top = Low(top), left = Low(left), bottom = Low(bottom), right = Low(right);
  auto put = [&](int r, int c, std::uint8_t ch) {
    const std::int64_t offset = OffsetOf(r, c);
    if (InPage(offset)) Store(static_cast<std::size_t>(offset), ch, Low(attribute));
  };
  auto horizontal_line = [&](int r, std::uint8_t first, std::uint8_t last) {
    put(r, left, first);
    for (int c = left + 1; c <= right - 1; ++c) put(r, c, pieces[0]);
    put(r, right, last);
  };
  horizontal_line(top, pieces[2], pieces[3]);
  for (int r = top + 1; r <= bottom - 1; ++r) {
    put(r, left, pieces[1]);
    put(r, right, pieces[1]);
  }
  horizontal_line(bottom, pieces[4], pieces[5]);
}

// The cells of a rectangle in saved-region order, a row at a time: `copy(page offset, buffer
// offset, bytes)` for the run of each row's cells that lies in the page and fits the buffer. A
// row's cells are consecutive in the page (a column past the edge continues on the next row), so
// each run is one block of bytes.
template <typename Copy>
void ForRegionRuns(int top, int left, int bottom, int right, std::size_t buffer_size, Copy copy) {
  const int first_column = Low(left);
  const int last_column = Low(right);
  if (first_column > last_column) return;
  const std::int64_t row_bytes = 2 * static_cast<std::int64_t>(last_column - first_column + 1);
  // Only whole cells go into the buffer.
  const auto usable = static_cast<std::int64_t>(buffer_size / 2 * 2);
  std::int64_t at = 0;
  for (int r = Low(top); r <= Low(bottom) && at < usable; ++r, at += row_bytes) {
    std::int64_t from = OffsetOf(r, first_column);
    std::int64_t to = from + std::min(row_bytes, usable - at);
    std::int64_t buffer_at = at;
    if (from < 0) {
      buffer_at -= from;
      from = 0;
    }
    to = std::min(to, static_cast<std::int64_t>(pc::kScreenBytes));
    if (to > from) {
      copy(static_cast<std::size_t>(from), static_cast<std::size_t>(buffer_at),
           static_cast<std::size_t>(to - from));
    }
  }
}

void Console::SaveRegion(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer) {
  if (video_.video_segment == 0) DetectMonitor();
  ForRegionRuns(top, left, bottom, right, buffer.size(),
                [&](std::size_t offset, std::size_t at, std::size_t bytes) {
                  std::memcpy(buffer.data() + at, m_.video.page0.data() + offset, bytes);
                });
}

void Console::RestoreRegion(int top, int left, int bottom, int right,
                            std::span<const std::uint8_t> buffer) {
  if (video_.video_segment == 0) DetectMonitor();
  ForRegionRuns(top, left, bottom, right, buffer.size(),
                [&](std::size_t offset, std::size_t at, std::size_t bytes) {
                  std::memcpy(m_.video.page0.data() + offset, buffer.data() + at, bytes);
                });
}

void Console::PutVideoByte(int offset, int character) {
  const auto o = static_cast<std::uint16_t>(offset);
  if (o + 1u < pc::kScreenBytes) m_.video.page0[o] = static_cast<std::uint8_t>(character);
}

void Console::PutVideoWord(int offset, int character, int attribute) {
  const auto o = static_cast<std::uint16_t>(offset);
  if (o + 1u >= pc::kScreenBytes) return;
  m_.video.page0[o] = static_cast<std::uint8_t>(character);
  m_.video.page0[o + 1u] = static_cast<std::uint8_t>(attribute);
}

std::uint8_t Console::PeekByte(std::uint16_t segment, std::uint16_t offset) {
  return m_.PeekByte(segment, offset);
}

void Console::MoveCursor(std::optional<int> row, std::optional<int> column) {
  pc::Cursor& cur = m_.video.cursor;
  // The program never passes positions off the screen; keep the cursor on it regardless.
  if (row) cur.row = std::clamp(Low(*row), 1, pc::kRows);
  if (column) cur.column = std::clamp(Low(*column), 1, pc::kColumns);
}

void Console::SetColour(int foreground, int background) {
  const int fg = foreground & 0x1F;
  m_.video.colour = static_cast<std::uint8_t>((fg & 0x0F) | ((background & 0x07) << 4) |
                                              ((fg & 0x10) ? 0x80 : 0));
}

void Console::ScrollUp() {
  auto& page = m_.video.page0;
  std::copy(page.begin() + kStride, page.end(), page.begin());
  for (std::size_t i = pc::kScreenBytes - kStride; i < pc::kScreenBytes; i += 2) {
    page[i] = ' ';
    page[i + 1] = m_.video.colour;
  }
}

void Console::PrintText(std::string_view text) {
  pc::Cursor& cur = m_.video.cursor;
  auto next_row = [&] {
    cur.column = 1;
    if (cur.row < pc::kRows) {
      ++cur.row;
    } else {
      ScrollUp();
    }
  };
  if (static_cast<int>(text.size()) > 81 - cur.column && cur.column != 1) next_row();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (cur.column > pc::kColumns) next_row();
    const std::size_t offset = pc::CellOffset(cur.row, cur.column);
    m_.video.page0[offset] = static_cast<std::uint8_t>(text[i]);
    m_.video.page0[offset + 1] = m_.video.colour;
    ++cur.column;
  }
  // Just after the text; a text that ends in column 80 leaves the cursor at the start of the next
  // row, except on the last row, which must not scroll for it.
  if (cur.column > pc::kColumns) {
    if (cur.row < pc::kRows) {
      cur.column = 1;
      ++cur.row;
    } else {
      cur.column = pc::kColumns;
    }
  }
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  pc::Cursor& cur = m_.video.cursor;
  cur.column = 1;
  if (cur.row < pc::kRows) {
    ++cur.row;
  } else {
    ScrollUp();
  }
}

void Console::ClearScreen() {
  for (std::size_t i = 0; i < pc::kScreenBytes; i += 2) {
    m_.video.page0[i] = ' ';
    m_.video.page0[i + 1] = m_.video.colour;
  }
  m_.video.cursor.row = 1;
  m_.video.cursor.column = 1;
}

int Console::CursorRow() const { return m_.video.cursor.row; }
int Console::CursorColumn() const { return m_.video.cursor.column; }

void Console::SetCursorShape(int start_line, int end_line) {
  m_.video.cursor.start_line = static_cast<std::uint8_t>(start_line);
  m_.video.cursor.end_line = static_cast<std::uint8_t>(end_line);
}

void Console::SetCursorVisible(bool visible) { m_.video.cursor.visible = visible; }

}  // namespace console
