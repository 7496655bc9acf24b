#include "vt_screen.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace vt {
namespace {

// What the DEC special graphics set draws for 0x60-0x7E (the terminal's line-drawing set).
constexpr char32_t kLineDrawing[31] = {
    U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};

// The private modes the host (through ncurses and its own sequences) sets and resets: cursor keys,
// wrap, cursor blink, cursor shown, meta key, Alt sends Esc, the alternate screen.
constexpr int kPrivateModes[] = {1, 7, 12, 25, 1034, 1036, 1049};

bool SgrParametersAllowed(const std::vector<int>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 38 || v == 48) {
      if (i + 2 >= p.size() || p[i + 1] != 5 || p[i + 2] < 0 || p[i + 2] > 255) return false;
      i += 2;
      continue;
    }
    const bool known = (v >= 0 && v <= 8) || (v >= 22 && v <= 28) || (v >= 30 && v <= 37) ||
                       v == 39 || (v >= 40 && v <= 47) || v == 49 || (v >= 90 && v <= 97) ||
                       (v >= 100 && v <= 107);
    if (!known) return false;
  }
  return true;
}

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

Screen::Screen(bool utf8, int rows, int columns)
    : utf8_(utf8),
      rows_(rows),
      columns_(columns),
      main_(static_cast<std::size_t>(rows),
            std::u32string(static_cast<std::size_t>(columns), U' ')),
      alternate_grid_(main_),
      bottom_(rows - 1) {}

void Screen::Feed(std::string_view bytes) {
  for (char c : bytes) {
    Byte(static_cast<unsigned char>(c));
    ++offset_;
  }
}

void Screen::End() {
  if (state_ != State::kGround) {
    problems_.push_back({sequence_start_, "the output ends inside a sequence"});
    state_ = State::kGround;
  }
}

void Screen::Flag(std::string what) {
  problems_.push_back({sequence_start_, std::move(what)});
}

void Screen::Byte(unsigned char b) {
  switch (state_) {
    case State::kGround:
      sequence_start_ = offset_;
      if (b == 0x1B) {
        state_ = State::kEscape;
      } else if (b < 0x20) {
        Control(b);
      } else if (b == 0x7F) {
        Flag("DEL");
      } else if (b < 0x80) {
        Print(b);
      } else if (!utf8_) {
        Flag("byte " + Hex(b) + " above ASCII in an ASCII locale");
      } else if (b >= 0xC2 && b <= 0xF4) {
        utf8_length_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        utf8_left_ = utf8_length_ - 1;
        code_point_ = b & (0x7F >> utf8_length_);
        state_ = State::kUtf8;
      } else {
        Flag(b >= 0x80 && b <= 0x9F ? "raw C1 control " + Hex(b)
                                    : "byte " + Hex(b) + " is no UTF-8");
      }
      return;

    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {
        Flag("UTF-8 character cut short");
        state_ = State::kGround;
        Byte(b);
        return;
      }
      code_point_ = (code_point_ << 6) | (b & 0x3F);
      if (--utf8_left_ > 0) return;
      state_ = State::kGround;
      {
        const char32_t c = code_point_;
        const char32_t smallest = utf8_length_ == 2 ? 0x80 : utf8_length_ == 3 ? 0x800 : 0x10000;
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
          Flag("malformed UTF-8");
        } else if (c <= 0x9F) {
          Flag("C1 control U+00" + Hex(static_cast<unsigned>(c)).substr(2) + " in UTF-8");
        } else {
          Print(c);
        }
      }
      return;

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
        parameters_.clear();
        intermediates_.clear();
        private_marker_ = 0;
      } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
        Flag(std::string("string sequence Esc ") + static_cast<char>(b));
        state_ = State::kString;
      } else if (b == '(' || b == ')' || b == '*' || b == '+') {
        intermediates_ = std::string(1, static_cast<char>(b));
        state_ = State::kCharset;
      } else if (b < 0x20 || b >= 0x7F) {
        Flag("Esc followed by " + Hex(b));
        state_ = State::kGround;
        Byte(b);
      } else {
        state_ = State::kGround;
        EscapeFinal(b);
      }
      return;

    case State::kCharset:
      state_ = State::kGround;
      if (intermediates_ == "(" && (b == 'B' || b == '0')) {
        line_drawing_ = b == '0';
      } else {
        Flag("character set Esc " + intermediates_ + static_cast<char>(b));
      }
      return;

    case State::kCsi:
      if (b >= 0x3C && b <= 0x3F && parameters_.empty() && intermediates_.empty() &&
          private_marker_ == 0) {
        private_marker_ = static_cast<char>(b);
      } else if (b >= 0x30 && b <= 0x3F && intermediates_.empty()) {
        parameters_ += static_cast<char>(b);
      } else if (b >= 0x20 && b <= 0x2F) {
        intermediates_ += static_cast<char>(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kGround;
        CsiFinal(b);
      } else {
        Flag("control sequence broken off by " + Hex(b));
        state_ = State::kGround;
        Byte(b);
      }
      return;

    case State::kString:
      if (b == 0x07) state_ = State::kGround;
      if (b == 0x1B) state_ = State::kStringEscape;
      return;

    case State::kStringEscape:
      state_ = b == '\\' ? State::kGround : State::kString;
      return;
  }
}

