#include "hosts/terminal/terminal_host.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>

#include "hosts/terminal/colours.h"
#include "hosts/terminal/frame_writer.h"
#include "hosts/terminal/glyphs.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/screen_diff.h"
#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminfo.h"
#if QUILLMAR_HAVE_AUDIO
#include "hosts/audio/deferred_speaker.h"
#include "hosts/audio/speaker_output.h"
#endif

namespace hosts {
namespace ts = terminal_signals;
namespace {

// Blinking characters show and hide every 266 ms, close to the VGA's rate.
constexpr pc::Nanos kBlinkHalfPeriod = 266 * pc::kNanosPerMilli;
// A VGA display shows a new picture 70 times a second: frames closer together than that are not
// all sent to the terminal.
constexpr pc::Nanos kRefreshPeriod = 1'000'000'000 / 70;
// How long ncurses waits after Esc for the rest of a key's sequence: what a lone Esc costs.
constexpr int kEscapeDelayMs = 25;
// Codes for the key sequences the host teaches ncurses, above any code ncurses hands out itself.
constexpr int kFirstOwnKeyCode = 0x2000;
// A terminal that reports input but never delivers any has gone away.
constexpr int kEmptyReadsMeaningHangup = 8;

// xterm sends Alt+letter as a character with the eighth bit set unless told to send Esc first;
// the mode is saved and put back around the run.
constexpr std::string_view kMetaSendsEscapeOn = "\033[?1036s\033[?1036h";
constexpr std::string_view kMetaSendsEscapeBack = "\033[?1036r";

pc::Nanos MonotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<pc::Nanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string Parameterised(const std::string& format, int a) {
  return format.empty() ? std::string() : WithoutPadding(tiparm(format.c_str(), a));
}
std::string Parameterised(const std::string& format, int a, int b) {
  return format.empty() ? std::string() : WithoutPadding(tiparm(format.c_str(), a, b));
}

struct NamedKey {
  const char* capability;    // the terminfo name, where the description has one
  const char* sequences[3];  // what common terminals send when it has not
  pc::Key key;
};

}  // namespace

struct TerminalHost::Impl {
  Options options;
  std::string term;
  pc::Nanos origin = 0;
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool active = false;
  bool suspended = false;  // the terminal is handed to the shell or another program
  bool signals_installed = false;
  bool have_termios = false;
  termios saved_termios{};
  int saved_stderr = -1;
  int timer_fd = -1;
  pc::Nanos timer_armed_for = -1;
  bool utf8 = false;
  bool no_colour = false;
  bool meta_escape = false;
  ColourScheme colours;
  GlyphTable glyphs = GlyphTable::Ascii();
  KeyDecoder decoder;
  std::unique_ptr<Frame> front = std::make_unique<Frame>(UnknownFrame());
  std::unique_ptr<Frame> next = std::make_unique<Frame>(UnknownFrame());
  bool blink_matters = false;
  int rows = 0;
  int columns = 0;
  int top = 0;
  int left = 0;
  bool too_small = false;
  bool message_shown = false;
  std::string block_cursor;
  std::string underline_cursor;
  std::string cursor_reset;
  std::string keypad_on;
  FrameWriter writer;
  int empty_reads = 0;
  std::size_t wakeups = 0;
  pc::Nanos last_frame = -kRefreshPeriod;  // when a frame last went out
  std::string audio_description = "none (built without SDL2)";
#if QUILLMAR_HAVE_AUDIO
  std::unique_ptr<SpeakerOutput> audio;
#endif

  void Start();
  void Stop();
  void SetUpColours();
  void SetUpKeys();
  void SetUpCursorShapes();
  void SetUpWriter();
  void HandBack();
  void HideStderr();
  void ShowStderr();
  void ArmCrashReset();
  void UpdateSize();
  void Invalidate();
  void Suspend();
  void Resume();
  void HandleSignals(pc::Machine& machine);
  void Present(pc::Machine& machine);
  CursorState CursorOf(const pc::Cursor& cursor) const;
  void ShowSizeMessage();
  void ReadKeys(pc::Machine& machine, bool reported_ready);
  bool Sleep(pc::Nanos wake);
  void PauseAudio();
  void ResumeAudio();
  pc::Nanos Now() const {
    return MonotonicNow() - origin;
  }
};

// ---- Start and stop ----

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
  SetUpCursorShapes();
  keypad_on = Capability("smkx");
  if (term.rfind("xterm", 0) == 0) {
    Emit(options.output_fd, kMetaSendsEscapeOn);
    meta_escape = true;
  }
  timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timer_fd < 0) throw TerminalError{"no timer: " + std::string(std::strerror(errno))};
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
#if QUILLMAR_HAVE_AUDIO
  if (audio) audio->Finish();
