// Presenting: the renderer's picture of video memory, scaled into the window's pixels as
// picture_fit says, and sent to the display only when the screen, the cursor or a blink phase that
// shows changed, and then only the text rows that changed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/vga/text_renderer.h"
#include "hosts/window/window_impl.h"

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

// The screen just presented, for tests that compare the window with the renderer: video memory,
// then the cursor (row, column, start line, end line, visible), the blink phase (text, cursor) and
// the number of the present (32 bits, little-endian), written whole under a temporary name and
// renamed, and a line in presents.log: the number, the CLOCK_MONOTONIC time and the phase.
void Trace(const std::string& folder, const pc::Machine& machine, BlinkPhase phase,
           std::size_t number, pc::Nanos monotonic) {
  std::string bytes(machine.video.page0.begin(), machine.video.page0.end());
  const pc::Cursor& c = machine.video.cursor;
  for (int v : {c.row, c.column, int{c.start_line}, int{c.end_line}, int{c.visible},
                int{phase.text_shown}, int{phase.cursor_shown}}) {
    bytes.push_back(static_cast<char>(v));
  }
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>((number >> shift) & 0xFF));
  }
  const std::string temporary = folder + "/screen.tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (close(fd) == 0 && whole) std::rename(temporary.c_str(), (folder + "/screen").c_str());
  if (FILE* log = std::fopen((folder + "/presents.log").c_str(), "a")) {
    std::fprintf(log, "present %zu %lld %d %d\n", number, static_cast<long long>(monotonic),
                 int{phase.text_shown}, int{phase.cursor_shown});
    std::fclose(log);
  }
}

}  // namespace

pc::Nanos WindowHost::Impl::NextBlink(const pc::Machine& machine, pc::Nanos now) const {
  const bool cursor = vga::CursorLinesOf(machine.video.cursor).has_value();
  const bool text = vga::HasBlinkingText(machine.video.page0);
  return NextBlinkChange(now, cursor, text);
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
  if (brief && now - last_present < kRefreshPeriod) {
    pending = true;
    return;
  }
  surface = sdl->GetWindowSurface(window);  // a new one after every change of size
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return;
  const int bytes_per_pixel = surface->format->BytesPerPixel;
  if (bytes_per_pixel < 2 || bytes_per_pixel > 4) return;
  if (surface->w != surface_width || surface->h != surface_height) redraw = true;

  // The text rows to draw again: those whose cells changed, those with blinking cells when the
  // text phase turned, the cursor's rows old and new.
  bool dirty[pc::kRows + 1] = {};
  const bool all = redraw || !shown_once;
  for (int row = 1; row <= pc::kRows; ++row) {
    const auto first = video.page0.begin() + static_cast<std::ptrdiff_t>(pc::CellOffset(row, 1));
    const auto shown = shown_page.begin() + static_cast<std::ptrdiff_t>(pc::CellOffset(row, 1));
    const bool cells = !std::equal(first, first + 2 * pc::kColumns, shown);
    bool blinking = false;
    if (phase.text_shown != shown_phase.text_shown) {
      for (int i = 1; i < 2 * pc::kColumns && !blinking; i += 2) blinking = first[i] & 0x80;
    }
    dirty[row] = all || cells || blinking;
  }
  if (cursor_moved) {
    for (int row : {shown_cursor.row, video.cursor.row}) {
      if (row >= 1 && row <= pc::kRows) dirty[row] = true;
    }
  }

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
    if (!dirty[row]) {
      ++row;
      continue;
    }
    int last = row;
    while (last < pc::kRows && dirty[last + 1]) ++last;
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
        for (int x = 0; x < rect.width; ++x) out[x] = mapped[source[source_x[x]]];
      } else {
        for (int x = 0; x < rect.width; ++x) {
          const Uint32 p = mapped[source[source_x[x]]];
          std::memcpy(line + x * bytes_per_pixel, &p, static_cast<std::size_t>(bytes_per_pixel));
        }
      }
    }
    if (!all && y1 > y0) updates.push_back({rect.x, rect.y + y0, rect.width, y1 - y0});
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
  if (!trace_folder.empty()) Trace(trace_folder, machine, phase, presents, MonotonicClock());
}

}  // namespace hosts
