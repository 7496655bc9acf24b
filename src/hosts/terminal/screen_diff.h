// Video memory as the terminal should show it, cell by cell, and the difference between two such
// frames. The host keeps the frame it last drew; a present draws only the runs that changed.
#pragma once

#include <array>
#include <vector>

#include "hosts/terminal/colours.h"
#include "hosts/terminal/glyphs.h"
#include "pc/video.h"

namespace hosts {

struct Cell {
  Glyph glyph;
  CellStyle style;
  bool operator==(const Cell&) const = default;
};

using Frame = std::array<Cell, pc::kCells>;

// Renders page 0. Returns true when some cell would look different in the other blink phase, so
// that the host knows whether it must wake up to animate.
bool RenderFrame(const pc::ScreenImage& page, const GlyphTable& glyphs, const ColourScheme& colours,
                 bool blink_shown, Frame& out);

// A frame that differs from every rendered one in every cell: what the host assumes the terminal
// shows after it was cleared or handed to another program.
Frame UnknownFrame();

struct CellRun {
  int row;     // 0-based
  int column;  // 0-based
  int length;  // cells along the row
  bool operator==(const CellRun&) const = default;
};

// The runs of consecutive cells of a row in which `next` differs from `shown`, top to bottom.
std::vector<CellRun> ChangedRuns(const Frame& shown, const Frame& next);

// RenderFrame and ChangedRuns at once for a page that was rendered into `shown` as `was`, in the
// same blink phase: only the cells whose bytes changed are rendered again. `shown` becomes the
// new frame, `runs` the cells that look different; `blinking` (the count of cells whose look
// depends on the blink phase, from BlinkingCells) is kept up to date.
void RenderChanges(const pc::ScreenImage& was, const pc::ScreenImage& page,
                   const GlyphTable& glyphs, const ColourScheme& colours, bool blink_shown,
                   Frame& shown, std::vector<CellRun>& runs, int& blinking);

// The cells of a page that look different in the two blink phases.
int BlinkingCells(const pc::ScreenImage& page);

}  // namespace hosts
