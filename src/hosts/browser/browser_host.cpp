#include "hosts/browser/browser_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "hosts/common/pad_keys.h"
#include "hosts/vga/text_renderer.h"

// The page's side of the host (browser_library.js).
extern "C" {
double quillmar_page_clock();
void quillmar_start_clock(double origin_ms, double text_blink_ms, double cursor_blink_ms);
void quillmar_present(const std::uint8_t* page, const std::uint8_t* shown,
                      const std::uint8_t* hidden, int x, int y, int width, int height,
                      int cursor_row, int cursor_column, int first_line, int last_line,
                      int cursor_rgb);
void quillmar_sleep(double ms, int wake_on_key);
int quillmar_take_key(char* buffer, int size, double up_to_ms);
void quillmar_speaker(double at_ms, int on, double frequency);
void quillmar_show_manual();
void quillmar_prompt(const char* name, int help_topic, int any_key);
void quillmar_tell(const char* text, int kind);
void quillmar_label(const char* text);
}

namespace hosts {
namespace {

// A page key as the page hands it over: code, key and the modifier letters, a line each.
std::optional<PageKeyEvent> ParseKeyRecord(std::string_view record) {
  const auto first = record.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = record.find('\n', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  PageKeyEvent e;
  e.code = record.substr(0, first);
  e.key = record.substr(first + 1, second - first - 1);
  for (char flag : record.substr(second + 1)) {
    switch (flag) {
      case 's':
        e.shift = true;
        break;
      case 'c':
        e.ctrl = true;
        break;
      case 'a':
        e.alt = true;
        break;
      case 'g':
        e.alt_graph = true;
        break;
      case 'L':
        e.caps_lock = true;
        break;
      case 'v':
        e.on_screen = true;
        break;
      default:
        break;
    }
  }
  return e;
}

int Packed(vga::Rgb c) {
  return (c.r << 16) | (c.g << 8) | c.b;
}

constexpr std::size_t kRgbaBytes = std::size_t{vga::kWidth} * vga::kHeight * 4;

// The cells that changed: rows and columns from 1, empty when `last_row` < `first_row`.
struct CellBox {
  int first_row = 1;
  int last_row = pc::kRows;
  int first_column = 1;
  int last_column = pc::kColumns;
  bool empty() const { return last_row < first_row; }
};

// The smallest box around the cells in which `now` differs from `before`.
CellBox ChangedCells(const pc::ScreenImage& now, const pc::ScreenImage& before) {
  CellBox box{pc::kRows + 1, 0, pc::kColumns + 1, 0};
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::size_t at = pc::CellOffset(row, column);
      if (now[at] == before[at] && now[at + 1] == before[at + 1]) continue;
      box.first_row = std::min(box.first_row, row);
      box.last_row = row;
      box.first_column = std::min(box.first_column, column);
      box.last_column = std::max(box.last_column, column);
    }
  }
  return box;
}

// The colour numbers of the pixels of `box` as RGBA.
void ToRgba(const std::vector<std::uint8_t>& indices, const CellBox& box,
            std::vector<std::uint8_t>& rgba) {
  const std::size_t from_x = static_cast<std::size_t>(box.first_column - 1) * vga::kCellWidth;
  const std::size_t to_x = static_cast<std::size_t>(box.last_column) * vga::kCellWidth;
  for (int y = (box.first_row - 1) * vga::kCellHeight; y < box.last_row * vga::kCellHeight; ++y) {
    const std::size_t line = static_cast<std::size_t>(y) * vga::kWidth;
    for (std::size_t i = line + from_x; i < line + to_x; ++i) {
      const vga::Rgb c = vga::kPalette[indices[i] & 0x0F];
      std::uint8_t* out = &rgba[i * 4];
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = 255;
    }
  }
}

}  // namespace

pc::Nanos BrowserHost::PageTime::Monotonic() const {
  return static_cast<pc::Nanos>(std::llround(quillmar_page_clock() * 1e6));
}

BrowserHost::BrowserHost(vga::Font font)
    : font_(std::move(font)), indices_(vga::kIndexBytes), shown_(kRgbaBytes), hidden_(kRgbaBytes) {
  quillmar_start_clock(static_cast<double>(clock_.origin()) / 1e6, kTextBlinkPeriodMs,
                       kCursorBlinkPeriodMs);
}

