// Time and waits for the hosts that make the PC real: a PC clock on the monotonic clock that can
// stand still while the screen cannot be seen, and one ppoll that sleeps to a deadline, looks at
// the input and lets signals in.
//
//   StoppableClock clock;                      // PC time 0 is now
//   clock.Stop(); ... clock.Start();           // no PC time passes in between
//   SleepResult r = SleepUntil(fd, clock.Now(), deadline, &mask);
#pragma once

#include <signal.h>

#include "pc/clock.h"

namespace hosts {

// CLOCK_MONOTONIC in nanoseconds.
pc::Nanos MonotonicNow();

class StoppableClock {
 public:
  StoppableClock() : origin_(MonotonicNow()) {}

  pc::Nanos Now() const { return stopped_ ? stopped_at_ : MonotonicNow() - origin_; }
  // Idempotent both: a second Stop keeps the first one's time.
  void Stop();
  void Start();
  bool stopped() const { return stopped_; }
  // The CLOCK_MONOTONIC time of PC time 0, as it was at the start (before any stop).
  pc::Nanos first_origin() const { return first_origin_; }

 private:
  pc::Nanos origin_;
  pc::Nanos first_origin_ = origin_;
  pc::Nanos stopped_at_ = 0;
  bool stopped_ = false;
};

// How long to sleep from `now` to `deadline`, never less: 0 for a deadline already past, -1 for
// pc::kForever. In whole milliseconds rounded up, for waits that count in milliseconds.
int MillisUntil(pc::Nanos now, pc::Nanos deadline);

struct SleepResult {
  bool input = false;   // input is waiting on the descriptor
  bool hangup = false;  // the descriptor has gone away with nothing left to read
};

// One ppoll on `fd` (or on nothing when it is negative) until `deadline`, measured on the clock
// that reads `now`; a deadline already past looks without sleeping, pc::kForever sleeps until
// input or a signal. `mask` is the signal mask to sleep with (nullptr keeps the current one);
// a signal let in ends the sleep early, with its handler run.
SleepResult SleepUntil(int fd, pc::Nanos now, pc::Nanos deadline, const sigset_t* mask);

}  // namespace hosts
