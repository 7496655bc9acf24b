// The terminal model the end-to-end tests read the game's output with: what it flags, and the
// cells it keeps for the sequences ncurses sends.
#include "support/vt_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VtScreen, TheHostsOwnSequencesAndPrintableGlyphsPass) {
  vt::Screen s;
  s.Feed(
      "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[?1036s\x1b[?1036h\x1b[H\x1b[2J\x1b[?25l"
      "\x1b[1 q\x1b[3 q\x1b[?12l\x1b[?25h\x1b(B\x1b[m\x1b[0;1;7m\x1b[38;5;130m\x1b[48;5;19m"
      "\x1b[39;49m\x1b[33m\x1b[104m\x1b[5;10HA\x1b[3b\x1b[2X\x1b[K\x1b[1K\x1b[J\x1b[4h\x1b[4l"
      "\x1b[2@\x1b[2P\x1b[3G\x1b[4d\x1b[2A\x1b[B\x1b[C\x1b[D\x1b(0q\x1b(B\r\n\b\t"
      "\xe2\x98\xba\xc3\xa9\x1b[?1036r\x1b[2 q\x1b[?1l\x1b>\x1b[?1049l\x1b[23;0;0t");
  s.End();
  EXPECT_TRUE(s.problems().empty()) << s.Report("");
  EXPECT_FALSE(s.alternate());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_FALSE(s.keypad_application());
}

TEST(VtScreen, FlagsWhatATerminalWouldActOnUnasked) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8 = true;
  };
  const Case cases[] = {
      {"bell", "a\x07"},
      {"NUL", std::string("a\0b", 3)},
      {"form feed", "\x0c"},
      {"shift out", "\x0e"},
      {"DEL", "\x7f"},
      {"raw C1 CSI",
       "\x9b"
       "31m"},
      {"C1 CSI in UTF-8",
       "\xc2\x9b"
       "31m"},
      {"C1 NEL in UTF-8", "\xc2\x85"},
      {"byte that is no UTF-8", "\xff"},
      {"UTF-8 cut short",
       "\xe2\x98"
       "A"},
      {"overlong UTF-8", "\xe0\x80\x80"},
      {"window title", "\x1b]0;owned\x07"},
      {"clipboard write", "\x1b]52;c;AAAA\x1b\\"},
      {"device control string", "\x1bPq#0\x1b\\"},
      {"application program command", "\x1b_x\x1b\\"},
      {"full reset",
       "\x1b"
       "c"},
      {"stray Esc before text", "\x1b\x01"},
      {"Esc at the end", "\x1b"},
      {"Esc cut inside a control sequence", "\x1b[12"},
      {"control sequence broken by a newline", "\x1b[1;\n2H"},
      {"cursor position report request", "\x1b[6n"},
      {"device attributes request", "\x1b[c"},
      {"mouse tracking", "\x1b[?1000h"},
      {"bracketed paste", "\x1b[?2004h"},
      {"true colour", "\x1b[38;2;1;2;3m"},
      {"blink cursor style out of range", "\x1b[9 q"},
      {"window resize", "\x1b[8;50;100t"},
      {"character set other than ASCII and lines", "\x1b(K"},
      {"second character set", "\x1b)0"},
      {"8-bit byte on an ASCII terminal", "\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    vt::Screen s(c.utf8);
    s.Feed(c.bytes);
    s.End();
    EXPECT_FALSE(s.problems().empty()) << c.name;
  }
}

TEST(VtScreen, SplitAnywhereTheOutputReadsTheSame) {
  const std::string bytes =
      "\x1b[2;3H\xe2\x98\xba"
      "b\x1b[38;5;200mc\x1b[4bd";
  vt::Screen whole;
  whole.Feed(bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    vt::Screen split;
    split.Feed(bytes.substr(0, cut));
    split.Feed(bytes.substr(cut));
    EXPECT_EQ(split.Row(2), whole.Row(2)) << "cut at " << cut;
    EXPECT_TRUE(split.problems().empty()) << split.Report(bytes);
  }
  EXPECT_EQ(whole.Cells(2, 3, 8), "☺bcccccd");
}

TEST(VtScreen, CellsFollowTheCursorMovesAndEditsNcursesUses) {
  vt::Screen s;
  s.Feed("\x1b[1;79Hxy");  // column 80 holds the wrap until the next character
  EXPECT_EQ(s.cursor_row(), 1);
  s.Feed("z");
  EXPECT_EQ(s.Cells(1, 79, 2), "xy");
  EXPECT_EQ(s.Cells(2, 1, 1), "z");
  s.Feed("\x1b[3;1Habcdef\x1b[3;2H\x1b[2P");
  EXPECT_EQ(s.Cells(3, 1, 6), "adef  ");
  s.Feed("\x1b[2@");
  EXPECT_EQ(s.Cells(3, 1, 6), "a  def");
  s.Feed("\x1b[4h\x1b[3;1HZ\x1b[4l");
  EXPECT_EQ(s.Cells(3, 1, 7), "Za  def");
  s.Feed("\x1b[3;3H\x1b[2X");
  EXPECT_EQ(s.Cells(3, 1, 7), "Za  def");
  s.Feed("\x1b[3;5H\x1b[K");
  EXPECT_EQ(s.Cells(3, 1, 7), "Za     ");
  s.Feed("\x1b[?1049h");
  EXPECT_EQ(s.Cells(3, 1, 2), "  ") << "the alternate screen starts blank";
  s.Feed("\x1b[?1049l");
  EXPECT_EQ(s.Cells(3, 1, 2), "Za") << "and the main one comes back";
  s.Feed("\x1b(0\x1b[5;1Hlqk\x1b(B");
  EXPECT_EQ(s.Cells(5, 1, 3), "┌─┐");
  EXPECT_TRUE(s.problems().empty()) << s.Report("");
}

}  // namespace
