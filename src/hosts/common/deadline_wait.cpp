#include "hosts/common/deadline_wait.h"

#include <poll.h>

namespace hosts {

int MillisUntil(pc::Nanos now, pc::Nanos deadline) {
  if (deadline == pc::kForever) return -1;
  if (deadline <= now) return 0;
  const pc::Nanos millis = (deadline - now + pc::kNanosPerMilli - 1) / pc::kNanosPerMilli;
  return millis > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(millis);
}

SleepResult SleepUntil(int fd, pc::Nanos now, pc::Nanos deadline, const sigset_t* mask) {
  timespec timeout{};
  timespec* limit = nullptr;
  if (deadline != pc::kForever) {
    // A relative timeout on the monotonic clock ends no earlier than asked: the kernel counts it
    // from its own entry, after `now` was read.
    const pc::Nanos left = deadline > now ? deadline - now : 0;
    timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
    limit = &timeout;
  }
  pollfd p{fd, POLLIN, 0};
  SleepResult result;
  if (ppoll(&p, fd >= 0 ? 1 : 0, limit, mask) <= 0) return result;  // time, or a signal
  result.input = (p.revents & POLLIN) != 0;
  result.hangup = !result.input && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  return result;
}

}  // namespace hosts
