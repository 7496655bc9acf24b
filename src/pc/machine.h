// The emulated PC as one object: video memory, keyboard, speaker, DOS services, and the host that
// makes them real. The console services work on it and on nothing else.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/prompt.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

struct Machine {
  Machine(Host& host_in, Dos dos_in) : host(host_in), dos(std::move(dos_in)) {}

  Host& host;
  Dos dos;
  VideoMemory video;
  Keyboard keyboard;
  Speaker speaker;
  // The program ends on a screen meant to stay where the PC leaves it (an error box): a host that
  // takes its picture away at the end leaves the screen's text behind instead.
  bool screen_stands = false;
  // The prompt the program waits at (set by the console's PromptScope), and the help page F1
  // shows there (0 where F1 shows none).
  Prompt prompt = Prompt::kNone;
  int help_topic = 0;

  Nanos Now() { return host.Now(); }
  std::int64_t Ticks() { return TickAt(host.Now()); }
  void WaitUntil(Nanos deadline) { host.Wait(*this, deadline, false); }
  void WaitUntilKeyOr(Nanos deadline) { host.Wait(*this, deadline, true); }
  // Brings in the keys that have arrived, without waiting (and shows the screen).
  void Pump() { host.Wait(*this, host.Now(), false); }
  // The program looks for a key without waiting: like Pump, and a scripted host may hand over the
  // next key of its script here.
  void Look() { host.Wait(*this, host.Now(), true); }
  // Before a file of the game folder is written: nothing the world can tell happens before its PC
  // time.
  void BeforeFileWrite() { host.CatchUp(*this); }

  // A byte of the PC's memory as the program may read it: the BIOS data area bytes it looks at
  // (0040:0063 controller port, 0040:004C page size, 0040:006C tick count, 0040:0017 keyboard
  // flags) and video page 0 at B800h or B000h. Everything else reads 0.
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);
};

}  // namespace pc
