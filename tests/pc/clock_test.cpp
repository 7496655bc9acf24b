#include "pc/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TickStartsAreExactMultiplesOfTheTimerPeriod) {
  // A tick is 65536 cycles of the 1193182 Hz timer: 54.9254 ms, 18.2 a second.
  EXPECT_EQ(pc::TickStart(0), 0);
  EXPECT_EQ(pc::TickStart(1), 54'925'401);
  // Ten days of ticks, still exact: floor(n * 65536e9 / 1193182).
  EXPECT_EQ(pc::TickStart(18'200'000), 999'642'301'006'887LL);
}

TEST(Clock, TickAtFindsTheTickRunningAtATime) {
  for (std::int64_t tick : {0LL, 1LL, 2LL, 17LL, 18LL, 1000LL, 123'456'789LL}) {
    const pc::Nanos start = pc::TickStart(tick);
    EXPECT_EQ(pc::TickAt(start), tick);
    EXPECT_EQ(pc::TickAt(pc::TickStart(tick + 1) - 1), tick);
    if (tick > 0) {
      EXPECT_EQ(pc::TickAt(start - 1), tick - 1);
    }
  }
}

}  // namespace