void Screen::Control(unsigned char b) {
  switch (b) {
    case '\r':
      column_ = 0;
      wrap_pending_ = false;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (column_ > 0) --column_;
      wrap_pending_ = false;
      return;
    case '\t':
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
      wrap_pending_ = false;
      return;
    default:
      Flag("C0 control " + Hex(b));
  }
}

void Screen::EscapeFinal(unsigned char b) {
  switch (b) {
    case '=':
      keypad_ = true;
      return;
    case '>':
      keypad_ = false;
      return;
    case '7':
      saved_row_ = row_;
      saved_column_ = column_;
      return;
    case '8':
      row_ = saved_row_;
      column_ = saved_column_;
      wrap_pending_ = false;
      return;
    case 'M':
      if (row_ == top_) {
        ScrollDown(top_, bottom_, 1);
      } else if (row_ > 0) {
        --row_;
      }
      return;
    case 'E':
      column_ = 0;
      LineFeed();
      return;
    default:
      Flag(std::string("escape sequence Esc ") + static_cast<char>(b));
  }
}

int Screen::Param(std::size_t i, int fallback) const {
  return i < numbers_.size() && numbers_[i] > 0 ? numbers_[i] : fallback;
}

void Screen::CsiFinal(unsigned char b) {
  const std::string sequence = std::string("CSI ") +
                               (private_marker_ ? std::string(1, private_marker_) : "") +
                               parameters_ + intermediates_ + static_cast<char>(b);
  numbers_.clear();
  bool numeric = true;
  {
    std::string item;
    for (std::size_t i = 0; i <= parameters_.size(); ++i) {
      if (i == parameters_.size() || parameters_[i] == ';') {
        numbers_.push_back(item.empty() ? 0 : std::min(std::stoi(item.substr(0, 6)), 99999));
        item.clear();
      } else if (parameters_[i] >= '0' && parameters_[i] <= '9') {
        item += parameters_[i];
      } else {
        numeric = false;  // a colon or another parameter byte
      }
    }
  }
  if (!numeric) {
    Flag("unexpected " + sequence);
    return;
  }
  // The kitty keyboard protocol: the question whether it is spoken, and pushing and popping modes.
  if (b == 'u' && intermediates_.empty() &&
      (private_marker_ == '?' || private_marker_ == '>' || private_marker_ == '<')) {
    if (private_marker_ == '>') ++keyboard_modes_;
    if (private_marker_ == '<') keyboard_modes_ = std::max(0, keyboard_modes_ - Param(0, 1));
    keyboard_asked_ = private_marker_ == '?';
    return;
  }
  // What the terminal is, asked right after that question to learn that it has been answered.
  if (b == 'c' && private_marker_ == 0 && intermediates_.empty() && Param(0, 0) == 0 &&
      keyboard_asked_) {
    keyboard_asked_ = false;
    return;
  }
  keyboard_asked_ = false;
  if (private_marker_ == '?' && intermediates_.empty()) {
    if (b == 'h' || b == 'l') {
      Mode(b == 'h');
    } else if (b == 's' || b == 'r') {
      for (int n : numbers_) {
        if (n != 1036) Flag("unexpected " + sequence);
      }
    } else {
      Flag("unexpected " + sequence);
    }
    return;
  }
  if (private_marker_ != 0) {
    Flag("unexpected " + sequence);
    return;
  }
  if (intermediates_ == " " && b == 'q') {
    if (numbers_.size() != 1 || numbers_[0] > 6) Flag("unexpected " + sequence);
    return;
  }
  if (!intermediates_.empty()) {
    Flag("unexpected " + sequence);
    return;
  }
  const int n = Param(0, 1);
  auto& cells = grid();
  const auto at = [&](int r) -> std::u32string& { return cells[static_cast<std::size_t>(r)]; };
  // Moving the cursor cancels a wrap that printing in the last column left pending.
  if (std::string_view("HfABCDGdrLM").find(static_cast<char>(b)) != std::string_view::npos) {
    wrap_pending_ = false;
  }
  switch (b) {
    case 'H':
    case 'f':
      row_ = std::clamp(Param(0, 1), 1, rows_) - 1;
      column_ = std::clamp(Param(1, 1), 1, columns_) - 1;
      return;
    case 'A':
      row_ = std::max(row_ < top_ ? 0 : top_, row_ - n);
      return;
    case 'B':
      row_ = std::min(row_ > bottom_ ? rows_ - 1 : bottom_, row_ + n);
      return;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + n);
      return;
    case 'D':
      column_ = std::max(0, column_ - n);
      return;
    case 'G':
      column_ = std::clamp(n, 1, columns_) - 1;
      return;
    case 'd':
      row_ = std::clamp(n, 1, rows_) - 1;
      return;
    case 'K': {
      const int mode = numbers_.empty() ? 0 : numbers_[0];
      if (mode == 0) Clear(row_, column_, columns_ - 1);
      if (mode == 1) Clear(row_, 0, column_);
      if (mode == 2) Clear(row_, 0, columns_ - 1);
      if (mode > 2) Flag("unexpected " + sequence);
      return;
    }
    case 'J': {
      const int mode = numbers_.empty() ? 0 : numbers_[0];
      if (mode == 0) {
        Clear(row_, column_, columns_ - 1);
        for (int r = row_ + 1; r < rows_; ++r) Clear(r, 0, columns_ - 1);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) Clear(r, 0, columns_ - 1);
        Clear(row_, 0, column_);
      } else if (mode == 2 || mode == 3) {
        for (int r = 0; r < rows_; ++r) Clear(r, 0, columns_ - 1);
      } else {
        Flag("unexpected " + sequence);
      }
      return;
    }
    case 'X':
      Clear(row_, column_, std::min(columns_ - 1, column_ + n - 1));
      return;
    case 'b':
      for (int i = 0; i < n; ++i) Print(last_printed_);
      return;
    case '@': {
      std::u32string& line = at(row_);
      line.insert(static_cast<std::size_t>(column_), static_cast<std::size_t>(n), U' ');
      line.resize(static_cast<std::size_t>(columns_));
      return;
    }
    case 'P': {
      std::u32string& line = at(row_);
      const int count = std::min(n, columns_ - column_);
      line.erase(static_cast<std::size_t>(column_), static_cast<std::size_t>(count));
      line.resize(static_cast<std::size_t>(columns_), U' ');
      return;
    }
    case 'L':
      if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
      column_ = 0;
      return;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
      column_ = 0;
      return;
    case 'S':
      ScrollUp(top_, bottom_, n);
      return;
    case 'T':
      ScrollDown(top_, bottom_, n);
      return;
    case 'r':
      top_ = std::clamp(Param(0, 1), 1, rows_) - 1;
      bottom_ = std::clamp(Param(1, rows_), 1, rows_) - 1;
      if (top_ >= bottom_) {
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = column_ = 0;
      return;
    case 'm':
      if (!SgrParametersAllowed(numbers_)) Flag("unexpected " + sequence);
      return;
    case 'h':
    case 'l':
      if (numbers_.size() == 1 && numbers_[0] == 4) {
        insert_ = b == 'h';
      } else {
        Flag("unexpected " + sequence);
      }
      return;
    case 't':
      // The title stack, which the alternate screen's sequences push and pop.
      if (parameters_ != "22;0;0" && parameters_ != "23;0;0") Flag("unexpected " + sequence);
      return;
    default:
      Flag("unexpected " + sequence);
  }
}