#endif
  if (active) {
    if (!suspended) {
      HandBack();
      if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeBack);
      endwin();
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
  if (signals_installed) ts::Uninstall();
  signals_installed = false;
  if (timer_fd >= 0) close(timer_fd);
  timer_fd = -1;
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

void TerminalHost::Impl::SetUpKeys() {
  // Ctrl+Left, Ctrl+Right and Ctrl+End have extended names in terminfo, when they are described at
  // all; the codes ncurses gives them differ from one description to the next. Where a description
  // lacks them, ncurses learns the usual sequences, so that they are not read as Esc and text.
  static const NamedKey kNamed[] = {
      {"kLFT5", {"\033[1;5D", "\033[5D", "\033Od"}, pc::ExtendedKey(pc::Scan::kCtrlLeft)},
      {"kRIT5", {"\033[1;5C", "\033[5C", "\033Oc"}, pc::ExtendedKey(pc::Scan::kCtrlRight)},
      {"kEND5", {"\033[1;5F", "\033[4;5~", "\033[8^"}, pc::ExtendedKey(pc::Scan::kCtrlEnd)},
  };
  std::map<int, pc::Key> extra;
  int next_code = kFirstOwnKeyCode;
  for (const NamedKey& named : kNamed) {
    const std::string described = Capability(named.capability);
    if (!described.empty()) {
      const int code = key_defined(described.c_str());
      if (code > 0) extra[code] = named.key;
    }
    for (const char* sequence : named.sequences) {
      const int code = key_defined(sequence);
      if (code > 0) {
        extra.emplace(code, named.key);
      } else if (code == 0 && define_key(sequence, next_code) == OK) {
        extra[next_code++] = named.key;
      }
    }
  }
  decoder = KeyDecoder(std::move(extra));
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
  codes.move = [cup](int row, int column) { return Parameterised(cup, row, column); };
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
  // Libraries (the sound system above all) print on stderr; over the screen that would be garbage.
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved_stderr < 0) return;
  const char* log = std::getenv("QUILLMAR_LOG");
  int fd = -1;
  if (log != nullptr && *log != '\0')
    fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::fflush(stderr);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
}

void TerminalHost::Impl::ShowStderr() {
  if (saved_stderr < 0) return;
  std::fflush(stderr);
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  saved_stderr = -1;
}

void TerminalHost::Impl::ArmCrashReset() {
  ts::CrashReset reset;
  reset.terminal_fd = options.output_fd;
  reset.sequences = Capability("sgr0") + Capability("cnorm") + cursor_reset + Capability("rmkx");
  if (meta_escape) reset.sequences += kMetaSendsEscapeBack;
  const std::string leave = Capability("rmcup");
  reset.sequences += leave.empty() ? std::string("\r\n") : leave;
  reset.have_termios = have_termios;
  reset.saved = saved_termios;
  reset.saved_stderr = saved_stderr;
  ts::ArmCrashReset(reset);
}

// ---- The screen ----

void TerminalHost::Impl::Invalidate() {
  *front = UnknownFrame();
  writer.Forget();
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
}

CursorState TerminalHost::Impl::CursorOf(const pc::Cursor& cursor) const {
  const bool on_screen = cursor.row >= 1 && cursor.row <= pc::kRows && cursor.column >= 1 &&
                         cursor.column <= pc::kColumns;
  // Bit 5 of the start line switches the PC's cursor off, as the visibility flag does.
  const bool visible = cursor.visible && on_screen && !(cursor.start_line & 0x20);
  const bool block = cursor.start_line == 0 && cursor.end_line >= 7;
  CursorState state;
  state.mode = !visible ? 0 : block ? 2 : 1;
  state.row = top + cursor.row - 1;
  state.column = left + cursor.column - 1;
  return state;
}

void TerminalHost::Impl::Present(pc::Machine& machine) {
  if (suspended) return;
  if (too_small) {
    if (!message_shown) ShowSizeMessage();
    return;
  }
  const bool blink_shown = (Now() / kBlinkHalfPeriod) % 2 == 0;
  blink_matters = RenderFrame(machine.video.page0, glyphs, colours, blink_shown, *next);
  const std::vector<CellRun> runs = ChangedRuns(*front, *next);
  std::swap(front, next);
  const std::string bytes = writer.Frame(*front, runs, top, left, CursorOf(machine.video.cursor));
  if (!bytes.empty()) {
    WriteAll(options.output_fd, bytes);
    last_frame = Now();
  }
}

