// bench_tick_floor: the least a program can spend waking at PC tick boundaries, to set beside the
// game's timed states. It sleeps in ppoll on its terminal's input to every n-th tick boundary, as
// the terminal host does, writes `bytes` bytes to the terminal at each wake (one spinner step, say)
// and does nothing else; bench/real_binary.py runs it on a pseudo-terminal and measures it from
// outside.
//
//   bench_tick_floor SECONDS [TICKS_PER_WAKE [BYTES]]
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "hosts/common/deadline_wait.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const long stride = argc > 2 ? std::max(1L, std::atol(argv[2])) : 1;
  const std::string step(argc > 3 ? static_cast<std::size_t>(std::atol(argv[3])) : 0, 'x');
  hosts::StoppableClock clock;
  const auto ticks = static_cast<std::int64_t>(seconds * pc::kPitHz / 65536.0);
  for (std::int64_t tick = stride; tick <= ticks; tick += stride) {
    const pc::Nanos deadline = pc::TickStart(tick);
    while (clock.Now() < deadline) hosts::SleepUntil(STDIN_FILENO, clock.Now(), deadline, nullptr);
    if (!step.empty() && write(STDOUT_FILENO, step.data(), step.size()) < 0) return 1;
  }
  return 0;
}
