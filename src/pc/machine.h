// The emulated PC as one object: video memory, keyboard, speaker, DOS services, and the host that
// makes them real. The console services work on it and on nothing else.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/prompt.h"
#include "pc/run_observer.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

struct Machine : private KeyListener {
  Machine(Host& host_in, Dos dos_in) : host(host_in), dos(std::move(dos_in)) {
    keyboard.listener = this;
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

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
  // Hears every key, wait and clock the run depends on (a record of the run); none by default.
  RunObserver* observer = nullptr;

  // The PC time as the program sees it. It moves only at the program's waits: to the deadline a
  // wait reached, or to the time of the last key that ended it, never to the moment the host
  // happened to come back. What the program computes between two waits therefore depends only on
  // its deadlines and its keys, in every host alike, and a record of the keys replays exactly.
  Nanos Now() const { return now_; }
  std::int64_t Ticks() const { return TickAt(now_); }
  void WaitUntil(Nanos deadline) { Wait(deadline, false); }
  void WaitUntilKeyOr(Nanos deadline) { Wait(deadline, true); }
  // Brings in the keys that have arrived, without waiting (and shows the screen).
  void Pump() { Wait(now_, false); }
  // The program looks for a key without waiting: like Pump, and a scripted host may hand over the
  // next key of its script here.
  void Look() { Wait(now_, true); }
  // How many waits the program has begun (the first is number 1); a record counts keys by them.
  std::uint64_t waits() const { return waits_; }
  // The time of day in nanoseconds since 1970, from the host (the shuffle's random seed).
  std::uint64_t TimeOfDay();
  // Before a file of the game folder is written: nothing the world can tell happens before its PC
  // time.
  void BeforeFileWrite() { host.CatchUp(*this); }

  // A byte of the PC's memory as the program may read it: the BIOS data area bytes it looks at
  // (0040:0063 controller port, 0040:004C page size, 0040:006C tick count, 0040:0017 keyboard
  // flags) and video page 0 at B800h or B000h. Everything else reads 0.
  std::uint8_t PeekByte(std::uint16_t segment, std::uint16_t offset);

 private:
  void Wait(Nanos deadline, bool wake_on_key);
  void KeyEntered(const Key& key, bool caps_lock) override;

  Nanos now_ = 0;
  std::uint64_t waits_ = 0;
  bool in_wait_ = false;
  Nanos wait_from_ = 0, wait_to_ = 0;  // the span of the wait under way
  bool key_in_wait_ = false;
  Prompt last_key_wait_ = Prompt::kNone;  // of the last wait for a key told to the observer
  Nanos last_key_at_ = 0;
};

}  // namespace pc
