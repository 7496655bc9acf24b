// A frame of video memory to the terminal: nothing at all when nothing that can be seen has changed
// since the last one; otherwise the cells rendered, compared with what the terminal shows, and
// the changed runs written in one write().
#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"

namespace hosts {

bool TerminalHost::Impl::PictureChanged(const pc::Machine& machine) const {
  return !suspended && !too_small && pacing.Changed(machine.video, BlinkPhaseAt(Now()));
}

void TerminalHost::Impl::Present(pc::Machine& machine) {
  if (suspended) return;
  if (too_small) {
    if (!message_shown) ShowSizeMessage();
    return;
  }
  const pc::Nanos now = Now();
  const bool blink_shown = BlinkAt(now).text_shown;
  const int phase = BlinkPhaseAt(now);
  if (!pacing.Changed(machine.video, phase)) return;
  std::vector<CellRun> runs;
  if (pacing.known() && pacing.blink_phase() == phase) {
    // Only the cells whose bytes changed since the last frame can look different.
    RenderChanges(pacing.page(), machine.video.page0, glyphs, colours, blink_shown, *front, runs,
                  blinking_cells);
  } else {
    RenderFrame(machine.video.page0, glyphs, colours, blink_shown, *next);
    blinking_cells = BlinkingCells(machine.video.page0);
    runs = ChangedRuns(*front, *next);
    std::swap(front, next);
  }
  blink_matters = blinking_cells > 0;
  const std::string bytes = writer.Frame(*front, runs, top, left, CursorOf(machine.video));
  pacing.Shown(machine.video, BlinkPhaseAt(now));  // blink_matters may have changed
  if (!bytes.empty()) {
    WriteAll(options.output_fd, bytes);
    pacing.Sent(now);
  }
}

}  // namespace hosts
