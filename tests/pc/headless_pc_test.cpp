// The headless host: its virtual clock, its scripted keys and its tone log are what every scenario
// test stands on.
#include "hosts/headless/headless_pc.h"

#include <gtest/gtest.h>

namespace {

TEST(HeadlessPc, WaitsCostNoRealTimeAndLandOnTheDeadline) {
  hosts::HeadlessPc pc;
  pc::Machine& m = pc.machine();
  m.WaitUntil(pc::TickStart(18'200));  // a virtual 1000 s
  EXPECT_EQ(pc.Tick(), 18'200);
  EXPECT_EQ(m.Now(), pc::TickStart(18'200));
}

TEST(HeadlessPc, TimedKeysArriveAtTheirTickAndWakeAKeyWait) {
  hosts::HeadlessPc pc;
  pc::Machine& m = pc.machine();
  pc.PressAt(40, pc::CharKey('x'));
  m.WaitUntil(pc::TickStart(10));
  EXPECT_FALSE(m.keyboard.HasKey());
  m.WaitUntilKeyOr(pc::kForever);
  EXPECT_EQ(pc.Tick(), 40);
  EXPECT_EQ(m.keyboard.Take()->character, 'x');
}

TEST(HeadlessPc, QueuedKeysAreHandedOverOneAtATimeWhenTheProgramLooks) {
  hosts::HeadlessPc pc;
  pc::Machine& m = pc.machine();
  pc.Queue("ab");
  m.Pump();  // bringing in input is not looking for a key
  EXPECT_FALSE(m.keyboard.HasKey());
  m.Look();
  EXPECT_EQ(m.keyboard.Waiting(), 1u);
  m.Look();  // a key is still waiting: nothing more is handed over
  EXPECT_EQ(m.keyboard.Waiting(), 1u);
  EXPECT_EQ(m.keyboard.Take()->character, 'a');
  m.WaitUntilKeyOr(pc::kForever);
  EXPECT_EQ(m.keyboard.Take()->character, 'b');
  EXPECT_EQ(pc.Tick(), 0) << "handing over a queued key takes no time";
}

TEST(HeadlessPc, AWaitForAKeyThatNeverComesStalls) {
  hosts::HeadlessPc pc;
  EXPECT_THROW(pc.machine().WaitUntilKeyOr(pc::kForever), hosts::HeadlessStall);
}

TEST(HeadlessPc, SpeakerChangesBecomeTonesWithStartFrequencyAndDuration) {
  hosts::HeadlessPc pc;
  pc::Speaker& s = pc.machine().speaker;
  s.Set(pc::TickStart(1), true, 2975);  // 400 Hz from the tone generator
  s.Set(pc::TickStart(3), true, 5950);  // 200 Hz, joined without a gap
  s.Off(pc::TickStart(4));
  ASSERT_EQ(pc.Tones().size(), 2u);
  EXPECT_NEAR(pc.Tones()[0].start_ms, 54.925, 0.001);
  EXPECT_NEAR(pc.Tones()[0].frequency, 401.07, 0.01);
  EXPECT_NEAR(pc.Tones()[0].duration_ms, 109.851, 0.001);
  EXPECT_NEAR(pc.Tones()[1].frequency, 200.53, 0.01);
  EXPECT_NEAR(pc.Tones()[1].duration_ms, 54.925, 0.001);
}

TEST(HeadlessPc, ScreenDumpShowsGlyphsAndAttributes) {
  hosts::HeadlessPc pc;
  pc::VideoMemory& v = pc.machine().video;
  v.Char(1, 1) = 0xC9;
  v.Attr(1, 1) = 0x1E;
  v.Char(1, 2) = 'Q';
  EXPECT_EQ(pc.Row(1).substr(0, 4), "╔Q");
  EXPECT_EQ(pc.Attributes(1).substr(0, 4), "1E00");
  EXPECT_TRUE(pc.ScreenContains("╔Q"));
}

TEST(Machine, PeekByteReadsTheBiosBytesTheProgramUses) {
  hosts::HeadlessPc pc;
  pc::Machine& m = pc.machine();
  EXPECT_EQ(m.PeekByte(0, 0x463), 0xD4);
  pc.SetMonochrome(true);
  EXPECT_EQ(m.PeekByte(0x40, 0x63), 0xB4);
  m.keyboard.caps_lock = true;
  EXPECT_EQ(m.PeekByte(0x40, 0x17) & 0x40, 0x40);
  m.video.Char(1, 2) = 'Z';
  EXPECT_EQ(m.PeekByte(0xB000, 2), 'Z');  // video memory where the monochrome adapter has it
  m.WaitUntil(pc::TickStart(300));
  EXPECT_EQ(m.PeekByte(0x40, 0x6C), 300 % 256);
}

}  // namespace
