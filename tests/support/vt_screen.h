// A small model of the terminal a program writes to: the xterm subset that ncurses uses with the
// xterm-256color description (cursor moves, erasing, repeats, insert and delete, scrolling
// margins, colours, the alternate screen, cursor and keypad modes). Tests feed it everything the
// program wrote and read back the cells, so they can wait for a screen without a real terminal.
//
// It is also a checker: every byte a terminal would act on that the terminal host has no business
// sending is recorded as a problem with its offset: C0 controls other than CR, LF, BS and HT, DEL,
// C1 controls (raw or in UTF-8), broken UTF-8 (or any byte above 127 when the locale is ASCII), a
// stray or unfinished Esc, string sequences (OSC, DCS, APC, PM, SOS), and control sequences or
// modes outside the host's own set.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

struct Problem {
  std::size_t offset = 0;  // of the first byte of the offending sequence in all that was fed
  std::string what;
};

class Screen {
 public:
  explicit Screen(bool utf8 = true, int rows = 25, int columns = 80);

  // More of the output, split anywhere (a sequence may continue in the next call).
  void Feed(std::string_view bytes);
  // The output has ended: a sequence left unfinished is a problem.
  void End();

  // Characters of the cells as UTF-8; rows and columns 1-based.
  std::string Row(int row) const;
  std::string Cells(int row, int column, int count) const;
  char32_t At(int row, int column) const;
  std::string Text() const;  // every row, each ended by a newline

  bool alternate() const { return alternate_; }
  bool cursor_visible() const { return cursor_visible_; }
  // Keyboard modes of the kitty protocol pushed and not yet popped.
  int keyboard_modes_pushed() const { return keyboard_modes_; }
  bool keypad_application() const { return keypad_; }
  int cursor_row() const { return row_ + 1; }
  int cursor_column() const { return column_ + 1; }

  const std::vector<Problem>& problems() const { return problems_; }
  // The first problems, each with the bytes around it, for a failure message about `output`
  // (everything that was fed).
  std::string Report(std::string_view output, std::size_t limit = 8) const;

 private:
  enum class State { kGround, kUtf8, kEscape, kCharset, kCsi, kString, kStringEscape };
  using Grid = std::vector<std::u32string>;

  void Byte(unsigned char b);
  void Control(unsigned char b);
  void EscapeFinal(unsigned char b);
  void CsiFinal(unsigned char b);
  void Sgr();
  void Mode(bool set);
  void Print(char32_t c);
  void LineFeed();
  void ScrollUp(int top, int bottom, int count);
  void ScrollDown(int top, int bottom, int count);
  void Clear(int row, int from, int to);  // columns from..to inclusive, 0-based
  int Param(std::size_t i, int fallback) const;
  void Flag(std::string what);

  bool utf8_;
  int rows_;
  int columns_;
  Grid main_;
  Grid alternate_grid_;
  bool alternate_ = false;
  int row_ = 0;
  int column_ = 0;
  bool wrap_pending_ = false;
  int saved_row_ = 0;
  int saved_column_ = 0;
  int top_ = 0;
  int bottom_;
  bool autowrap_ = true;
  bool insert_ = false;
  bool cursor_visible_ = true;
  int keyboard_modes_ = 0;
  bool keyboard_asked_ = false;
  bool keypad_ = false;
  bool line_drawing_ = false;
  char32_t last_printed_ = U' ';

  State state_ = State::kGround;
  std::size_t offset_ = 0;  // of the byte being read
  std::size_t sequence_start_ = 0;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  int utf8_length_ = 0;
  std::string parameters_;
  std::string intermediates_;
  char private_marker_ = 0;
  std::vector<int> numbers_;
  std::vector<Problem> problems_;

  Grid& grid() { return alternate_ ? alternate_grid_ : main_; }
  const Grid& grid() const { return alternate_ ? alternate_grid_ : main_; }
};

}  // namespace vt
