// Presenting: the renderer's picture of video memory, scaled into the window's pixels as
// picture_fit says, and sent to the display only when the screen, the cursor or a blink phase that
// shows changed, and then only the text rows that changed.
#include <algorithm>
#include <cstring>

#include "hosts/vga/text_renderer.h"
#include "hosts/window/window_private.h"

namespace hosts {
namespace {

bool SameCursor(const pc::Cursor& a, const pc::Cursor& b) {
  return a.row == b.row && a.column == b.column && a.start_line == b.start_line &&
         a.end_line == b.end_line && a.visible == b.visible;
}

// The phase as far as it shows: without a cursor or blinking text, their phase changes nothing.
BlinkPhase VisiblePhase(const pc::Machine& machine, pc::Nanos now) {
  BlinkPhase phase = BlinkAt(now);
  if (!vga::CursorLinesOf(machine.video.cursor)) phase.cursor_shown = true;
  if (!vga::HasBlinkingText(machine.video.page0)) phase.text_shown = true;
  return phase;
}

}  // namespace

pc::Nanos WindowHost::Impl::NextBlink(const pc::Machine& machine, pc::Nanos now) const {
  const bool cursor = vga::CursorLinesOf(machine.video.cursor).has_value();
  const bool text = vga::HasBlinkingText(machine.video.page0);
  return NextBlinkChange(now, cursor, text);
}

bool WindowHost::Impl::PictureChanged(const pc::Machine& machine) const {
  const BlinkPhase phase = VisiblePhase(machine, Now());
  const pc::VideoMemory& video = machine.video;
  return redraw || !shown_once || video.page0 != shown_page ||
         !SameCursor(video.cursor, shown_cursor) ||
         phase.cursor_shown != shown_phase.cursor_shown ||
         phase.text_shown != shown_phase.text_shown;
}

void WindowHost::Impl::Present(const pc::Machine& machine, bool brief) {
  if (!open) return;
  const pc::Nanos now = Now();
  const BlinkPhase phase = VisiblePhase(machine, now);
  const pc::VideoMemory& video = machine.video;
  const bool cursor_moved =
      !SameCursor(video.cursor, shown_cursor) || phase.cursor_shown != shown_phase.cursor_shown;
  const bool changed = redraw || !shown_once || video.page0 != shown_page || cursor_moved ||
                       phase.text_shown != shown_phase.text_shown;
  if (!changed) {
    pending = false;
    return;
  }
  // Nothing is shown before its PC time: while the program is ahead of the clock, the picture
  // waits for the wait that catches up with it.
  if (ahead.ahead() || (brief && now - last_present < kRefreshPeriod)) {
    pending = true;
    return;
  }
  surface = sdl->GetWindowSurface(window);  // a new one after every change of size
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  const int bytes_per_pixel = surface->format->BytesPerPixel;
  if (bytes_per_pixel < 2 || bytes_per_pixel > 4) return;
  if (surface->w != surface_width || surface->h != surface_height) redraw = true;

  // The cells to draw again, as a span of columns a text row: those whose bytes changed, those
  // that blink when the text phase turned, the cursor's cells old and new. A row with none is
  // clean (first > last).
  int first_column[pc::kRows + 1];
  int last_column[pc::kRows + 1];
  const bool all = redraw || !shown_once;
  const bool text_turned = phase.text_shown != shown_phase.text_shown;
  for (int row = 1; row <= pc::kRows; ++row) {
    first_column[row] = all ? 1 : pc::kColumns + 1;
    last_column[row] = all ? pc::kColumns : 0;
    if (all) continue;
    const std::size_t at = pc::CellOffset(row, 1);
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::size_t i = at + 2 * static_cast<std::size_t>(column - 1);
      const bool changed =
          video.page0[i] != shown_page[i] || video.page0[i + 1] != shown_page[i + 1];
      if (changed || (text_turned && (video.page0[i + 1] & 0x80) != 0)) {
        first_column[row] = std::min(first_column[row], column);
        last_column[row] = column;
      }
    }
  }
  if (cursor_moved) {
    const pc::Cursor* cursors[] = {&shown_cursor, &video.cursor};
    for (const pc::Cursor* c : cursors) {
      if (c->row < 1 || c->row > pc::kRows || c->column < 1 || c->column > pc::kColumns) continue;
      first_column[c->row] = std::min(first_column[c->row], c->column);
      last_column[c->row] = std::max(last_column[c->row], c->column);
    }
  }
  const auto dirty = [&](int row) { return first_column[row] <= last_column[row]; };

