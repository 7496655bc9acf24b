// Waiting: every wait of the game blocks in SDL until its deadline, the next blink change that
// shows, or an event; nothing wakes the process at a prompt where nothing blinks. A pause in which
// nothing can be seen or heard ends at once with the program's time set ahead of the clock, as in
// the terminal, and the program catches up before a look, a picture, a program, a file or the end.
#include <algorithm>
#include <cstdio>
#include <string>

#include "hosts/window/window_private.h"

namespace hosts {

bool WindowHost::Impl::MayRunAhead(const pc::Machine& machine, pc::Nanos deadline) {
  const pc::Nanos now = clock.Now();
  PauseView view;
  // Drawn and not shown yet: held back for the display's next refresh, or not shown at all.
  if (PictureChanged(machine)) view.picture_due = pending ? last_present + kRefreshPeriod : now;
  // Only a blink change that falls inside the pause could be seen.
  view.blinking = NextBlink(machine, now) < deadline;
#if QUILLMAR_HAVE_AUDIO
  if (audio) view.sound_due = audio->Service(now);
#endif
  return ahead.Pause(deadline, view);
}

void WindowHost::Impl::CatchUp(pc::Machine& machine, RunAhead::Tell why) {
  ahead.CatchUp(why, [&](pc::Nanos to) {
    SDL_Event event;
    const pc::Nanos now = clock.Now();
    const bool got =
        sdl->WaitEventTimeout(&event, MillisUntil(now, std::min(to, NextPadLook(now)))) == 1;
    ++wakeups;
    if (got) Handle(machine, event);
    LookAtPads();
    TakeEvents(machine);
    CheckQuit();
  });
}

void WindowHost::CatchUp(pc::Machine& machine) {
  if (impl_->open) impl_->CatchUp(machine, RunAhead::Tell::kFile);
}

void WindowHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  Impl& m = *impl_;
  if (m.speech) {
    for (const ToldLine& line : m.narrator.Look(machine)) m.speech->Say(line);
  }
  if (!m.open) {
    // The window has been closed: no key can come any more.
    if (wake_on_key && deadline == pc::kForever) throw pc::RunEnd{1, "the window is gone\n"};
    while (m.clock.Now() < deadline) SleepUntil(-1, m.clock.Now(), deadline, nullptr);
    return;
  }
  // A wait shorter than a refresh (the score counts up in steps of a millisecond or two) shows
  // the screen only once the last picture is a refresh old; the rest goes out at a longer wait.
  const pc::Nanos start = m.Now();
  const bool brief = deadline > start && deadline - start < kRefreshPeriod;
  const bool frame_due = !brief || start - m.last_present >= kRefreshPeriod;
  if (frame_due && m.ahead.ahead() && m.PictureChanged(machine)) {
    // What the program drew while it ran ahead is shown at its PC time, not before.
    m.CatchUp(machine, RunAhead::Tell::kPicture);
  }
  m.Present(machine, brief);
  if (!wake_on_key && m.MayRunAhead(machine, deadline)) return;
  // A wait that sleeps asks the display for its events as the sleep begins; one that does not
  // asks now.
  if (m.clock.Now() >= deadline || (wake_on_key && machine.keyboard.HasKey())) {
    m.PumpEvents(machine);
    m.CheckQuit();
    m.Present(machine, brief);  // what the events changed (a new size, an exposed window)
  }
  // The observer (a test's) hears when the game waits for a key and nothing else, so that it types
  // only once a prompt's beep is over and its keyboard buffer emptied.
  const bool key_only = wake_on_key && deadline == pc::kForever && !machine.keyboard.HasKey();
  if (key_only && m.observer != nullptr) m.observer->WaitingForKey(machine, true);
  struct KeyWaitEnd {
    WindowObserver* observer;
    const pc::Machine& machine;
    ~KeyWaitEnd() {
      if (observer != nullptr) observer->WaitingForKey(machine, false);
    }
  } key_wait_end{key_only ? m.observer : nullptr, machine};
  // The sleeps below are on the clock, to the deadline: they are the catching up of a look.
  if (m.ahead.ahead() && !(wake_on_key && machine.keyboard.HasKey())) {
    m.ahead.Caught(RunAhead::Tell::kLook);
  }
  for (;;) {
    if (wake_on_key && machine.keyboard.HasKey()) return;
    const pc::Nanos now = m.clock.Now();
    if (now >= deadline) return;
    pc::Nanos wake = std::min(deadline, m.NextBlink(machine, now));
    if (m.pending) wake = std::min(wake, m.last_present + kRefreshPeriod);
    wake = std::min(wake, m.NextPadLook(now));
#if QUILLMAR_HAVE_AUDIO
    if (m.audio) wake = std::min(wake, m.audio->Service(now));
#endif
    SDL_Event event;
    const bool got = m.sdl->WaitEventTimeout(&event, MillisUntil(now, wake)) == 1;
    ++m.wakeups;
    if (got) m.Handle(machine, event);
    m.LookAtPads();
    m.TakeEvents(machine);
    m.CheckQuit();
    // Past its deadline a brief wait shows what is pending; a wait for a key shows it at once.
    m.Present(machine, brief && m.clock.Now() < deadline);
  }
}

}  // namespace hosts