void BrowserHost::Attach(pc::Machine& machine) {
  machine.speaker.Attach(this);
}

pc::Nanos BrowserHost::Now() {
  return ahead_.Now();
}

void BrowserHost::TakeKeys(pc::Machine& machine, pc::Nanos up_to) {
  char record[256];
  const double up_to_ms = static_cast<double>(clock_.origin() + up_to) / 1e6;
  for (;;) {
    const int length = quillmar_take_key(record, sizeof record, up_to_ms);
    if (length == 0) return;
    if (length < 0) continue;  // a record too long for any key the PC has
    const auto event = ParseKeyRecord(std::string_view(record, static_cast<std::size_t>(length)));
    if (!event) continue;
    if (event->code == "Pad") {
      // A pad's button is the key it stands for at the prompt the program waits at now.
      const auto button = PadButtonNamed(event->key);
      const auto key =
          button ? PadKey(machine.prompt, *button, machine.keyboard.caps_lock) : std::nullopt;
      if (key) machine.keyboard.Press(*key);
      continue;
    }
    if (const auto key = keys_.Translate(*event, machine.keyboard)) {
      machine.keyboard.Press(*key);
    }
  }
}

void BrowserHost::Present(const pc::Machine& machine) {
  const pc::VideoMemory& video = machine.video;
  if (!pacing_.Changed(video, 0)) return;
  // Both blink phases without the cursor; the page shows one or the other in time with the VGA's
  // blink and lays the cursor over them. Only the box around the cells that changed is drawn and
  // put on the page.
  CellBox box = pacing_.known() ? ChangedCells(video.page0, pacing_.page()) : CellBox{};
  const bool blinking = vga::HasBlinkingText(video.page0);
  // The hidden picture is kept only while something blinks: the first picture that blinks draws
  // both whole.
  if (blinking && !hidden_known_) box = CellBox{};
  if (!box.empty()) {
    vga::RenderIndices(video.page0, video.cursor, BlinkPhase{true, false}, font_, indices_,
                       box.first_row, box.last_row);
    ToRgba(indices_, box, shown_);
    if (blinking) {
      vga::RenderIndices(video.page0, video.cursor, BlinkPhase{false, false}, font_, indices_,
                         box.first_row, box.last_row);
      ToRgba(indices_, box, hidden_);
    }
  }
  hidden_known_ = blinking;
  const auto lines = vga::CursorLinesOf(video.cursor);
  int colour = -1;
  if (lines) {
    // A cursor in the colour of its cell's background changes no pixel: nothing to blink.
    const std::uint8_t attribute = video.Attr(video.cursor.row, video.cursor.column);
    const vga::Rgb foreground = vga::kPalette[attribute & 0x0F];
    if (!(foreground == vga::kPalette[(attribute >> 4) & 0x07])) colour = Packed(foreground);
  }
  // The box in pixels; none (the cursor alone moved) as an empty box.
  const int first_x = (box.first_column - 1) * vga::kCellWidth;
  const int first_y = (box.first_row - 1) * vga::kCellHeight;
  const int width = box.empty() ? 0 : (box.last_column - box.first_column + 1) * vga::kCellWidth;
  const int height = box.empty() ? 0 : (box.last_row - box.first_row + 1) * vga::kCellHeight;
  quillmar_present(video.page0.data(), shown_.data(), blinking ? hidden_.data() : nullptr, first_x,
                   first_y, width, height, video.cursor.row, video.cursor.column,
                   lines ? lines->first : 0, lines ? lines->last : 0, colour);
  pacing_.Shown(video, 0);
  pacing_.Sent(ahead_.Now());
}

void BrowserHost::TellPrompt(pc::Machine& machine) {
  if (told_prompt_ && machine.prompt == last_prompt_ && machine.help_topic == last_help_topic_) {
    return;
  }
  CatchUpFor(machine, RunAhead::Tell::kPicture);
  told_prompt_ = true;
  last_prompt_ = machine.prompt;
  last_help_topic_ = machine.help_topic;
  const std::string name(pc::PromptName(machine.prompt));
  quillmar_prompt(name.c_str(), machine.help_topic, pc::AnyKeyServes(machine.prompt) ? 1 : 0);
}

