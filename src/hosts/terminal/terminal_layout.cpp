// Where the PC's screen stands in the terminal's window, what the window is told when it is too
// small, and where the cursor goes.
#include <curses.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstddef>

#include "hosts/terminal/size_message.h"
#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"

namespace hosts {
namespace {

// Greedy lines of at most `width`.
std::vector<std::string> Greedy(const std::vector<std::string_view>& words, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::string_view word : words) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> BreakEvenly(std::string_view paragraph, int width) {
  const std::size_t most = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::string_view> words;
  std::size_t longest = 1;
  for (std::size_t start = 0; start < paragraph.size();) {
    std::size_t end = paragraph.find(' ', start);
    if (end == std::string_view::npos) end = paragraph.size();
    if (end > start) {
      words.push_back(paragraph.substr(start, std::min(end - start, most)));
      longest = std::max(longest, words.back().size());
    }
    start = end + 1;
  }
  // The narrowest width that still needs no more lines than the full width: greedy lines at that
  // width are as even as the line count allows.
  const std::size_t count = Greedy(words, most).size();
  std::size_t low = longest;
  std::size_t high = most;
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (Greedy(words, mid).size() <= count) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return Greedy(words, low);
}

std::vector<std::string> SizeMessageLines(int rows, int columns) {
  const int need_rows = std::max(0, pc::kRows - rows);
  const int need_columns = std::max(0, pc::kColumns - columns);
  std::string hint = "Please make it";
  if (need_rows > 0) {
    hint += " " + std::to_string(need_rows) + (need_rows == 1 ? " line" : " lines") + " taller";
  }
  if (need_rows > 0 && need_columns > 0) hint += " and";
  if (need_columns > 0) {
    hint += " " + std::to_string(need_columns) + (need_columns == 1 ? " column" : " columns") +
            " wider";
  }
  hint += rows == 24 && columns >= pc::kColumns
              ? " (many terminals open at 80 x 24), or choose a smaller font."
              : ", or choose a smaller font.";
  const std::string paragraphs[] = {
      "The game needs a window of at least 80 x 25 characters.",
      "This one has " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
      hint,
      "The game goes on as soon as the window is large enough.",
  };
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    for (std::string& line : BreakEvenly(paragraph, columns)) lines.push_back(std::move(line));
  }
  return lines;
}

void TerminalHost::Impl::Invalidate() {
  *front = UnknownFrame();
  writer.Forget();
  pacing.Forget();
  message_shown = false;
}

void TerminalHost::Impl::UpdateSize() {
  winsize size{};
  if (ioctl(options.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resize_term(size.ws_row, size.ws_col);
  }
  rows = LINES;
  columns = COLS;
  too_small = rows < pc::kRows || columns < pc::kColumns;
  top = too_small ? 0 : (rows - pc::kRows) / 2;
  left = too_small ? 0 : (columns - pc::kColumns) / 2;
  // The margins around a centred screen are the PC's black.
  const CellStyle plain = colours.PlainStyle();
  cchar_t blank;
  const wchar_t space[2] = {L' ', 0};
  attr_t attributes = A_NORMAL;
  setcchar(&blank, space, attributes, static_cast<short>(plain.pair), nullptr);
  wbkgrndset(stdscr, &blank);
  werase(stdscr);
  clearok(curscr, TRUE);
  // ncurses clears the terminal now, margins included, so that it never redraws its own idea of
  // the screen over the frames the writer draws.
  if (!suspended) {
    wnoutrefresh(stdscr);
    doupdate();
  }
  writer.SetSize(rows, columns);
  Invalidate();
  FollowVisibility();
}

CursorState TerminalHost::Impl::CursorOf(const pc::VideoMemory& video) const {
  const pc::Cursor& cursor = video.cursor;
  const bool on_screen = cursor.row >= 1 && cursor.row <= pc::kRows && cursor.column >= 1 &&
                         cursor.column <= pc::kColumns;
  // Bit 5 of the start line switches the PC's cursor off, as the visibility flag does. The VGA
  // draws the cursor in its cell's foreground colour, so on a cell whose foreground is its
  // background (black on black at the title and the sound question) nothing of it is seen.
  bool seen = false;
  if (on_screen) {
    const std::uint8_t attribute =
        video.page0[((cursor.row - 1) * pc::kColumns + cursor.column - 1) * 2 + 1];
    seen = (attribute & 0x0F) != ((attribute >> 4) & 0x07);
  }
  const bool visible = cursor.visible && seen && !(cursor.start_line & 0x20);
  const bool block = cursor.start_line == 0 && cursor.end_line >= 7;
  CursorState state;
  state.mode = !visible ? 0 : block ? 2 : 1;
  state.row = top + cursor.row - 1;
  state.column = left + cursor.column - 1;
  return state;
}

void TerminalHost::Impl::ShowSizeMessage() {
  // ncurses draws the message over a terminal in its normal colours.
  WriteAll(options.output_fd, writer.Reset());
  werase(stdscr);
  const std::vector<std::string> lines = SizeMessageLines(rows, columns);
  const int first = std::max(0, (rows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && first + static_cast<int>(i) < rows; ++i) {
    const int x = std::max(0, (columns - static_cast<int>(lines[i].size())) / 2);
    mvwaddnstr(stdscr, first + static_cast<int>(i), x, lines[i].c_str(), columns - x);
  }
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
  writer.Forget();
  message_shown = true;
}

}  // namespace hosts
