// quillmar-probe: how a player checks a terminal before playing, and how the end-to-end tests check
// the terminal host. It draws a test pattern (every character, every colour pair, a blinking cell,
// a box in each frame style), shows the BIOS code of every key pressed and sounds a tone for it.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/terminal/terminal_host.h"
#include "pc/keyboard.h"

namespace {

constexpr int kTitle = 0x1F;  // bright white on blue
constexpr int kText = 0x07;
constexpr int kLabel = 0x03;   // cyan
constexpr int kStatus = 0x70;  // black on light grey
constexpr int kBlink = 0xCE;   // blinking bright yellow on red
constexpr int kToneHz = 880;
constexpr int kToneTicks = 2;
constexpr int kLeaveKey = 24;  // Ctrl+X

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif
#if QUILLMAR_HAVE_AUDIO
constexpr const char* kSoundBuild = "sound on the sound device (SDL2, loaded when it is there)";
#else
constexpr const char* kSoundBuild = "silent: built without SDL2, no sound output";
#endif
#if QUILLMAR_PROBE_WINDOW
constexpr const char* kWindowBuild = "the game also plays in a window (QUILLMAR_HOST=window)";
#else
constexpr const char* kWindowBuild = "no window host: the game plays in a terminal only";
#endif

constexpr const char* kUsage =
    "Usage: quillmar-probe [--help] [--version]\n"
    "Checks this terminal for Quillmar: draws every character, colour and frame\n"
    "the game uses and a blinking cell, shows the BIOS code of each key pressed\n"
    "and sounds a tone for it. It shows how keys are read too: by the kitty\n"
    "keyboard protocol, where letters follow Shift and the game's Caps Lock as on\n"
    "a PC, or as typed, where the keyboard's own Caps Lock must be off.\n"
    "Ctrl+X leaves.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and what this build can do, and exit\n"
    "\n"
    "Exit status: 0 when left with Ctrl+X, 1 when the terminal cannot be used,\n"
    "2 for a wrong command line, 128 + the signal when one ends it.\n";

std::string Hex(int value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    s[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return s;
}

std::string KeyName(const pc::Key& k) {
  if (k.character != 0) {
    switch (k.character) {
      case 27:
        return "Esc";
      case 13:
        return "Enter";
      case 9:
        return "Tab";
      case 8:
        return "Backspace";
      case 32:
        return "Space";
      default:
        break;
    }
    if (k.character < 27) return std::string("Ctrl+") + static_cast<char>('A' + k.character - 1);
    if (k.character < 127 && k.character > 32)
      return std::string("'") + static_cast<char>(k.character) + "'";
    return "character " + std::to_string(k.character);
  }
  struct Named {
    int scan;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {3, "Ctrl+2"},      {15, "Shift+Tab"},   {71, "Home"},      {72, "Up"},
      {73, "PgUp"},       {75, "Left"},        {77, "Right"},     {79, "End"},
      {80, "Down"},       {81, "PgDn"},        {82, "Ins"},       {83, "Del"},
      {115, "Ctrl+Left"}, {116, "Ctrl+Right"}, {117, "Ctrl+End"}, {118, "Ctrl+PgDn"},
      {119, "Ctrl+Home"}, {132, "Ctrl+PgUp"},  {141, "Ctrl+Up"},  {145, "Ctrl+Down"},
      {146, "Ctrl+Ins"},  {147, "Ctrl+Del"},   {133, "F11"},      {134, "F12"},
      {135, "Shift+F11"}, {136, "Shift+F12"},  {137, "Ctrl+F11"}, {138, "Ctrl+F12"},
      {139, "Alt+F11"},   {140, "Alt+F12"},    {148, "Ctrl+Tab"}, {165, "Alt+Tab"},
      {151, "Alt+Home"},  {152, "Alt+Up"},     {153, "Alt+PgUp"}, {155, "Alt+Left"},
      {157, "Alt+Right"}, {159, "Alt+End"},    {160, "Alt+Down"}, {161, "Alt+PgDn"},
      {162, "Alt+Ins"},   {163, "Alt+Del"},    {76, "keypad 5"},  {143, "Ctrl+keypad 5"},
  };
  for (const Named& n : kNames) {
    if (n.scan == k.scan) return n.name;
  }
  if (k.scan >= 59 && k.scan <= 68) return "F" + std::to_string(k.scan - 58);
  if (k.scan >= 84 && k.scan <= 93) return "Shift+F" + std::to_string(k.scan - 83);
  if (k.scan >= 94 && k.scan <= 103) return "Ctrl+F" + std::to_string(k.scan - 93);
  if (k.scan >= 104 && k.scan <= 113) return "Alt+F" + std::to_string(k.scan - 103);
  static constexpr char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  if (k.scan >= 16 && k.scan <= 50 && kLetters[k.scan - 16] != '\0') {
    return std::string("Alt+") + kLetters[k.scan - 16];
  }
  return "scan " + std::to_string(k.scan);
}

std::string Padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// A text of parts separated by ", " in rows of at most `width` characters, broken between parts,
// at most `max_rows` of them (a part longer than a row is cut).
std::vector<std::string> WrappedParts(const std::string& text, std::size_t width,
                                      std::size_t max_rows) {
  std::vector<std::string> rows(1);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(", ", at);
    end = end == std::string::npos ? text.size() : end + 2;
    std::string part = text.substr(at, end - at);
    at = end;
    if (!rows.back().empty() && rows.back().size() + part.size() > width + 1) {
      if (rows.size() == max_rows) break;
      rows.emplace_back();
    }
    rows.back() += part;
  }
  for (std::string& row : rows) {
    if (row.size() >= 2 && row.compare(row.size() - 2, 2, ", ") == 0) row.resize(row.size() - 1);
    if (row.size() > width) row.resize(width);
  }
  return rows;
}

void DrawPattern(console::Console& con, const hosts::TerminalHost& host) {
  con.ClearBox(1, 1, 25, 80, kText);
  con.ClearBox(1, 1, 1, 80, kTitle);
  con.PrintAt("Quillmar terminal probe", 1, 2, kTitle);
  const int monitor = con.DetectMonitor();
  const std::string display =
      std::string(console::IsMonochromeMonitor(monitor) ? "monochrome" : "colour") +
      " display (monitor code " + std::to_string(monitor) + ")";
  con.PrintAt(display, 1, 80 - static_cast<int>(display.size()), kTitle);

  con.PrintAt("Characters 00-FF", 2, 2, kLabel);
  for (int row = 0; row < 8; ++row) {
    con.PrintAt(Hex(row * 32, 2), 3 + row, 2, kLabel);
    for (int i = 0; i < 32; ++i) {
      con.PutVideoWord(static_cast<int>(pc::CellOffset(3 + row, 5 + 2 * i)), row * 32 + i, kText);
    }
  }

  con.PrintAt("Colours: background 0-7 down, foreground 0-F across", 12, 2, kLabel);
  for (int bg = 0; bg < 8; ++bg) {
    con.PrintAt("bg" + std::to_string(bg), 13 + bg, 2, kLabel);
    for (int fg = 0; fg < 16; ++fg) {
      con.PrintAt(" " + Hex(fg, 1) + " ", 13 + bg, 6 + 3 * fg, bg * 16 + fg);
    }
  }

  con.PrintAt("Frames", 12, 57, kLabel);
  for (int style = 1; style <= 4; ++style) {
    const int top = style <= 2 ? 13 : 17;
    const int left = style % 2 == 1 ? 57 : 63;
    con.DrawBox(top, left, top + 2, left + 4, style, kText);
    con.PrintAt(std::to_string(style), top + 1, left + 2, kText);
  }
  con.PrintAt("Blink", 12, 71, kLabel);
  con.PrintAt(" BLINK ", 14, 71, kBlink);

  con.PrintAt(
      host.kitty_keyboard()
          ? "Keys by the kitty protocol: letters follow Shift and the game's Caps Lock."
          : "Keys as typed: the keyboard's own Caps Lock must be off for the game's letters.",
      21, 2, kLabel);
  // The terminal's description in whole parts over the two rows above the status row, the
  // second only when one is not enough.
  const std::vector<std::string> rows = WrappedParts(host.Description(), 78, 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    con.PrintAt(rows[i], static_cast<int>(25 - rows.size() + i), 2, kLabel);
  }
  con.ClearBox(25, 1, 25, 80, kStatus);
  con.PrintAt(" Keys show their BIOS codes and sound a tone.  Ins: cursor shape.  Ctrl+X: leave",
              25, 1, kStatus);
}

// The key and the codes of the last few, on one row, so that the terminal's description has the
// two rows below it.
void ShowKey(console::Console& con, const pc::Key& k, int count, std::deque<std::string>& history) {
  const std::string line = "Key #" + std::to_string(count) + ": char " +
                           std::to_string(k.character) + " scan " + std::to_string(k.scan) + "  " +
                           KeyName(k);
  con.PrintAt("Last:", 22, 2, kLabel);
  con.PrintAt(Padded(line, 38), 22, 8, kText);
  history.push_back(std::to_string(k.character) + "/" + std::to_string(k.scan));
  constexpr std::size_t kCodesWidth = 26;
  std::string codes;
  for (;;) {
    codes.clear();
    for (const std::string& h : history) codes += (codes.empty() ? "" : " ") + h;
    if (codes.size() <= kCodesWidth) break;
    history.pop_front();
  }
  con.PrintAt("Codes:", 22, 47, kLabel);
  con.PrintAt(Padded(codes, kCodesWidth), 22, 54, kText);
}

[[noreturn]] void RunProbe(pc::Machine& machine, console::Console& con, hosts::TerminalHost& host) {
  DrawPattern(con, host);
  con.PrintAt("Last:", 22, 2, kLabel);
  con.PrintAt("press a key", 22, 9, kText);
  bool block = false;
  con.SetCursorShape(6, 7);
  con.MoveCursor(22, 60);
  con.SetCursorVisible(true);
  std::deque<std::string> history;
  for (int count = 1;; ++count) {
    con.IdleUntilKey();
    const pc::Key k = *machine.keyboard.Take();
    if (k.character == kLeaveKey) throw pc::RunEnd{0, ""};
    ShowKey(con, k, count, history);
    if (k.character == 0 && k.scan == static_cast<std::uint8_t>(pc::Scan::kIns)) {
      block = !block;
      con.SetCursorShape(block ? 0 : 6, 7);
    }
    con.Tone(kToneHz, kToneTicks);
  }
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    if (c == 'h') {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (c == 'V') {
      std::printf("quillmar-probe %s\n%s\n%s\n", QUILLMAR_VERSION, kSoundBuild, kWindowBuild);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    const std::string given =
        optopt != 0 ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1]);
    std::fprintf(stderr, "quillmar-probe: unknown option %s (try --help)\n", given.c_str());
    return 2;
  }
  if (optind < argc) {
    std::fprintf(stderr, "quillmar-probe: it takes no arguments (try --help)\n");
    return 2;
  }
  try {
    hosts::TerminalHost host;
    pc::Machine machine(host, pc::Dos(pc::Dos::GameFolderFromEnvironment()));
    host.Attach(machine);
    console::Console con(machine);
    try {
      RunProbe(machine, con, host);
    } catch (const pc::RunEnd& e) {
      host.Restore();
      if (!e.report.empty()) std::fprintf(stderr, "quillmar-probe: %s", e.report.c_str());
      return e.status;
    }
  } catch (const hosts::TerminalError& e) {
    std::fprintf(stderr, "quillmar-probe: %s\n", e.message.c_str());
    return 1;
  }
}