void TerminalHost::Impl::ShowSizeMessage() {
  // ncurses draws the message over a terminal in its normal colours.
  WriteAll(options.output_fd, writer.Reset());
  werase(stdscr);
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
  // Word-wrapped to the width there is.
  std::vector<std::string> lines;
  const std::size_t width = static_cast<std::size_t>(std::max(1, columns));
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    std::size_t start = 0;
    while (start < paragraph.size()) {
      std::size_t end = paragraph.find(' ', start);
      if (end == std::string::npos) end = paragraph.size();
      const std::string word = paragraph.substr(start, end - start);
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word.substr(0, width);
      start = end + 1;
    }
    lines.push_back(line);
  }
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

// ---- Suspending ----

void TerminalHost::Impl::PauseAudio() {
#if QUILLMAR_HAVE_AUDIO
  if (audio) audio->Pause();
#endif
}

void TerminalHost::Impl::ResumeAudio() {
#if QUILLMAR_HAVE_AUDIO
  if (audio) audio->Resume();
#endif
}

void TerminalHost::Impl::Suspend() {
  PauseAudio();
  if (suspended) return;
  HandBack();
  if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeBack);
  endwin();
  suspended = true;
}

void TerminalHost::Impl::Resume() {
  // The next doupdate takes the terminal back (program mode, alternate screen); the keypad mode
  // ncurses would only send at its next key read, so it goes out now with the redraw.
  suspended = false;
  Emit(options.output_fd, keypad_on);
  if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeOn);
  UpdateSize();
  ResumeAudio();
}

void TerminalHost::Impl::HandleSignals(pc::Machine& machine) {
  ts::AdmitPending();
  if (const int sig = ts::TakeQuit()) throw pc::RunEnd{128 + sig, ""};
  bool redraw = false;
  if (ts::TakeSuspend()) {
    Suspend();
    ts::StopSelf();
    Resume();
    redraw = true;
  }
  if (ts::TakeContinue() && !redraw) {
    // Stopped from outside (SIGSTOP): the screen may have been written over meanwhile.
    Emit(options.output_fd, keypad_on);
    UpdateSize();
    redraw = true;
  }
  if (ts::TakeResize()) {
    UpdateSize();
    redraw = true;
  }
  if (redraw) Present(machine);
}

// ---- Keys and sleep ----

void TerminalHost::Impl::ReadKeys(pc::Machine& machine, bool reported_ready) {
  std::vector<pc::Key> keys;
  wint_t c = 0;
  int got = 0;
  int result = 0;
  // Everything that has arrived, up to a limit so that a flood cannot hold the game.
  while (got < 1024 && (result = wget_wch(stdscr, &c)) != ERR) {
    ++got;
    if (result == KEY_CODE_YES) {
      if (c == KEY_RESIZE) continue;
      decoder.Feed({true, static_cast<int>(c)}, keys);
    } else {
      decoder.Feed({false, static_cast<int>(c)}, keys);
    }
  }
  if (result == ERR) decoder.Idle(keys);
  for (const pc::Key& k : keys) machine.keyboard.Press(k);
  empty_reads = reported_ready && got == 0 ? empty_reads + 1 : 0;
  if (empty_reads >= kEmptyReadsMeaningHangup) throw pc::RunEnd{128 + SIGHUP, ""};
}

// Sleeps until `wake` or input; returns whether input is waiting.
bool TerminalHost::Impl::Sleep(pc::Nanos wake) {
  if (wake != timer_armed_for) {
    itimerspec when{};
    if (wake != pc::kForever) {
      const pc::Nanos at = origin + wake;
      when.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
      when.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
    }
    timerfd_settime(timer_fd, wake == pc::kForever ? 0 : TFD_TIMER_ABSTIME, &when, nullptr);
    timer_armed_for = wake;
  }
  pollfd fds[2] = {{options.input_fd, POLLIN, 0}, {timer_fd, POLLIN, 0}};
  const int n = ppoll(fds, 2, nullptr, &ts::SleepMask());
  if (n <= 0) return false;  // a signal: the caller looks at the flags
  if (fds[1].revents & POLLIN) {
    std::uint64_t expirations = 0;
    if (read(timer_fd, &expirations, sizeof expirations) > 0) timer_armed_for = -1;
  }
  const short input = fds[0].revents;
  if ((input & (POLLHUP | POLLERR | POLLNVAL)) && !(input & POLLIN)) {
    throw pc::RunEnd{128 + SIGHUP, ""};
  }
  return (input & POLLIN) != 0;
}

// ---- TerminalHost ----

TerminalHost::TerminalHost() : TerminalHost(Options{}) {}

TerminalHost::TerminalHost(const Options& options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  m.origin = MonotonicNow();
  const char* env_term = std::getenv("TERM");
  m.term = !options.term.empty() ? options.term : env_term != nullptr ? env_term : "";
  if (auto problem = QuickTerminalProblem(options.input_fd, options.output_fd, m.term)) {
    throw TerminalError{*problem};
  }
  try {
    m.Start();
  } catch (...) {
    m.Stop();
    throw;
  }
}

