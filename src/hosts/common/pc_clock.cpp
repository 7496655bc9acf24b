#include "hosts/common/pc_clock.h"

#include <time.h>

namespace hosts {

pc::Nanos MonotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<pc::Nanos>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

namespace {
class RealMonotonic final : public TimeSource {
 public:
  pc::Nanos Monotonic() const override { return MonotonicNow(); }
};
const RealMonotonic kMonotonic{};
}  // namespace

const TimeSource& RealTime() {
  return kMonotonic;
}

void StoppableClock::Stop() {
  if (stopped_) return;
  stopped_since_ = source_.Monotonic();
  stopped_at_ = stopped_since_ - origin();
  stopped_ = true;
}

ClockStop StoppableClock::Start() {
  if (!stopped_) {
    const pc::Nanos real = source_.Monotonic();
    return {real - origin(), real, real};
  }
  // The PC time goes on from where it stood.
  const pc::Nanos real = source_.Monotonic();
  origin_.store(real - stopped_at_, std::memory_order_release);
  stopped_ = false;
  return {stopped_at_, stopped_since_, real};
}

}  // namespace hosts
