// The PC made real in a web page (WebAssembly): video memory drawn with the VGA renderer onto the
// page's canvas, keys from the page's keyboard events, the speaker on WebAudio, the manual shown
// over the game. Every wait of the program unwinds to the browser once (ASYNCIFY) and comes back
// when its deadline has passed or, when it asks for keys, a key has come: at a prompt the page
// does no work. Blinking (text and cursor) is left to the page's compositor.
//
//   hosts::BrowserHost host(font);
//   pc::Machine machine(host, pc::Dos("/game"));
//   host.Attach(machine);
#pragma once

#include <vector>

#include "hosts/browser/browser_keys.h"
#include "hosts/common/narrator.h"
#include "hosts/vga/font.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/speaker.h"

namespace hosts {

// A VGA display shows a new picture 70 times a second.
inline constexpr pc::Nanos kRefreshPeriod = 1'000'000'000 / 70;

class BrowserHost : public pc::Host, public pc::SpeakerSink {
 public:
  explicit BrowserHost(vga::Font font);

  void Attach(pc::Machine& machine);

  // pc::Host
  pc::Nanos Now() override;
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  // Any program the game starts is its manual: the page shows it until the player closes it.
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  // pc::SpeakerSink
  void OnSpeaker(const pc::SpeakerChange& change) override;

 private:
  void TakeKeys(pc::Machine& machine);
  // Tells the page the prompt the program waits at, when it is another than the page knows.
  void TellPrompt(const pc::Machine& machine);
  // What the narrator tells of the screen, for the page's live regions, and the screen's label.
  void Tell(const pc::Machine& machine);
  void Present(const pc::Machine& machine, pc::Nanos now, pc::Nanos wait_start, pc::Nanos deadline);

  vga::Font font_;
  double origin_ms_;  // the page's clock at PC time 0
  PageKeys keys_;
  bool shown_once_ = false;
  pc::ScreenImage last_page_{};  // what the page shows
  pc::Cursor last_cursor_;
  pc::Nanos last_frame_ = 0;
  bool told_prompt_ = false;
  pc::Prompt last_prompt_ = pc::Prompt::kNone;
  int last_help_topic_ = 0;
  Narrator narrator_;
  std::string label_;
  std::vector<std::uint8_t> shown_;   // the picture with blinking text drawn
  std::vector<std::uint8_t> hidden_;  // the same with blinking text hidden
};

}  // namespace hosts