TerminalHost::~TerminalHost() {
  try {
    Restore();
  } catch (...) {
  }
}

void TerminalHost::Restore() {
  impl_->Stop();
}

void TerminalHost::Attach(pc::Machine& machine) {
  machine.video.adapter =
      monochrome() ? pc::AdapterAnswers::MonochromeVga() : pc::AdapterAnswers::ColourVga();
#if QUILLMAR_HAVE_AUDIO
  Impl& m = *impl_;
  const AudioSetting setting = ParseAudioSetting(std::getenv("QUILLMAR_AUDIO"));
  machine.speaker.Attach(nullptr);
  if (m.audio) m.audio->Finish();
  if (setting.kind == AudioSetting::Kind::kDevice) {
    // The device opens while the title screen is drawn and read: sound systems take tens of
    // milliseconds to answer, and far longer to find that there is none.
    m.audio = std::make_unique<DeferredSpeaker>(
        [setting, origin = m.origin] { return OpenSpeakerOutput(setting, origin); });
  } else {
    m.audio = OpenSpeakerOutput(setting, m.origin);
  }
  machine.speaker.Attach(m.audio.get());
  m.audio_description = setting.kind == AudioSetting::Kind::kOff ? "off" : "none (no sound device)";
#else
  (void)machine;
#endif
}

bool TerminalHost::monochrome() const {
  return impl_->colours.depth() == ColourDepth::kMonochrome;
}

std::string TerminalHost::Description() const {
  const Impl& m = *impl_;
  std::string colours;
  switch (m.colours.depth()) {
    case ColourDepth::k256:
      colours = "256 colours";
      break;
    case ColourDepth::kSixteen:
      colours = "16 colours";
      break;
    case ColourDepth::kEight:
      colours = "8 colours";
      break;
    case ColourDepth::kMonochrome:
      colours = m.no_colour ? "monochrome (NO_COLOR)" : "monochrome";
      break;
  }
  return m.term + ", " + colours + ", " + (m.utf8 ? "UTF-8" : "ASCII") + ", " +
         std::to_string(m.columns) + " x " + std::to_string(m.rows) + ", sound " +
#if QUILLMAR_HAVE_AUDIO
         (m.audio ? m.audio->Describe() : m.audio_description);
#else
         m.audio_description;
#endif
}

std::size_t TerminalHost::wakeups() const {
  return impl_->wakeups;
}

pc::Nanos TerminalHost::Now() {
  return impl_->Now();
}

void TerminalHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  Impl& m = *impl_;
  if (!m.active) {
    // The terminal has been given back: no key can come any more.
    if (wake_on_key && deadline == pc::kForever) throw pc::RunEnd{1, "the terminal is gone\n"};
    while (m.Now() < deadline) {
      const pc::Nanos at = m.origin + deadline;
      timespec t{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
    }
    return;
  }
  m.HandleSignals(machine);
  // A wait shorter than a refresh (the score counts up in steps of a millisecond or two) shows
  // the screen only once the last frame is a refresh old; what the last steps drew goes out at
  // the next longer wait or look at the keyboard.
  const pc::Nanos start = m.Now();
  const bool brief = deadline > start && deadline - start < kRefreshPeriod;
  const auto present = [&] {
    if (!brief || m.Now() - m.last_frame >= kRefreshPeriod) m.Present(machine);
  };
  present();
  m.ReadKeys(machine, false);
  for (;;) {
    if (wake_on_key && machine.keyboard.HasKey()) return;
    const pc::Nanos now = m.Now();
    if (now >= deadline) return;
    pc::Nanos wake = deadline;
    if (m.blink_matters && !m.too_small && !m.suspended) {
      wake = std::min(wake, (now / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod);
    }
#if QUILLMAR_HAVE_AUDIO
    if (m.audio) wake = std::min(wake, m.audio->Service(now));
#endif
    const bool input = m.Sleep(wake);
    ++m.wakeups;
    m.HandleSignals(machine);
    if (input) m.ReadKeys(machine, true);
    present();
  }
}

int TerminalHost::RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) {
  Impl& m = *impl_;
  if (argv.empty() || !m.active) return -1;
  // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;

  m.Suspend();
  ts::BeginChild();
  const pid_t pid = fork();
  if (pid == 0) {
    ts::ResetForChild();
    if (m.saved_stderr >= 0) dup2(m.saved_stderr, STDERR_FILENO);
    execvp(args[0], args.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int status = -1;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof error)) {
      status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
  }
  close(report[0]);
  ts::EndChild();
  m.Resume();
  m.Present(machine);
  return status;
}

}  // namespace hosts
