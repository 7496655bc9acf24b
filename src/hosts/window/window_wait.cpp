// Waiting: every wait of the game blocks in SDL until its deadline, the next blink change that
// shows, or an event; nothing wakes the process at a prompt where nothing blinks.
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "hosts/window/window_impl.h"

namespace hosts {

void WindowHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  Impl& m = *impl_;
  if (!m.open) {
    // The window has been closed: no key can come any more.
    if (wake_on_key && deadline == pc::kForever) throw pc::RunEnd{1, "the window is gone\n"};
    while (m.Now() < deadline) {
      const pc::Nanos at = m.origin + deadline;
      timespec t{static_cast<time_t>(at / 1'000'000'000), static_cast<long>(at % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
    }
    return;
  }
  // A wait shorter than a refresh (the score counts up in steps of a millisecond or two) shows
  // the screen only once the last picture is a refresh old; the rest goes out at a longer wait.
  // With the trace on, a file says when the game waits for a key and nothing else, so that a test
  // types only once a prompt's beep is over and its keyboard buffer emptied.
  const bool key_only = wake_on_key && deadline == pc::kForever && !m.trace_folder.empty();
  struct KeyWaitMark {
    std::string path;
    ~KeyWaitMark() {
      if (!path.empty()) std::remove(path.c_str());
    }
  } mark;
  const pc::Nanos start = m.Now();
  const bool brief = deadline > start && deadline - start < kRefreshPeriod;
  m.PumpEvents(machine);
  m.CheckQuit();
  m.Present(machine, brief);
  if (key_only && !machine.keyboard.HasKey()) {
    mark.path = m.trace_folder + "/waiting-for-key";
    if (std::FILE* f = std::fopen(mark.path.c_str(), "w")) std::fclose(f);
  }
  for (;;) {
    if (wake_on_key && machine.keyboard.HasKey()) return;
    const pc::Nanos now = m.Now();
    if (now >= deadline) return;
    pc::Nanos wake = std::min(deadline, m.NextBlink(machine, now));
    if (m.pending) wake = std::min(wake, m.last_present + kRefreshPeriod);
#if QUILLMAR_HAVE_AUDIO
    if (m.audio) wake = std::min(wake, m.audio->Service(now));
#endif
    int timeout = -1;  // SDL's "until an event"
    if (wake != pc::kForever) {
      const pc::Nanos millis = (std::max<pc::Nanos>(wake - now, 0) + 999'999) / 1'000'000;
      timeout = static_cast<int>(std::min<pc::Nanos>(millis, INT_MAX));
    }
    SDL_Event event;
    const bool got = m.sdl->WaitEventTimeout(&event, timeout) == 1;
    ++m.wakeups;
    if (got) {
      m.Handle(machine, event);
      m.PumpEvents(machine);
    }
    m.CheckQuit();
    // Past its deadline a brief wait shows what is pending; a wait for a key shows it at once.
    m.Present(machine, brief && m.Now() < deadline);
  }
}

}  // namespace hosts
