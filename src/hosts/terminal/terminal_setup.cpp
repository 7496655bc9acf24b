// Taking the terminal and giving it back: ncurses for the modes, the host's own writer for the
// frames, stderr set aside, the crash reset armed, and the screen's text left behind when the
// program ends on a screen that stays.
#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <unordered_map>

#include "hosts/common/stderr_aside.h"
#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"
#include "pc/cp437.h"

namespace hosts {
namespace ts = terminal_signals;
namespace {

// How long ncurses waits after Esc for the rest of a key's sequence: what a lone Esc costs.
constexpr int kEscapeDelayMs = 25;

std::string Parameterised(const std::string& format, int a) {
  return format.empty() ? std::string() : WithoutPadding(tiparm(format.c_str(), a));
}
std::string Parameterised(const std::string& format, int a, int b) {
  return format.empty() ? std::string() : WithoutPadding(tiparm(format.c_str(), a, b));
}

}  // namespace

void TerminalHost::Impl::Start() {
  have_termios = tcgetattr(options.input_fd, &saved_termios) == 0;
  // The character type only: numbers keep the C locale's format.
  std::setlocale(LC_CTYPE, "");
  utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Before newterm, so that ncurses sees handlers in place and installs none of its own (its
  // SIGINT handler would end the process without the game saving anything).
  if (!ts::Install()) throw TerminalError{"the terminal is already in use by this program"};
  signals_installed = true;

  out = fdopen(fcntl(options.output_fd, F_DUPFD_CLOEXEC, 3), "w");
  in = fdopen(fcntl(options.input_fd, F_DUPFD_CLOEXEC, 3), "r");
  if (out == nullptr || in == nullptr) throw TerminalError{"the terminal cannot be opened"};
  screen = newterm(term.c_str(), out, in);
  if (screen == nullptr) {
    throw TerminalError{"the terminal type \"" + term + "\" is unknown (no terminfo entry)"};
  }
  set_term(screen);
  active = true;
  if (Capability("cup").empty()) {
    throw TerminalError{"the terminal type \"" + term + "\" cannot move the cursor"};
  }
  set_escdelay(kEscapeDelayMs);  // after newterm, or ESCDELAY from the environment wins
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Without flow control Ctrl+S and Ctrl+Q are keys and can never freeze the screen.
  termios t{};
  if (tcgetattr(options.input_fd, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(options.input_fd, TCSANOW, &t);
    def_prog_mode();
  }
  SetUpColours();
  SetUpKeys();
  SetUpKittyKeyboard();
  SetUpCursorShapes();
  keypad_on = Capability("smkx");
  if (term.rfind("xterm", 0) == 0) {
    Emit(options.output_fd, kMetaSendsEscapeOn);
    meta_escape = true;
  }
  // Terminals described with U8#1 draw lines only as UTF-8, which a locale without it cannot send.
  const bool line_drawing = !Capability("acsc").empty() && tigetnum("U8") != 1;
  glyphs = utf8 ? GlyphTable::Unicode([](char32_t c) { return wcwidth(static_cast<wchar_t>(c)); })
                : GlyphTable::Ascii(line_drawing);
  SetUpWriter();
  if (options.hide_stderr) HideStderr();
  ArmCrashReset();
  UpdateSize();
}

void TerminalHost::Impl::Stop() {
  // The pause the program ended with is served in full, so that its last screen and sound last.
  if (active && Visible()) {
    ahead.CatchUp(RunAhead::Tell::kEnd,
                  [&](pc::Nanos to) { SleepUntil(-1, clock.Now(), to, nullptr); });
  }
#if QUILLMAR_HAVE_AUDIO
  if (audio) audio->Finish();
#endif
  if (active) {
    if (!suspended) {
      HandBack();
      if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeBack);
      if (kitty) Emit(options.output_fd, kKittyOff);
      endwin();
      LeaveScreenText();
    }
    delscreen(screen);
    screen = nullptr;
    active = false;
  }
  if (out) std::fclose(out);
  if (in) std::fclose(in);
  out = in = nullptr;
  if (have_termios) tcsetattr(options.input_fd, TCSADRAIN, &saved_termios);
  have_termios = false;
  ts::DisarmCrashReset();
  ShowStderr();
  clock.Start();  // with the terminal given back, time goes on whatever the window's size
  if (signals_installed) ts::Uninstall();
  signals_installed = false;
}

void TerminalHost::Impl::SetUpColours() {
  const char* no_color = std::getenv("NO_COLOR");
  no_colour = no_color != nullptr && *no_color != '\0';
  ColourDepth depth = ColourDepth::kMonochrome;
  if (!no_colour && has_colors()) {
    start_color();
    // Every cell has a pair of its own; pair 0 is left the terminal's default colours, which ends
    // each update with the shortest reset.
    use_default_colors();
    depth = ChooseColourDepth(COLORS, COLOR_PAIRS, false);
  }
  colours = ColourScheme(depth, COLOR_PAIRS);
  for (const ColourPair& p : colours.Pairs()) {
    init_pair(static_cast<short>(p.number), static_cast<short>(p.foreground),
              static_cast<short>(p.background));
  }
}

void TerminalHost::Impl::SetUpCursorShapes() {
  // The cursor-style sequence (DECSCUSR), where the terminal has one: 1 a blinking block, 3 a
  // blinking underline, as a PC cursor blinks.
  const std::string style = Capability("Ss");
  if (style.empty()) return;
  block_cursor = tiparm(style.c_str(), 1);
  underline_cursor = tiparm(style.c_str(), 3);
  cursor_reset = Capability("Se");
  if (cursor_reset.empty()) cursor_reset = tiparm(style.c_str(), 0);
}

void TerminalHost::Impl::SetUpWriter() {
  // The screen is drawn by the host's own writer, one write() per frame with the shortest
  // sequences; ncurses keeps the terminal's modes, the keys and the size message.
  TerminalCodes codes;
  const std::string cup = Capability("cup");
  // Cursor moves are asked for in every frame: each is worked out by terminfo once.
  codes.move = [cup, known = std::make_shared<std::unordered_map<int, std::string>>()](int row,
                                                                                       int column) {
    const int key = row * 4096 + column;
    if (const auto it = known->find(key); it != known->end()) return it->second;
    if (known->size() >= 8192) known->clear();
    return known->emplace(key, Parameterised(cup, row, column)).first->second;
  };
  if (const std::string hpa = Capability("hpa"); !hpa.empty()) {
    codes.column = [hpa](int column) { return Parameterised(hpa, column); };
  }
  if (const std::string cuf = Capability("cuf"); !cuf.empty()) {
    codes.right = [cuf](int cells) { return Parameterised(cuf, cells); };
  }
  const std::string setaf = Capability("setaf");
  const std::string setab = Capability("setab");
  const int colour_count = colours.depth() == ColourDepth::kMonochrome ? 0 : std::min(COLORS, 256);
  for (int n = 0; n < colour_count; ++n) {
    codes.foreground.push_back(Parameterised(setaf, n));
    codes.background.push_back(Parameterised(setab, n));
  }
  codes.default_colours = WithoutPadding(Capability("op"));
  codes.reset = WithoutPadding(Capability("sgr0"));
  codes.bold = WithoutPadding(Capability("bold"));
  codes.reverse = WithoutPadding(Capability("rev"));
  codes.underline = WithoutPadding(Capability("smul"));
  codes.enter_line_drawing = WithoutPadding(Capability("smacs"));
  codes.leave_line_drawing = WithoutPadding(Capability("rmacs"));
  codes.line_drawing_map = Capability("acsc");
  codes.hide_cursor = WithoutPadding(Capability("civis"));
  const std::string normal = WithoutPadding(Capability("cnorm"));
  if (!block_cursor.empty()) {
    codes.block_cursor = block_cursor + normal;
    codes.underline_cursor = underline_cursor + normal;
  } else {
    // "Very visible" is a block on the terminals that have it.
    const std::string very_visible = WithoutPadding(Capability("cvvis"));
    codes.block_cursor = very_visible.empty() ? normal : normal + very_visible;
    codes.underline_cursor = normal;
  }
  codes.utf8 = utf8;
  codes.last_cell_safe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
  writer = FrameWriter(std::move(codes), colours.Pairs());
}

// Before ncurses ends or hands over the screen: the normal colours and a normal cursor, which
// ncurses would not restore itself as it did not set them.
void TerminalHost::Impl::HandBack() {
  WriteAll(options.output_fd, writer.Reset() + WithoutPadding(Capability("cnorm")) + cursor_reset);
  writer.Forget();
}

void TerminalHost::Impl::HideStderr() {
  saved_stderr = SetStderrAside();
}

void TerminalHost::Impl::ShowStderr() {
  PutStderrBack(saved_stderr);
}

void TerminalHost::Impl::ArmCrashReset() {
  ts::CrashReset reset;
  reset.terminal_fd = options.output_fd;
  reset.sequences = Capability("sgr0") + Capability("cnorm") + cursor_reset + Capability("rmkx");
  if (meta_escape) reset.sequences += kMetaSendsEscapeBack;
  if (kitty) reset.sequences += kKittyOff;
  const std::string leave = Capability("rmcup");
  reset.sequences += leave.empty() ? std::string("\r\n") : leave;
  reset.have_termios = have_termios;
  reset.saved = saved_termios;
  reset.saved_stderr = saved_stderr;
  ts::ArmCrashReset(reset);
}

// The alternate screen goes with the terminal; a screen the program leaves standing at its end
// stays as text in the terminal's own screen, rows down to the last one with anything on it,
// without their colours.
void TerminalHost::Impl::LeaveScreenText() {
  if (machine == nullptr || !machine->screen_stands) return;
  const GlyphTable plain =
      utf8 ? GlyphTable::Unicode([](char32_t c) { return wcwidth(static_cast<wchar_t>(c)); })
           : GlyphTable::Ascii(false);
  std::string lines[pc::kRows];
  int last = -1;
  for (int row = 1; row <= pc::kRows; ++row) {
    std::string& line = lines[row - 1];
    for (int column = 1; column <= pc::kColumns; ++column) {
      pc::AppendUtf8(line, plain[machine->video.Char(row, column)].code_point);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) last = row - 1;
  }
  std::string text;
  for (int i = 0; i <= last; ++i) text += lines[i] + "\r\n";
  WriteAll(options.output_fd, text);
}

}  // namespace hosts
