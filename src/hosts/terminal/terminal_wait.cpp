// The waits of the PC in a terminal, and what may happen during them: each sleep is one ppoll to
// the deadline, through which the signals come in too; quit, suspend, continue and resize are
// acted on as it returns. While the screen cannot be seen, the PC's clock stands still. A pause
// in which nothing can be seen or heard ends at once with the PC clock set ahead (MayRunAhead).
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "hosts/terminal/signals.h"
#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"

namespace hosts {
namespace ts = terminal_signals;

void TerminalHost::Impl::FollowVisibility() {
  // A record of the run keeps the stops (the PC saw none of them).
  pc::RunObserver* observer = machine != nullptr ? machine->observer : nullptr;
  if (Visible()) {
    if (observer != nullptr && clock.stopped()) observer->ClockStarted(clock.Now());
    clock.Start();
#if QUILLMAR_HAVE_AUDIO
    if (audio_paused && audio) audio->Resume();
#endif
    audio_paused = false;
  } else {
    if (observer != nullptr && !clock.stopped()) observer->ClockStopped(clock.Now());
    clock.Stop();
#if QUILLMAR_HAVE_AUDIO
    if (!audio_paused && audio) audio->Pause();
#endif
    audio_paused = true;
  }
}

void TerminalHost::Impl::Suspend() {
  if (suspended) return;
  HandBack();
  if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeBack);
  if (kitty) Emit(options.output_fd, kKittyOff);
  endwin();
  suspended = true;
  FollowVisibility();
}

void TerminalHost::Impl::Resume() {
  // The next doupdate takes the terminal back (program mode, alternate screen); the keypad mode
  // ncurses would only send at its next key read, so it goes out now with the redraw.
  suspended = false;
  Emit(options.output_fd, keypad_on);
  if (meta_escape) Emit(options.output_fd, kMetaSendsEscapeOn);
  if (kitty) Emit(options.output_fd, kKittyOn);
  UpdateSize();
}

void TerminalHost::Impl::HandleSignals(pc::Machine& machine) {
  if (const int sig = ts::TakeQuit()) throw pc::RunEnd{128 + sig, ""};
  bool redraw = false;
  if (ts::TakeSuspend()) {
    Suspend();
    ts::StopSelf();
    Resume();
    redraw = true;
  }
  if (ts::TakeContinue() && !redraw) {
    // Stopped from outside (SIGSTOP): the screen may have been written over meanwhile.
    Emit(options.output_fd, keypad_on);
    UpdateSize();
    redraw = true;
  }
  if (ts::TakeResize()) {
    UpdateSize();
    redraw = true;
  }
  // While the program is ahead of the clock, video memory may hold a picture whose time has not
  // come: it is drawn again by the wait that catches up with it. The size message goes out at once.
  if (redraw && (too_small || !ahead.ahead())) Present(machine);
}

void TerminalHost::Impl::SleepThrough(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key,
                                      bool show) {
  const pc::Nanos start = Now();
  const auto present = [&] {
    if (show && !ahead.ahead() && pacing.Due(Now(), start, deadline)) Present(machine);
  };
  for (;;) {
    const pc::Nanos now = clock.Now();
    // A wait that is over already still looks at the input once, without sleeping.
    const bool over = now >= deadline || (wake_on_key && machine.keyboard.HasKey());
    pc::Nanos wake = over ? now : deadline;
    if (!over && !Visible()) {
      wake = pc::kForever;  // no PC time passes: only input and signals end the sleep
    } else if (!over) {
      if (blink_matters) wake = std::min(wake, NextBlinkChange(now, false, true));
#if QUILLMAR_HAVE_AUDIO
      if (audio) wake = std::min(wake, audio->Service(now));
#endif
    }
    const SleepResult slept = SleepUntil(options.input_fd, now, wake, &ts::SleepMask());
    if (!over) ++wakeups;
    if (slept.hangup) throw pc::RunEnd{128 + SIGHUP, ""};
    HandleSignals(machine);
    if (slept.input || std::exchange(typed_ahead, false)) ReadKeys(machine, slept.input);
    present();
    if (over || (wake_on_key && machine.keyboard.HasKey()) || clock.Now() >= deadline) return;
  }
}

bool TerminalHost::Impl::MayRunAhead(pc::Machine& machine, pc::Nanos deadline) {
  PauseView view;
  view.hidden = !Visible();
  view.blinking = blink_matters;
  // Drawn and not shown yet: a frame held back for the display's next refresh.
  if (PictureChanged(machine)) view.picture_due = pacing.NextFrame();
#if QUILLMAR_HAVE_AUDIO
  if (audio) view.sound_due = audio->Service(clock.Now());
#endif
  return ahead.Pause(deadline, view);
}

void TerminalHost::Impl::CatchUp(pc::Machine& machine, RunAhead::Tell why) {
  ahead.CatchUp(why, [&](pc::Nanos to) { SleepThrough(machine, to, false, false); });
}

void TerminalHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  Impl& m = *impl_;
  if (!m.active) {
    // The terminal has been given back: no key can come any more.
    if (wake_on_key && deadline == pc::kForever) throw pc::RunEnd{1, "the terminal is gone\n"};
    while (m.clock.Now() < deadline) SleepUntil(-1, m.clock.Now(), deadline, nullptr);
    return;
  }
  const pc::Nanos start = m.Now();
  if (m.pacing.Due(start, start, deadline)) {
    // What the program drew while it ran ahead is shown at its PC time, not before.
    if (m.PictureChanged(machine)) m.CatchUp(machine, RunAhead::Tell::kPicture);
    m.Present(machine);
  }
  if (!wake_on_key && m.MayRunAhead(machine, deadline)) return;
  // The sleep to the deadline, on the clock, is the catching up of a look at the keyboard: it finds
  // the keys that came before the PC time it looks at. A key already waiting is taken at once.
  if (m.ahead.ahead() && !(wake_on_key && machine.keyboard.HasKey())) {
    m.ahead.Caught(RunAhead::Tell::kLook);
  }
  m.SleepThrough(machine, deadline, wake_on_key, true);
}

void TerminalHost::CatchUp(pc::Machine& machine) {
  if (impl_->active) impl_->CatchUp(machine, RunAhead::Tell::kFile);
}

int TerminalHost::RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) {
  Impl& m = *impl_;
  if (argv.empty() || !m.active) return -1;
  m.CatchUp(machine, RunAhead::Tell::kProgram);
  m.Suspend();
  const int status = ts::RunChild(argv, m.saved_stderr);
  m.Resume();
  m.Present(machine);
  return status;
}

}  // namespace hosts
