// The one deadline wait of the hosts that make the PC real: one ppoll that sleeps to a deadline on
// the PC clock (pc_clock.h), looks at the input and lets signals in.
//
//   StoppableClock clock;
//   SleepResult r = SleepUntil(fd, clock.Now(), deadline, &mask);
#pragma once

#include <signal.h>

#include "hosts/common/pc_clock.h"
#include "pc/clock.h"

namespace hosts {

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
