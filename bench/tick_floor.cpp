// bench_tick_floor: the least a program can spend waking once a PC tick, to set beside the game's
// timed states. It sleeps in ppoll on a pseudo-terminal's input to each tick boundary, as the
// terminal host does, and does nothing else; bench/real_binary.py measures it from outside.
//
//   bench_tick_floor SECONDS
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "hosts/common/deadline_wait.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 1;
  hosts::StoppableClock clock;
  const auto ticks = static_cast<std::int64_t>(seconds * pc::kPitHz / 65536.0);
  for (std::int64_t tick = 1; tick <= ticks; ++tick) {
    const pc::Nanos deadline = pc::TickStart(tick);
    while (clock.Now() < deadline) hosts::SleepUntil(slave, clock.Now(), deadline, nullptr);
  }
  close(master);
  close(slave);
  return 0;
}