void Screen::Mode(bool set) {
  for (int n : numbers_) {
    if (std::find(std::begin(kPrivateModes), std::end(kPrivateModes), n) ==
        std::end(kPrivateModes)) {
      Flag(std::string("unexpected private mode ") + std::to_string(n) + (set ? "h" : "l"));
      continue;
    }
    switch (n) {
      case 1:
        keypad_ = set;
        break;
      case 7:
        autowrap_ = set;
        break;
      case 25:
        cursor_visible_ = set;
        break;
      case 1049:
        if (set && !alternate_) {
          saved_row_ = row_;
          saved_column_ = column_;
          alternate_ = true;
          for (int r = 0; r < rows_; ++r) Clear(r, 0, columns_ - 1);
        } else if (!set && alternate_) {
          alternate_ = false;
          row_ = saved_row_;
          column_ = saved_column_;
        }
        wrap_pending_ = false;
        break;
      default:
        break;
    }
  }
}

void Screen::Print(char32_t c) {
  if (line_drawing_ && c >= 0x60 && c <= 0x7E) c = kLineDrawing[c - 0x60];
  if (wrap_pending_ && autowrap_) {
    column_ = 0;
    LineFeed();
  }
  wrap_pending_ = false;
  std::u32string& line = grid()[static_cast<std::size_t>(row_)];
  if (insert_) {
    line.insert(static_cast<std::size_t>(column_), 1, U' ');
    line.resize(static_cast<std::size_t>(columns_));
  }
  line[static_cast<std::size_t>(column_)] = c;
  last_printed_ = c;
  if (column_ == columns_ - 1) {
    wrap_pending_ = true;
  } else {
    ++column_;
  }
}

