// The bytes that take the terminal from the frame it shows to the next one, gathered into one
// buffer so that a frame goes out in a single write(). Only the changed runs are written; the
// cursor moves the shortest way the terminal offers (or over unchanged cells by writing them
// again), and a colour change sends only what changed, foreground and background in one sequence.
// The writer remembers the terminal's colours and cursor between frames; Forget() says that
// something else has written to the terminal meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hosts/terminal/colours.h"
#include "hosts/terminal/screen_diff.h"
#include "pc/video.h"

namespace hosts {

// What the terminal's description says, turned into strings (no padding) and functions. Empty
// strings and functions are capabilities the terminal lacks.
struct TerminalCodes {
  std::function<std::string(int row, int column)> move;  // 0-based, absolute (cup)
  std::function<std::string(int column)> column;         // 0-based, same row (hpa)
  std::function<std::string(int cells)> right;           // parm_right_cursor (cuf)
  std::vector<std::string> foreground;                   // setaf by terminal colour number
  std::vector<std::string> background;                   // setab
  std::string default_colours;                           // op
  std::string reset;                                     // sgr0
  std::string bold;
  std::string reverse;
  std::string underline;
  std::string enter_line_drawing;  // smacs
  std::string leave_line_drawing;  // rmacs
  std::string line_drawing_map;    // acsc: pairs of a VT100 letter and the terminal's own
  std::string hide_cursor;         // civis
  // What shows the cursor as an underline or a block (or as visible as the terminal makes it).
  std::string underline_cursor;
  std::string block_cursor;
  bool utf8 = false;
  // Writing the bottom-right cell leaves the cursor there instead of scrolling the screen (the
  // terminal has no automatic margins, or it waits at the margin as xterm does).
  bool last_cell_safe = true;
  int rows = 25;  // the terminal's size
  int columns = 80;
};

// The cursor as a frame leaves it: where, and how it shows.
struct CursorState {
  int mode = 0;  // 0 hidden, 1 underline, 2 block
  int row = 0;   // terminal position, 0-based
  int column = 0;
};

class FrameWriter {
 public:
  FrameWriter() = default;
  FrameWriter(TerminalCodes codes, const std::vector<ColourPair>& pairs);

  // The bytes for `runs` of `next` (the screen's cells, placed at `top`, `left` on the terminal),
  // followed by the cursor. Empty when nothing needs to change.
  std::string Frame(const hosts::Frame& next, const std::vector<CellRun>& runs, int top, int left,
                    const CursorState& cursor);
  // The terminal's colours, attributes and cursor are no longer known.
  void Forget();
  // The terminal's size changed (which also forgets).
  void SetSize(int rows, int columns);
  // What puts the terminal's colours and attributes back to normal, and marks them so.
  std::string Reset();

 private:
  void MoveTo(std::string& out, const hosts::Frame& next, int top, int left, int y, int x);
  void SetStyle(std::string& out, const CellStyle& style);
  void SetLineDrawing(std::string& out, bool on);
  void PutGlyph(std::string& out, const Glyph& glyph);
  std::string GlyphBytes(const Glyph& glyph) const;
  bool NeedsLineDrawing(const Glyph& glyph) const;

  TerminalCodes codes_;
  std::vector<int> pair_foreground_;  // terminal colour numbers by pair, -1 for the default
  std::vector<int> pair_background_;
  std::string line_drawing_[128];  // the terminal's character for each VT100 letter, if any

  bool style_known_ = false;
  CellStyle style_;
  bool line_drawing_on_ = false;
  int y_ = -1;  // -1: unknown (or waiting at the right margin)
  int x_ = -1;
  int cursor_mode_ = -1;  // -1 unknown
};

}  // namespace hosts
