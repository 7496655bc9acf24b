#include "hosts/common/run_ahead.h"

namespace hosts {

bool RunAhead::Pause(pc::Nanos deadline, const PauseView& view) {
  // Nothing the program does until its next wait can be seen or heard before that wait, and PC
  // time is all it can read meanwhile. A picture held back for the display's next refresh (the
  // steps of a count-up) lets the pauses before that refresh run ahead: one sleep a frame shown. A
  // hidden screen stops the clock: there the pause is slept, so that the program goes on when the
  // screen is back, not before.
  const pc::Nanos clock = clock_.Now();
  if (deadline <= Now() || view.hidden || view.blinking) return false;
  if (deadline - clock > limit_ || view.sound_due < deadline || view.picture_due < deadline) {
    return false;
  }
  to_ = deadline;
  ++pauses_ahead_;
  return true;
}

void RunAhead::CatchUp(Tell why, const std::function<void(pc::Nanos)>& sleep_until) {
  if (!ahead()) return;
  Caught(why);
  while (clock_.Now() < to_) sleep_until(to_);
}

}  // namespace hosts
