// The PC clock: time in nanoseconds since the machine started, and the 18.2 Hz tick that the
// program counts. A tick lasts 65536 / 1193182 s (54.9254 ms).
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using Nanos = std::int64_t;

inline constexpr std::int64_t kPitHz = 1193182;  // input clock of the interval timer
inline constexpr Nanos kForever = std::numeric_limits<Nanos>::max();

// Start of tick `tick` (tick 0 starts at time 0).
Nanos TickStart(std::int64_t tick);
// The tick running at time `t`.
std::int64_t TickAt(Nanos t);

inline constexpr Nanos kNanosPerMilli = 1'000'000;
inline double ToMillis(Nanos t) { return static_cast<double>(t) / 1e6; }

}  // namespace pc
