// Running ahead of the clock: a pause in which nothing can be seen or heard ends at once, the PC
// time the program reads set to its end, so that pauses in a row cost one sleep. The program
// catches up with the clock (sleeps until the clock gets to its time) before anything the world
// could tell: a look at the keyboard (a key that came before the time it looks at is there), a
// picture shown, another program run, a file written, a signal acted on, the end. Every host keeps
// one, on its StoppableClock; how it sleeps while catching up (keys read, signals let in) is its
// own.
//
//   RunAhead ahead(clock);
//   if (!wake_on_key && ahead.Pause(deadline, {.blinking = b, .sound_due = s})) return;
//   ...
//   ahead.CatchUp(RunAhead::Tell::kPicture, sleeper);  Present();  // a picture at its PC time
//   ahead.CatchUp(RunAhead::Tell::kLook, [&](pc::Nanos to) { SleepThrough(to); });
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "hosts/common/pc_clock.h"

namespace hosts {

// What a host knows of a pause it is asked for: anything that could be seen or heard before its
// end.
struct PauseView {
  bool hidden = false;    // the screen cannot be seen (the clock stands still meanwhile)
  bool blinking = false;  // the screen changes by itself meanwhile
  // When what the program drew and is not shown yet goes out (a frame held back until the
  // display's next refresh); pc::kForever when everything drawn is shown.
  pc::Nanos picture_due = pc::kForever;
  pc::Nanos sound_due = pc::kForever;  // when the sound output next wants its service
};

class RunAhead {
 public:
  // What the world could tell, and so what the program catches up for.
  enum class Tell { kLook, kPicture, kProgram, kFile, kSignal, kEnd };
  static constexpr std::size_t kTells = 6;

  // How far the program may run ahead of the clock: two ticks (and a millisecond), so that the
  // spinner's two pauses a step cost one sleep. It bounds how late a signal is acted on.
  static pc::Nanos Limit() { return pc::TickStart(2) + pc::kNanosPerMilli; }

  explicit RunAhead(const StoppableClock& clock, pc::Nanos limit = Limit())
      : clock_(clock), limit_(limit) {}

  // PC time as the program sees it: the clock's, or where a pause let it run ahead to.
  pc::Nanos Now() const {
    const pc::Nanos clock = clock_.Now();
    return clock > to_ ? clock : to_;
  }
  // The program's time is ahead of the clock.
  bool ahead() const { return clock_.Now() < to_; }
  // Where the clock must get to before the world may tell anything (the clock's own time when the
  // program is not ahead).
  pc::Nanos Target() const { return Now(); }

  // A pause to `deadline`: true when it ended at once, the program's time set to the deadline.
  // It runs ahead only when nothing in `view` could tell, and never past the limit.
  bool Pause(pc::Nanos deadline, const PauseView& view);
  // Sleeps through `sleep_until` (called with the target, perhaps more than once: a sleep may end
  // early, or the clock stand still in it) until the clock has got to the program's time.
  void CatchUp(Tell why, const std::function<void(pc::Nanos)>& sleep_until);
  // The catching up is the host's own (a sleep that already reads keys); counted as `why`.
  void Caught(Tell why) { ++catch_ups_[static_cast<std::size_t>(why)]; }

  // How many pauses ended at once, and how many catch-ups each reason needed (only those that had
  // anything to catch up).
  std::size_t pauses_ahead() const { return pauses_ahead_; }
  std::size_t catch_ups(Tell why) const { return catch_ups_[static_cast<std::size_t>(why)]; }

 private:
  const StoppableClock& clock_;
  pc::Nanos limit_;
  pc::Nanos to_ = 0;
  std::size_t pauses_ahead_ = 0;
  std::array<std::size_t, kTells> catch_ups_{};
};

}  // namespace hosts
