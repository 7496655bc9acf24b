// Time for the hosts that make the PC real: the one monotonic clock, and a PC clock on it that can
// stand still while the screen cannot be seen. No operating system beyond clock_gettime: the page
// keeps its PC clock on the browser's clock through the same class.
//
//   StoppableClock clock;                      // PC time 0 is now
//   clock.Stop(); ... clock.Start();           // no PC time passes in between
#pragma once

#include <atomic>

#include "pc/clock.h"

namespace hosts {

// CLOCK_MONOTONIC in nanoseconds: the one real clock of every host and of the sound output.
pc::Nanos MonotonicNow();

// Where a clock reads the real time from: CLOCK_MONOTONIC, or a test's virtual time.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual pc::Nanos Monotonic() const = 0;
};
// CLOCK_MONOTONIC as a source.
const TimeSource& RealTime();

// The clock stood still at PC time `at`, from real time `from` to `to` (both on the source's
// clock): what a record of the run keeps, and what the sound output follows.
struct ClockStop {
  pc::Nanos at = 0;
  pc::Nanos from = 0;
  pc::Nanos to = 0;
};

class StoppableClock {
 public:
  explicit StoppableClock(const TimeSource& source = RealTime())
      : source_(source), origin_(source.Monotonic()) {}

  pc::Nanos Now() const { return stopped_ ? stopped_at_ : source_.Monotonic() - origin(); }
  // Idempotent both: a second Stop keeps the first one's time.
  void Stop();
  // Gives the stop that ended, or a stop of no length when the clock was running.
  ClockStop Start();
  bool stopped() const { return stopped_; }
  // The real time of PC time 0 as it is now (later by every stop so far). Safe to read from any
  // thread: a sound callback turns its real time into PC time with it while the clock runs.
  pc::Nanos origin() const { return origin_.load(std::memory_order_acquire); }
  const TimeSource& source() const { return source_; }

 private:
  const TimeSource& source_;
  std::atomic<pc::Nanos> origin_;
  pc::Nanos stopped_at_ = 0;
  pc::Nanos stopped_since_ = 0;  // real time
  bool stopped_ = false;
};

}  // namespace hosts
