// Private to the terminal host: no file outside hosts/terminal includes it (the public face is
// terminal_host.h). The inside of the terminal host, shared by its files: set-up and restore (terminal_setup.cpp),
// layout and the size message (terminal_layout.cpp), drawing (terminal_drawing.cpp), input
// (terminal_input.cpp), and waits, signals and suspending (terminal_wait.cpp).
#pragma once

#include <curses.h>
#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "hosts/common/bios_keys.h"
#include "hosts/common/blink_clock.h"
#include "hosts/common/deadline_wait.h"
#include "hosts/common/frame_pacing.h"
#include "hosts/common/run_ahead.h"
#include "hosts/terminal/colours.h"
#include "hosts/terminal/frame_writer.h"
#include "hosts/terminal/glyphs.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/kitty_keys.h"
#include "hosts/terminal/screen_diff.h"
#include "hosts/terminal/terminal_host.h"
#if QUILLMAR_HAVE_AUDIO
#include "hosts/audio/speaker_output.h"
#endif

namespace hosts {

// xterm sends Alt+letter as a character with the eighth bit set unless told to send Esc first;
// the mode is saved and put back around the run.
inline constexpr std::string_view kMetaSendsEscapeOn = "\033[?1036s\033[?1036h";
inline constexpr std::string_view kMetaSendsEscapeBack = "\033[?1036r";

struct TerminalHost::Impl {
  Options options;
  std::string term;
  // PC time; it stands still while the screen cannot be seen (too small a window, suspended).
  StoppableClock clock;
  // The program's time, ahead of the clock through pauses in which nothing shows (see Wait).
  RunAhead ahead{clock};
  // The one attached, for the screen it leaves standing at the end; cleared before the destructor
  // gives the terminal back, as the machine may be gone by then.
  pc::Machine* machine = nullptr;

  // The terminal.
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool active = false;
  bool suspended = false;  // the terminal is handed to the shell or another program
  bool signals_installed = false;
  bool have_termios = false;
  termios saved_termios{};
  int saved_stderr = -1;
  bool utf8 = false;
  bool no_colour = false;
  bool meta_escape = false;
  std::string block_cursor;
  std::string underline_cursor;
  std::string cursor_reset;
  std::string keypad_on;

  // Drawing.
  ColourScheme colours;
  GlyphTable glyphs = GlyphTable::Ascii();
  std::unique_ptr<Frame> front = std::make_unique<Frame>(UnknownFrame());
  std::unique_ptr<Frame> next = std::make_unique<Frame>(UnknownFrame());
  FrameWriter writer;
  FramePacing pacing;
  bool blink_matters = false;
  int blinking_cells = 0;  // whose look depends on the blink phase

  // Layout.
  int rows = 0;
  int columns = 0;
  int top = 0;
  int left = 0;
  bool too_small = false;
  bool message_shown = false;

  // Input.
  KeyDecoder decoder;
  bool kitty = false;        // the terminal reports keys by the kitty protocol
  bool typed_ahead = false;  // keys typed during the kitty question wait in ncurses to be read
  CapsLockFollower caps;     // the BIOS Caps Lock flag beside the keyboard's, where it is known
  pc::Keyboard* reading_for = nullptr;  // the keyboard of the machine whose keys are being read
  int empty_reads = 0;
  std::size_t wakeups = 0;

  // Sound.
  std::string audio_description = "none (built without SDL2)";
#if QUILLMAR_HAVE_AUDIO
  std::unique_ptr<SpeakerOutput> audio;
#endif
  bool audio_paused = false;

  // PC time as the program sees it: the clock, or where the program has been let run ahead to.
  pc::Nanos Now() const {
    return ahead.Now();
  }
  bool Visible() const {
    return !suspended && !too_small;
  }

  // terminal_setup.cpp
  void Start();
  void Stop();
  void SetUpColours();
  void SetUpCursorShapes();
  void SetUpWriter();
  void HandBack();
  void HideStderr();
  void ShowStderr();
  void ArmCrashReset();
  void LeaveScreenText();
  // terminal_layout.cpp
  void UpdateSize();
  void Invalidate();
  CursorState CursorOf(const pc::VideoMemory& video) const;
  void ShowSizeMessage();
  // terminal_drawing.cpp
  void Present(pc::Machine& machine);
  // The blink phase a frame drawn at `now` shows, by the VGA's blink clock (the terminal blinks
  // its own cursor): it counts only while something blinks.
  int BlinkPhaseAt(pc::Nanos now) const {
    return blink_matters && !BlinkAt(now).text_shown ? 1 : 0;
  }
  // Whether Present would draw anything: video memory, the cursor or the blink phase changed.
  bool PictureChanged(const pc::Machine& machine) const;
  // terminal_input.cpp
  void SetUpKeys();
  void SetUpKittyKeyboard();
  void ReadKeys(pc::Machine& machine, bool reported_ready);
  // terminal_wait.cpp
  void Suspend();
  void Resume();
  void HandleSignals(pc::Machine& machine);
  void FollowVisibility();
  // The sleeps of a wait, on the clock, until `deadline` (or a key, when `wake_on_key`), with keys
  // read and signals acted on as they come; `show` presents what changes meanwhile.
  void SleepThrough(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key, bool show);
  // Whether a pause to `deadline` may end at once, the program running ahead of the clock.
  bool MayRunAhead(pc::Machine& machine, pc::Nanos deadline);
  // Sleeps until the clock reaches where the program has run ahead to, before `why`.
  void CatchUp(pc::Machine& machine, RunAhead::Tell why);
};

}  // namespace hosts
