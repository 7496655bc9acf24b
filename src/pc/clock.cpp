#include "pc/clock.h"

#include <cmath>

namespace pc {
namespace {
// 65536 s / 1193182 expressed in nanoseconds, split into whole and remainder so that tick times
// stay exact in 64 bits for any run length.
constexpr std::int64_t kTickNumerator = 65536LL * 1'000'000'000LL;
constexpr std::int64_t kWholeNanosPerTick = kTickNumerator / kPitHz;
constexpr std::int64_t kRemainder = kTickNumerator % kPitHz;
}  // namespace

Nanos TickStart(std::int64_t tick) {
  return tick * kWholeNanosPerTick + (tick * kRemainder) / kPitHz;
}

std::int64_t TickAt(Nanos t) {
  if (t < 0) return -1 - TickAt(-1 - t);
  auto tick = static_cast<std::int64_t>(std::floor(static_cast<double>(t) * kPitHz /
                                                   static_cast<double>(kTickNumerator)));
  while (tick > 0 && TickStart(tick) > t) --tick;
  while (TickStart(tick + 1) <= t) ++tick;
  return tick;
}

}  // namespace pc
