// Presenting: the renderer's picture of video memory, scaled to the window as picture_fit says,
// uploaded and shown only when the screen, the cursor or a blink phase that matters changed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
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
  const bool changed = redraw || !shown_once || machine.video.page0 != shown_page ||
                       !SameCursor(machine.video.cursor, shown_cursor) || phase != shown_phase;
  if (!changed) {
    pending = false;
    return;
  }
  if (brief && now - last_present < kRefreshPeriod) {
    pending = true;
    return;
  }
  int width = 0, height = 0;
  if (sdl->GetRendererOutputSize(renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
    return;
  }
  const PictureRect rect = FitPicture(width, height);
  if (texture == nullptr || texture_width != rect.width || texture_height != rect.height) {
    if (texture != nullptr) sdl->DestroyTexture(texture);
    texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 rect.width, rect.height);
    if (texture == nullptr) return;
    texture_width = rect.width;
    texture_height = rect.height;
  }
  vga::Render(machine.video.page0, machine.video.cursor, phase, font, image);
  ScalePicture(image, rect.width, rect.height, scaled);
  sdl->UpdateTexture(texture, nullptr, scaled.data(), rect.width * 3);
  sdl->SetRenderDrawColor(renderer, 0, 0, 0, 255);
  sdl->RenderClear(renderer);
  const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
  sdl->RenderCopy(renderer, texture, nullptr, &target);
  sdl->RenderPresent(renderer);
  ++presents;
  last_present = now;
  shown_once = true;
  shown_page = machine.video.page0;
  shown_cursor = machine.video.cursor;
  shown_phase = phase;
  redraw = false;
  pending = false;
  if (!trace_folder.empty()) Trace(trace_folder, machine, phase, presents, MonotonicClock());
}

}  // namespace hosts
