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
#include "hosts/common/frame_pacing.h"
#include "hosts/common/narrator.h"
#include "hosts/common/pc_clock.h"
#include "hosts/common/run_ahead.h"
#include "hosts/vga/font.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/speaker.h"

namespace hosts {

class BrowserHost : public pc::Host, public pc::SpeakerSink {
 public:
  explicit BrowserHost(vga::Font font);

  void Attach(pc::Machine& machine);

  // pc::Host
  pc::Nanos Now() override;
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  // Any program the game starts is its manual: the page shows it until the player closes it.
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  void CatchUp(pc::Machine& machine) override;
  // pc::SpeakerSink
  void OnSpeaker(const pc::SpeakerChange& change) override;

 private:
  // Brings in the keys that came by PC time `up_to`; later ones wait in the page's queue for a
  // later look, as a key typed after a look is not there at it.
  void TakeKeys(pc::Machine& machine, pc::Nanos up_to);
  // Tells the page the prompt the program waits at, when it is another than the page knows, at its
  // PC time: the keys it shows take effect from then on.
  void TellPrompt(pc::Machine& machine);
  // What the narrator tells of the screen, for the page's live regions, and the screen's label.
  void Tell(pc::Machine& machine);
  void Present(const pc::Machine& machine);
  // Sleeps, keys taken and nothing shown, until the clock gets to the program's time.
  void CatchUpFor(pc::Machine& machine, RunAhead::Tell why);

  // The page's clock (performance.now()) as the PC clock's source.
  class PageTime final : public TimeSource {
   public:
    pc::Nanos Monotonic() const override;
  };

  vga::Font font_;
  PageTime time_;
  StoppableClock clock_{time_};
  RunAhead ahead_{clock_};
  FramePacing pacing_;
  PageKeys keys_;
  bool told_prompt_ = false;
  pc::Prompt last_prompt_ = pc::Prompt::kNone;
  int last_help_topic_ = 0;
  Narrator narrator_;
  // What the narrator reads, as at its last look.
  struct NarratorInput {
    pc::ScreenImage page{};
    pc::Prompt prompt = pc::Prompt::kNone;
    std::uint64_t keys_taken = 0;
    bool screen_stands = false;
    bool operator==(const NarratorInput&) const = default;
  };
  bool narrated_ = false;
  NarratorInput narrated_input_;
  std::string label_;
  // The renderer's colour numbers for the rows drawn, and the page's two pictures as RGBA, which
  // the page puts on its canvases straight from this memory, only the box of cells that changed.
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> shown_;   // with blinking text drawn
  std::vector<std::uint8_t> hidden_;  // with blinking text hidden
  bool hidden_known_ = false;         // hidden_ holds the whole of the last picture
};

}  // namespace hosts
