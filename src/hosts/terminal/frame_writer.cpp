#include "hosts/terminal/frame_writer.h"

#include <algorithm>

#include "pc/cp437.h"

namespace hosts {
namespace {

// Cells between two changed runs of a row are written again instead of jumping over them when
// that is shorter; beyond this many it never is.
constexpr int kLongestRewrite = 8;

// The parameters of a select-graphic-rendition sequence ("\033[1;31m" gives "1;31"), or nothing
// when the sequence has another form and cannot be merged with its neighbours.
bool SgrParameters(const std::string& sequence, std::string& parameters) {
  if (sequence.size() < 4 || sequence.compare(0, 2, "\033[") != 0 || sequence.back() != 'm') {
    return false;
  }
  parameters = sequence.substr(2, sequence.size() - 3);
  return !parameters.empty() && parameters.find_first_not_of("0123456789;") == std::string::npos;
}

// Sequences of one colour or attribute change, merged into a single one where they allow it.
class SgrBuilder {
 public:
  void Add(const std::string& sequence) {
    std::string parameters;
    if (SgrParameters(sequence, parameters)) {
      merged_ += (merged_.empty() ? "" : ";") + parameters;
    } else {
      other_ += sequence;
    }
  }
  void AppendTo(std::string& out) const {
    out += other_;
    if (!merged_.empty()) out += "\033[" + merged_ + "m";
  }

