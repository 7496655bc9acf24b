#include "hosts/browser/browser_host.h"

#include <emscripten.h>

#include <cmath>
#include <string>

#include "hosts/common/pad_keys.h"
#include "hosts/vga/text_renderer.h"

// The page's side of the host (browser_library.js).
extern "C" {
double quillmar_page_clock();
void quillmar_start_clock(double origin_ms, double text_blink_ms, double cursor_blink_ms);
void quillmar_present(const std::uint8_t* page, const std::uint8_t* shown,
                      const std::uint8_t* hidden, int cursor_row, int cursor_column, int first_line,
                      int last_line, int cursor_rgb);
void quillmar_sleep(double ms, int wake_on_key);
int quillmar_take_key(char* buffer, int size);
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

}  // namespace

BrowserHost::BrowserHost(vga::Font font)
    : font_(std::move(font)),
      origin_ms_(quillmar_page_clock()),
      shown_(vga::kImageBytes),
      hidden_(vga::kImageBytes) {
  quillmar_start_clock(origin_ms_, kTextBlinkPeriodMs, kCursorBlinkPeriodMs);
}

void BrowserHost::Attach(pc::Machine& machine) {
  machine.speaker.Attach(this);
}

pc::Nanos BrowserHost::Now() {
  return static_cast<pc::Nanos>(std::llround((quillmar_page_clock() - origin_ms_) * 1e6));
}

void BrowserHost::TakeKeys(pc::Machine& machine) {
  char record[256];
  for (;;) {
    const int length = quillmar_take_key(record, sizeof record);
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

void BrowserHost::Present(const pc::Machine& machine, pc::Nanos now, pc::Nanos wait_start,
                          pc::Nanos deadline) {
  const pc::VideoMemory& video = machine.video;
  const pc::Cursor& c = video.cursor;
  const bool changed = !shown_once_ || video.page0 != last_page_ || c.row != last_cursor_.row ||
                       c.column != last_cursor_.column || c.start_line != last_cursor_.start_line ||
                       c.end_line != last_cursor_.end_line || c.visible != last_cursor_.visible;
  if (!changed) return;
  // A wait shorter than the display's refresh (the steps of the score's count-up) shows the screen
  // only once the last picture is a refresh old; what it drew goes out at a later wait.
  const bool brief = deadline > wait_start && deadline - wait_start < kRefreshPeriod;
  if (brief && now - last_frame_ < kRefreshPeriod) return;
  // Both blink phases without the cursor; the page shows one or the other in time with the VGA's
  // blink and lays the cursor over them.
  vga::Render(video.page0, video.cursor, BlinkPhase{true, false}, font_, shown_);
  const bool blinking = vga::HasBlinkingText(video.page0);
  if (blinking) vga::Render(video.page0, video.cursor, BlinkPhase{false, false}, font_, hidden_);
  const auto lines = vga::CursorLinesOf(video.cursor);
  int colour = -1;
  if (lines) {
    // A cursor in the colour of its cell's background changes no pixel: nothing to blink.
    const std::uint8_t attribute = video.Attr(video.cursor.row, video.cursor.column);
    const vga::Rgb foreground = vga::kPalette[attribute & 0x0F];
    if (!(foreground == vga::kPalette[(attribute >> 4) & 0x07])) colour = Packed(foreground);
  }
  quillmar_present(video.page0.data(), shown_.data(), blinking ? hidden_.data() : nullptr,
                   video.cursor.row, video.cursor.column, lines ? lines->first : 0,
                   lines ? lines->last : 0, colour);
  shown_once_ = true;
  last_page_ = video.page0;
  last_cursor_ = video.cursor;
  last_frame_ = now;
}

void BrowserHost::TellPrompt(const pc::Machine& machine) {
  if (told_prompt_ && machine.prompt == last_prompt_ && machine.help_topic == last_help_topic_) {
    return;
  }
  told_prompt_ = true;
  last_prompt_ = machine.prompt;
  last_help_topic_ = machine.help_topic;
  const std::string name(pc::PromptName(machine.prompt));
  quillmar_prompt(name.c_str(), machine.help_topic, pc::AnyKeyServes(machine.prompt) ? 1 : 0);
}

void BrowserHost::Tell(const pc::Machine& machine) {
  // A screen the run leaves standing (an error box) is told whole, as the page keeps showing it.
  const std::vector<ToldLine> lines =
      machine.screen_stands ? narrator_.Finish(machine) : narrator_.Look(machine);
  for (const ToldLine& line : lines) {
    quillmar_tell(line.text.c_str(), static_cast<int>(line.kind));
  }
  std::string label = narrator_.Label(machine);
  if (label != label_) {
    label_ = std::move(label);
    quillmar_label(label_.c_str());
  }
}

void BrowserHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  TellPrompt(machine);
  Tell(machine);
  const pc::Nanos wait_start = Now();
  for (;;) {
    TakeKeys(machine);
    const pc::Nanos now = Now();
    Present(machine, now, wait_start, deadline);
    if (wake_on_key && machine.keyboard.HasKey()) return;
    if (now >= deadline) return;
    // The browser's timers may fire a fraction of a millisecond early: the loop sleeps again
    // until the deadline has really passed.
    const double ms =
        deadline == pc::kForever ? -1.0 : std::ceil(static_cast<double>(deadline - now) / 1e6);
    quillmar_sleep(ms, wake_on_key ? 1 : 0);
  }
}

int BrowserHost::RunProgram(pc::Machine&, const std::vector<std::string>&) {
  // Keys typed while the manual is shown are the manual's: the page keeps them from the game.
  quillmar_show_manual();
  return 0;
}

void BrowserHost::OnSpeaker(const pc::SpeakerChange& change) {
  quillmar_speaker(static_cast<double>(change.at) / 1e6, change.on ? 1 : 0, change.Frequency());
}

}  // namespace hosts
