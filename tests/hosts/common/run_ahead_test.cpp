// Running ahead of the clock, on a virtual clock: which pauses end at once, how far the program may
// get ahead, and that catching up sleeps until the clock reaches the program's time, through
// stops of the clock.
#include "hosts/common/run_ahead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hosts::PauseView;
using hosts::RunAhead;

constexpr pc::Nanos kMs = pc::kNanosPerMilli;

class VirtualTime final : public hosts::TimeSource {
 public:
  pc::Nanos Monotonic() const override { return now; }
  pc::Nanos now = 5'000 * kMs;  // not 0: PC time 0 is wherever the clock was made
};

class RunAheadTest : public ::testing::Test {
 protected:
  VirtualTime time_;
  hosts::StoppableClock clock_{time_};
  RunAhead ahead_{clock_};

  // A sleeper that records each sleep and gets there.
  std::vector<pc::Nanos> sleeps_;
  void SleepUntil(pc::Nanos pc_time) {
    sleeps_.push_back(pc_time);
    if (!clock_.stopped()) time_.now = clock_.origin() + pc_time;
  }
};

TEST_F(RunAheadTest, QuietPausesInARowEndAtOnceUpToTheLimit) {
  const pc::Nanos tick = pc::TickStart(1);
  EXPECT_TRUE(ahead_.Pause(tick, {}));
  EXPECT_EQ(ahead_.Now(), tick);
  EXPECT_EQ(clock_.Now(), 0) << "the clock itself did not move";
  EXPECT_TRUE(ahead_.Pause(pc::TickStart(2), {})) << "the second tick is still within the limit";
  EXPECT_FALSE(ahead_.Pause(pc::TickStart(3), {})) << "a third would pass the limit";
  EXPECT_EQ(ahead_.Now(), pc::TickStart(2));
  EXPECT_EQ(ahead_.pauses_ahead(), 2u);
  // Once the clock has got there, the program may run ahead again from the clock's time.
  time_.now += pc::TickStart(2);
  EXPECT_FALSE(ahead_.ahead());
  EXPECT_TRUE(ahead_.Pause(pc::TickStart(4), {}));
}

TEST_F(RunAheadTest, APauseInWhichSomethingCouldTellIsSlept) {
  const pc::Nanos end = 30 * kMs;
  struct Case {
    std::string name;
    PauseView view;
    pc::Nanos deadline;
  };
  const std::vector<Case> cases = {
      {"the screen is hidden", {.hidden = true}, end},
      {"a picture drawn goes out during the pause", {.picture_due = end - 1}, end},
      {"something blinks", {.blinking = true}, end},
      {"the sound wants its service first", {.sound_due = end - 1}, end},
      {"a pause that is over already", {}, 0},
      {"longer than the limit", {}, RunAhead::Limit() + 1},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ahead_.Pause(c.deadline, c.view)) << c.name;
    EXPECT_EQ(ahead_.Now(), 0) << c.name;
  }
  EXPECT_TRUE(ahead_.Pause(end, {.sound_due = end})) << "sound wanted at the end itself";
  EXPECT_TRUE(ahead_.Pause(end + kMs, {.picture_due = end + kMs}))
      << "a frame held back until the pause's end";
  EXPECT_TRUE(ahead_.Pause(RunAhead::Limit(), {})) << "the limit itself is allowed";
}

TEST_F(RunAheadTest, CatchingUpSleepsToTheProgramsTimeAndCountsWhy) {
  auto sleep = [this](pc::Nanos to) { SleepUntil(to); };
  ahead_.CatchUp(RunAhead::Tell::kLook, sleep);
  EXPECT_TRUE(sleeps_.empty()) << "nothing to catch up";
  EXPECT_EQ(ahead_.catch_ups(RunAhead::Tell::kLook), 0u);

  ASSERT_TRUE(ahead_.Pause(40 * kMs, {}));
  time_.now += 15 * kMs;  // the program ran for a while meanwhile
  ahead_.CatchUp(RunAhead::Tell::kFile, sleep);
  EXPECT_EQ(sleeps_, std::vector<pc::Nanos>{40 * kMs});
  EXPECT_EQ(clock_.Now(), 40 * kMs);
  EXPECT_FALSE(ahead_.ahead());
  EXPECT_EQ(ahead_.catch_ups(RunAhead::Tell::kFile), 1u);
  EXPECT_EQ(ahead_.catch_ups(RunAhead::Tell::kLook), 0u);
}

TEST_F(RunAheadTest, ASleepThatEndsEarlyOrAStoppedClockIsSleptAgain) {
  ASSERT_TRUE(ahead_.Pause(40 * kMs, {}));
  int calls = 0;
  ahead_.CatchUp(RunAhead::Tell::kPicture, [&](pc::Nanos to) {
    ++calls;
    if (calls == 1) {
      time_.now += 10 * kMs;  // a signal ended the sleep early
    } else if (calls == 2) {
      clock_.Stop();  // the screen went away: no PC time passes
      time_.now += 1'000 * kMs;
    } else {
      clock_.Start();
      time_.now = clock_.origin() + to;
    }
  });
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(clock_.Now(), 40 * kMs);
}

TEST_F(RunAheadTest, TheProgramsTimeStandsWhereItRanAheadToWhileTheClockStops) {
  ASSERT_TRUE(ahead_.Pause(40 * kMs, {}));
  clock_.Stop();
  time_.now += 500 * kMs;
  EXPECT_EQ(ahead_.Now(), 40 * kMs);
  EXPECT_FALSE(ahead_.Pause(60 * kMs, {.hidden = true}));
  const hosts::ClockStop stop = clock_.Start();
  EXPECT_EQ(stop.at, 0);
  EXPECT_EQ(stop.to - stop.from, 500 * kMs);
  EXPECT_EQ(clock_.Now(), 0) << "no PC time passed while the clock stood still";
  EXPECT_TRUE(ahead_.ahead());
}

TEST(StoppableClock, StandsStillWhileStoppedAndMovesItsOrigin) {
  VirtualTime time;
  hosts::StoppableClock clock(time);
  const pc::Nanos first = clock.origin();
  time.now += 100 * kMs;
  clock.Stop();
  clock.Stop();  // a second stop keeps the first one's time
  time.now += 250 * kMs;
  EXPECT_EQ(clock.Now(), 100 * kMs);
  const hosts::ClockStop stop = clock.Start();
  EXPECT_EQ(stop.at, 100 * kMs);
  EXPECT_EQ(stop.from, first + 100 * kMs);
  EXPECT_EQ(stop.to, first + 350 * kMs);
  EXPECT_EQ(clock.origin(), first + 250 * kMs) << "real time of PC time 0 is later by the stop";
  time.now += 5 * kMs;
  EXPECT_EQ(clock.Now(), 105 * kMs);
  const hosts::ClockStop none = clock.Start();
  EXPECT_EQ(none.from, none.to) << "starting a running clock is no stop";
}

}  // namespace