 private:
  std::string other_;
  std::string merged_;
};

}  // namespace

FrameWriter::FrameWriter(TerminalCodes codes, const std::vector<ColourPair>& pairs)
    : codes_(std::move(codes)) {
  std::size_t size = 1;
  for (const ColourPair& p : pairs) size = std::max<std::size_t>(size, p.number + 1u);
  pair_foreground_.assign(size, -1);
  pair_background_.assign(size, -1);
  for (const ColourPair& p : pairs) {
    pair_foreground_[p.number] = p.foreground;
    pair_background_[p.number] = p.background;
  }
  const std::string& map = codes_.line_drawing_map;
  for (std::size_t i = 0; i + 1 < map.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(map[i]);
    if (letter < 128) line_drawing_[letter] = std::string(1, map[i + 1]);
  }
}

void FrameWriter::SetSize(int rows, int columns) {
  codes_.rows = rows;
  codes_.columns = columns;
  Forget();
}

void FrameWriter::Forget() {
  style_known_ = false;
  line_drawing_on_ = true;  // perhaps: the first plain character switches it off to be sure
  y_ = x_ = -1;
  cursor_mode_ = -1;
}

std::string FrameWriter::Reset() {
  std::string out;
  if (line_drawing_on_) out += codes_.leave_line_drawing;
  out += codes_.reset;
  style_known_ = true;
  style_ = CellStyle{};
  line_drawing_on_ = false;
  return out;
}

bool FrameWriter::NeedsLineDrawing(const Glyph& glyph) const {
  const auto letter = static_cast<unsigned char>(glyph.line_drawing);
  return letter != 0 && letter < 128 && !codes_.utf8 && !line_drawing_[letter].empty() &&
         !codes_.enter_line_drawing.empty();
}

std::string FrameWriter::GlyphBytes(const Glyph& glyph) const {
  if (NeedsLineDrawing(glyph)) return line_drawing_[static_cast<unsigned char>(glyph.line_drawing)];
  std::string out;
  if (codes_.utf8) {
    pc::AppendUtf8(out, glyph.code_point);
  } else {
    out += glyph.code_point < 0x7F && glyph.code_point >= 0x20 ? static_cast<char>(glyph.code_point)
                                                               : '?';
  }
  return out;
}

void FrameWriter::SetLineDrawing(std::string& out, bool on) {
  if (on == line_drawing_on_) return;
  out += on ? codes_.enter_line_drawing : codes_.leave_line_drawing;
  line_drawing_on_ = on;
}

void FrameWriter::PutGlyph(std::string& out, const Glyph& glyph) {
  SetLineDrawing(out, NeedsLineDrawing(glyph));
  out += GlyphBytes(glyph);
  if (x_ >= 0 && x_ < codes_.columns - 1) {
    ++x_;
  } else {
    y_ = x_ = -1;  // at the right margin the next character may wrap: place the cursor afresh
  }
}

void FrameWriter::SetStyle(std::string& out, const CellStyle& style) {
  if (style_known_ && style == style_) return;
  const bool reset = !style_known_ || (style_.bold && !style.bold) ||
                     (style_.reverse && !style.reverse) || (style_.underline && !style.underline);
  CellStyle was = style_;
  if (reset) {
    if (line_drawing_on_ && codes_.reset.find(codes_.leave_line_drawing) != std::string::npos &&
        !codes_.leave_line_drawing.empty()) {
      line_drawing_on_ = false;  // the reset takes the line-drawing set away too
    }
    out += codes_.reset;
    was = CellStyle{};
  }
  SgrBuilder sgr;
  if (style.bold && !was.bold) sgr.Add(codes_.bold);
  if (style.reverse && !was.reverse) sgr.Add(codes_.reverse);
  if (style.underline && !was.underline) sgr.Add(codes_.underline);
  auto colour = [](const std::vector<int>& table, std::uint16_t pair) {
    return pair < table.size() ? table[pair] : -1;
  };
  int was_fg = colour(pair_foreground_, was.pair);
  int was_bg = colour(pair_background_, was.pair);
  const int fg = colour(pair_foreground_, style.pair);
  const int bg = colour(pair_background_, style.pair);
  if ((fg < 0 && was_fg >= 0) || (bg < 0 && was_bg >= 0)) {
    sgr.Add(codes_.default_colours);
    was_fg = was_bg = -1;
  }
  auto code = [](const std::vector<std::string>& table, int n) {
    return n >= 0 && static_cast<std::size_t>(n) < table.size() ? table[static_cast<std::size_t>(n)]
                                                                : std::string();
  };
  if (fg >= 0 && fg != was_fg) sgr.Add(code(codes_.foreground, fg));
  if (bg >= 0 && bg != was_bg) sgr.Add(code(codes_.background, bg));
  sgr.AppendTo(out);
  style_ = style;
  style_known_ = true;
}

void FrameWriter::MoveTo(std::string& out, const hosts::Frame& next, int top, int left, int y,
                         int x) {
  if (y == y_ && x == x_) return;
  std::string best = codes_.move ? codes_.move(y, x) : std::string();
  auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) {
      best = std::move(candidate);
    }
  };
  if (y == y_ && x_ >= 0) {
    if (codes_.column) consider(codes_.column(x));
    if (x > x_ && codes_.right) consider(codes_.right(x - x_));
    // The cells in between show what they should already: writing them again moves the cursor
    // too, when they are few and in the colours of the moment.
    const int row = y - top;
    if (x > x_ && x - x_ <= kLongestRewrite && style_known_ && row >= 0 && row < pc::kRows &&
        x_ - left >= 0 && x - left <= pc::kColumns) {
      std::string cells;
      bool usable = true;
      for (int c = x_; c < x && usable; ++c) {
        const Cell& cell = next[static_cast<std::size_t>(row) * pc::kColumns + (c - left)];
        usable = cell.style == style_ && NeedsLineDrawing(cell.glyph) == line_drawing_on_;
        cells += GlyphBytes(cell.glyph);
      }
      if (usable) consider(cells);
    }
  }
  out += best;
  y_ = y;
  x_ = x;
}

std::string FrameWriter::Frame(const hosts::Frame& next, const std::vector<CellRun>& runs, int top,
                               int left, const CursorState& cursor) {
  std::string out;
  for (const CellRun& run : runs) {
    for (int k = 0; k < run.length; ++k) {
      const int column = run.column + k;
      const int y = top + run.row;
      const int x = left + column;
      if (!codes_.last_cell_safe && y == codes_.rows - 1 && x == codes_.columns - 1) continue;
      const Cell& cell = next[static_cast<std::size_t>(run.row) * pc::kColumns + column];
      MoveTo(out, next, top, left, y, x);
      SetStyle(out, cell.style);
      PutGlyph(out, cell.glyph);
    }
  }
  if (cursor.mode != 0) MoveTo(out, next, top, left, cursor.row, cursor.column);
  if (cursor.mode != cursor_mode_) {
    switch (cursor.mode) {
      case 0:
        out += codes_.hide_cursor;
        break;
      case 1:
        out += codes_.underline_cursor;
        break;
      default:
        out += codes_.block_cursor;
        break;
    }
    cursor_mode_ = cursor.mode;
  }
  return out;
}

}  // namespace hosts