void Screen::LineFeed() {
  wrap_pending_ = false;
  if (row_ == bottom_) {
    ScrollUp(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void Screen::ScrollUp(int top, int bottom, int count) {
  Grid& cells = grid();
  for (int i = 0; i < count; ++i) {
    cells.erase(cells.begin() + top);
    cells.insert(cells.begin() + bottom, std::u32string(static_cast<std::size_t>(columns_), U' '));
  }
}

void Screen::ScrollDown(int top, int bottom, int count) {
  Grid& cells = grid();
  for (int i = 0; i < count; ++i) {
    cells.erase(cells.begin() + bottom);
    cells.insert(cells.begin() + top, std::u32string(static_cast<std::size_t>(columns_), U' '));
  }
}

void Screen::Clear(int row, int from, int to) {
  std::u32string& line = grid()[static_cast<std::size_t>(row)];
  for (int c = std::max(0, from); c <= to && c < columns_; ++c)
    line[static_cast<std::size_t>(c)] = U' ';
}

std::string Screen::Cells(int row, int column, int count) const {
  std::string out;
  for (int c = column; c < column + count && c <= columns_; ++c) pc::AppendUtf8(out, At(row, c));
  return out;
}

std::string Screen::Row(int row) const {
  return Cells(row, 1, columns_);
}

char32_t Screen::At(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return 0;
  return grid()[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string Screen::Text() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += Row(r) + "\n";
  return out;
}

std::string Screen::Report(std::string_view output, std::size_t limit) const {
  std::string out;
  for (std::size_t i = 0; i < problems_.size() && i < limit; ++i) {
    const Problem& p = problems_[i];
    const std::size_t from = p.offset >= 24 ? p.offset - 24 : 0;
    std::string context;
    for (std::size_t k = from; k < output.size() && k < p.offset + 24; ++k) {
      const auto b = static_cast<unsigned char>(output[k]);
      if (k == p.offset) context += "»";
      context += b >= 0x20 && b < 0x7F && b != '\\' ? std::string(1, static_cast<char>(b))
                                                    : "\\x" + Hex(b).substr(2);
    }
    out += "at byte " + std::to_string(p.offset) + ": " + p.what + "  [" + context + "]\n";
  }
  if (problems_.size() > limit) {
    out += "... and " + std::to_string(problems_.size() - limit) + " more\n";
  }
  return out;
}

}  // namespace vt