  const PictureRect rect = FitPicture(surface->w, surface->h);
  if (all) {
    for (int c = 0; c < 16; ++c) {
      const vga::Rgb rgb = vga::kPalette[static_cast<std::size_t>(c)];
      mapped[c] = sdl->MapRGB(surface->format, rgb.r, rgb.g, rgb.b);
    }
    sdl->FillRect(surface, nullptr, mapped[0]);  // the black around the picture
  }
  if (source_x.size() != static_cast<std::size_t>(rect.width)) {
    source_x.resize(static_cast<std::size_t>(rect.width));
    for (int x = 0; x < rect.width; ++x) {
      source_x[static_cast<std::size_t>(x)] = x * vga::kWidth / rect.width;
    }
  }
  updates.clear();
  const bool locked = SDL_MUSTLOCK(surface);
  if (locked && sdl->LockSurface(surface) != 0) return;
  for (int row = 1; row <= pc::kRows;) {
    if (!dirty(row)) {
      ++row;
      continue;
    }
    int last = row;
    int from_column = first_column[row];
    int to_column = last_column[row];
    while (last < pc::kRows && dirty(last + 1)) {
      ++last;
      from_column = std::min(from_column, first_column[last]);
      to_column = std::max(to_column, last_column[last]);
    }
    // The window's columns whose picture column (x * 720 / width) falls in those cells.
    const auto first_x = [&](int column) {
      return ((column - 1) * vga::kCellWidth * rect.width + vga::kWidth - 1) / vga::kWidth;
    };
    const int x0 = first_x(from_column);
    const int x1 = first_x(to_column + 1);
    vga::RenderIndices(video.page0, video.cursor, phase, font, picture, row, last);
    // The window's lines whose picture line (y * 400 / height) falls in these text rows.
    const auto first_line = [&](int text_row) {
      return ((text_row - 1) * vga::kCellHeight * rect.height + vga::kHeight - 1) / vga::kHeight;
    };
    const int y0 = first_line(row);
    const int y1 = first_line(last + 1);
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* source =
          picture.data() + static_cast<std::size_t>(y * vga::kHeight / rect.height) * vga::kWidth;
      auto* line = static_cast<std::uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(rect.y + y) * surface->pitch +
                   static_cast<std::ptrdiff_t>(rect.x) * bytes_per_pixel;
      if (bytes_per_pixel == 4) {
        auto* out = reinterpret_cast<Uint32*>(line);
        for (int x = x0; x < x1; ++x) out[x] = mapped[source[source_x[x]]];
      } else {
        for (int x = x0; x < x1; ++x) {
          const Uint32 p = mapped[source[source_x[x]]];
          std::memcpy(line + x * bytes_per_pixel, &p, static_cast<std::size_t>(bytes_per_pixel));
        }
      }
    }
    if (!all && y1 > y0 && x1 > x0) {
      updates.push_back({rect.x + x0, rect.y + y0, x1 - x0, y1 - y0});
    }
    row = last + 1;
  }
  if (locked) sdl->UnlockSurface(surface);
  if (all) updates.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
  if (!updates.empty()) {
    sdl->UpdateWindowSurfaceRects(window, updates.data(), static_cast<int>(updates.size()));
  }
  surface_width = surface->w;
  surface_height = surface->h;
  ++presents;
  last_present = now;
  shown_once = true;
  shown_page = video.page0;
  shown_cursor = video.cursor;
  shown_phase = phase;
  redraw = false;
  pending = false;
  if (observer != nullptr) observer->Presented(machine, phase, presents);
}

}  // namespace hosts
