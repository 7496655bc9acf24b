// The text console services of the game: the screen writers (direct cell writers and cursor-based
// output), keys, ticks and sounds, and numbers printed through masks. They are the only way the
// game touches the emulated PC. Rows and columns are 1-based; arguments are used through their low
// byte as the PC program used them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/music.h"
#include "pc/machine.h"

namespace console {

using pc::ScreenImage;

// The style argument of DrawBox.
enum FrameStyle : int {
  kSingleFrame = 1,
  kDoubleFrame = 2,
  kDoubleHorizontal = 3,
  kDoubleVertical = 4
};

inline constexpr int kKeepAttribute = 255;  // direct writers: write characters only

// KeyCode values the game tests.
inline constexpr std::int16_t kKeyEsc = 27;
inline constexpr std::int16_t kKeyF1 = -59;
inline constexpr std::int16_t kKeyF2 = -60;
inline constexpr std::int16_t kKeyF5 = -63;
inline constexpr std::int16_t kKeyAltN = -49;

// Monitor codes of DetectMonitor that mean a monochrome display.
bool IsMonochromeMonitor(int code);

struct VideoState {
  std::uint16_t video_segment = 0;  // 0 until the adapter is detected
  std::uint16_t retrace_port = 0;
  std::uint16_t monitor_code = 0;
};

class Console {
 public:
  explicit Console(pc::Machine& machine) : m_(machine) {}
  pc::Machine& machine() { return m_; }

  // ---- Video: adapter and direct cell writers (never move the cursor) ----
  int DetectMonitor();
  const VideoState& video_state() const { return video_; }
  void PrintAt(std::string_view text, int row, int column, int attribute);
  void PrintAtCursor(std::string_view text, int attribute, int page);
  void ClearBox(int top, int left, int bottom, int right, int attribute);
  void DrawBox(int top, int left, int bottom, int right, int style, int attribute);
  // The rectangle's cells packed row by row; the buffer must hold 2 bytes per cell (a shorter one
  // gets only what fits).
  void SaveRegion(int top, int left, int bottom, int right, std::span<std::uint8_t> buffer);
  void RestoreRegion(int top, int left, int bottom, int right,
                     std::span<const std::uint8_t> buffer);
  void SaveScreen(ScreenImage& image) { SaveRegion(1, 1, 25, 80, image); }
  void RestoreScreen(const ScreenImage& image) { RestoreRegion(1, 1, 25, 80, image); }
  void PutVideoByte(int offset, int character);
  void PutVideoWord(int offset, int character, int attribute);
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);

  // ---- Video: cursor-based output in the current colour ----
  // A row or column left out keeps its current value.
  void MoveCursor(std::optional<int> row, std::optional<int> column);
  void MoveCursor(int row, int column) {
    MoveCursor(std::optional<int>(row), std::optional<int>(column));
  }
  void SetColour(int foreground, int background);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void ClearScreen();
  int CursorRow() const;
  int CursorColumn() const;
  void SetCursorShape(int start_line, int end_line);
  void SetCursorVisible(bool visible);

  // ---- Keys ----
  // Throws away keys typed ahead, then waits for a fresh key: its character code, or minus its scan
  // code for a key without a character.
  std::int16_t WaitKey();
  // The next waiting key, never waiting: "" for none, one character, or "\0" and the scan code.
  std::string PollKey();
  // Sleeps until a key is waiting (the key stays waiting). For loops that poll for a key: they call
  // this when PollKey came back empty instead of spinning.
  void IdleUntilKey();
  void CapsLockOn();

  // ---- Timing ----
  void PauseTicks(int ticks);
  // What `ticks` one-tick pauses do with a look at the keyboard after each, when the looks would
  // find nothing until a key comes: pauses until the tick boundary after which the first key is
  // waiting (one tick at least), or `ticks` have passed, and gives the number of ticks paused. In
  // one sleep, where a look after every tick would wake the program each tick.
  int PauseTicksUntilKey(int ticks);
  std::uint32_t CalibrateDelay();
  void BusyDelay(std::uint16_t units, std::uint32_t calibration);

  // ---- Sound ----
  void Tone(int frequency, int ticks);
  void SoundEffect(int effect);
  void PlayMusic(std::string_view music);

  // ---- Files ----
  bool FileExists(std::string_view name);
  // The game folder's lock, waited for on this screen while another game holds it: after a moment
  // row 25 says so (and goes again when the wait ends), Esc then stops waiting, which ends the run
  // before anything is written; the quit signals end it as at every wait.
  pc::FolderLock LockFolder();

  // ---- Numbers through masks ----
  void PrintUsing(std::string_view mask, double value);
  void FormatAt(std::string_view number_text, std::string_view mask, int text_attribute,
                int number_attribute, int page, int row, int column);

 private:
  void Store(std::size_t offset, std::uint8_t character, int attribute);  // 255 keeps attribute
  void ScrollUp();

  pc::Machine& m_;
  VideoState video_;
  MusicSettings music_;  // what one music string leaves to the next
};

// Tells the host which prompt the program waits at for as long as the scope lasts, and puts back
// the one before (a help page opened from a prompt returns to it).
class PromptScope {
 public:
  PromptScope(Console& con, pc::Prompt prompt, int help_topic = 0)
      : machine_(con.machine()), prompt_(machine_.prompt), help_topic_(machine_.help_topic) {
    machine_.prompt = prompt;
    machine_.help_topic = help_topic;
  }
  ~PromptScope() {
    machine_.prompt = prompt_;
    machine_.help_topic = help_topic_;
  }
  PromptScope(const PromptScope&) = delete;
  PromptScope& operator=(const PromptScope&) = delete;

 private:
  pc::Machine& machine_;
  pc::Prompt prompt_;
  int help_topic_;
};

// The number-to-text conversion of the PC's BASIC: a blank (or "-"), the digits, and a trailing
// blank is not included. 500 gives " 500", -5 gives "-5".
std::string NumberText(double value);
// What PrintUsing writes for a value through a mask of "#" with at most one ",".
std::string FormatUsing(std::string_view mask, double value);

// One character that FormatAt stores: its place counted from the mask's first character (negative
// when an overflowing number runs left of the mask), and whether it takes the number attribute
// (the field) or the text attribute (the mask's literal characters).
struct MaskedCell {
  int offset = 0;
  char character = ' ';
  bool in_field = false;
  bool operator==(const MaskedCell&) const = default;
};
// Everything FormatAt stores for a number text through a mask, in storing order: a later cell at
// the same place overwrites an earlier one. Empty for a mask without a field.
std::vector<MaskedCell> LayOutMaskedNumber(std::string_view number_text, std::string_view mask);

}  // namespace console