void BrowserHost::Tell(pc::Machine& machine) {
  // The narrator reads video memory, the prompt and the keys taken: with all of them as at the last
  // look it has nothing new to tell, and a look costs the page thousands of calls (each string it
  // builds goes through the exceptions' JavaScript), at every step of the spinner.
  const NarratorInput input{machine.video.page0, machine.prompt, machine.keyboard.Taken(),
                            machine.screen_stands};
  if (narrated_ && input == narrated_input_) return;
  narrated_ = true;
  narrated_input_ = input;
  // A screen the run leaves standing (an error box) is told whole, as the page keeps showing it.
  const std::vector<ToldLine> lines =
      machine.screen_stands ? narrator_.Finish(machine) : narrator_.Look(machine);
  // What is told of the screen goes out at its PC time, as its picture does.
  if (!lines.empty()) CatchUpFor(machine, RunAhead::Tell::kPicture);
  for (const ToldLine& line : lines) {
    quillmar_tell(line.text.c_str(), static_cast<int>(line.kind));
  }
  std::string label = narrator_.Label(machine);
  if (label != label_) {
    label_ = std::move(label);
    quillmar_label(label_.c_str());
  }
}

void BrowserHost::CatchUpFor(pc::Machine& machine, RunAhead::Tell why) {
  ahead_.CatchUp(why, [&](pc::Nanos to) {
    quillmar_sleep(std::ceil(static_cast<double>(to - clock_.Now()) / 1e6), 0);
    // A sleep may end late: keys that came after the program's time are for its next look.
    TakeKeys(machine, std::min(clock_.Now(), to));
  });
}

void BrowserHost::CatchUp(pc::Machine& machine) {
  CatchUpFor(machine, RunAhead::Tell::kFile);
}

void BrowserHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  // This wait takes the keys that came by its deadline, or by its start when it only looks (or
  // catches up): a key that comes while a late timer has not fired yet is for the next look.
  const pc::Nanos look_to = std::max(deadline, clock_.Now());
  TellPrompt(machine);
  Tell(machine);
  const pc::Nanos wait_start = Now();
  // A wait shorter than the display's refresh (the steps of the score's count-up) shows the screen
  // only once the last picture is a refresh old; what it drew goes out at a later wait.
  if (pacing_.Due(wait_start, wait_start, deadline)) {
    // What the program drew while it ran ahead is shown at its PC time, not before.
    if (pacing_.Changed(machine.video, 0)) CatchUpFor(machine, RunAhead::Tell::kPicture);
    Present(machine);
  }
  // Blinking is the compositor's: a pause sees nothing of it. A frame held back, or a change of
  // the speaker, is what could tell.
  PauseView view;
  if (pacing_.Changed(machine.video, 0)) view.picture_due = pacing_.NextFrame();
  if (!wake_on_key && ahead_.Pause(deadline, view)) return;
  if (ahead_.ahead() && !(wake_on_key && machine.keyboard.HasKey())) {
    ahead_.Caught(RunAhead::Tell::kLook);  // the sleeps below, on the clock, catch up
  }
  for (;;) {
    TakeKeys(machine, std::min(clock_.Now(), look_to));
    const pc::Nanos now = clock_.Now();
    if (!ahead_.ahead() && pacing_.Due(now, wait_start, deadline)) Present(machine);
    if (wake_on_key && machine.keyboard.HasKey()) return;
    if (now >= deadline) return;
    // The browser's timers may fire a fraction of a millisecond early: the loop sleeps again
    // until the deadline has really passed.
    const double ms =
        deadline == pc::kForever ? -1.0 : std::ceil(static_cast<double>(deadline - now) / 1e6);
    quillmar_sleep(ms, wake_on_key ? 1 : 0);
  }
}

int BrowserHost::RunProgram(pc::Machine& machine, const std::vector<std::string>&) {
  CatchUpFor(machine, RunAhead::Tell::kProgram);
  // Keys typed while the manual is shown are the manual's: the page keeps them from the game.
  quillmar_show_manual();
  return 0;
}

void BrowserHost::OnSpeaker(const pc::SpeakerChange& change) {
  quillmar_speaker(static_cast<double>(change.at) / 1e6, change.on ? 1 : 0, change.Frequency());
}

}  // namespace hosts
