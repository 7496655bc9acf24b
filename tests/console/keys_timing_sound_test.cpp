#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/headless/headless_pc.h"
#include "support/temp_folder.h"

namespace {

using pc::Scan;

class ConsoleTest : public testing::Test {
 protected:
  hosts::HeadlessPc pc;
  console::Console con{pc.machine()};

  void WaitUntil(pc::Nanos t) { pc.machine().WaitUntil(t); }
};

// ---- Keys ----

TEST_F(ConsoleTest, WaitKeyThrowsAwayKeysTypedAhead) {
  pc.PressAt(0, pc::CharKey('x'));
  pc.PressAt(1, pc::CharKey('y'));
  pc.PressAt(3, pc::CharKey('w'));  // pressed the moment the wait begins: typed ahead too
  pc.PressAt(5, pc::CharKey('z'));
  con.PauseTicks(3);
  ASSERT_EQ(pc.Tick(), 3);
  EXPECT_EQ(con.WaitKey(), 'z');
  EXPECT_EQ(pc.Tick(), 5);
  EXPECT_EQ(con.PollKey(), "");
}

struct KeyCodeCase {
  const char* name;
  pc::Key key;
  std::int16_t code;
};

class WaitKeyCodeTest : public ConsoleTest, public testing::WithParamInterface<KeyCodeCase> {};

TEST_P(WaitKeyCodeTest, GivesTheCharacterOrMinusTheScanCode) {
  pc.Queue(GetParam().key);
  EXPECT_EQ(con.WaitKey(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WaitKeyCodeTest,
    testing::Values(KeyCodeCase{"LowerA", pc::CharKey('a'), 97},
                    KeyCodeCase{"Esc", pc::CharKey(27), console::kKeyEsc},
                    KeyCodeCase{"Enter", pc::CharKey(13), 13},
                    KeyCodeCase{"CharacterAbove127", pc::CharKey(0xE1), 225},
                    KeyCodeCase{"F1", pc::ExtendedKey(Scan::kF1), console::kKeyF1},
                    KeyCodeCase{"F2", pc::ExtendedKey(Scan::kF2), console::kKeyF2},
                    KeyCodeCase{"F5", pc::ExtendedKey(Scan::kF5), console::kKeyF5},
                    KeyCodeCase{"AltN", pc::AltKey('n'), console::kKeyAltN},
                    KeyCodeCase{"Home", pc::ExtendedKey(Scan::kHome), -71}),
    [](const testing::TestParamInfo<KeyCodeCase>& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, PollKeyGivesWaitingKeysOnePerCallOldestFirst) {
  pc.PressAt(0, pc::CharKey('a'));
  pc.PressAt(1, pc::ExtendedKey(Scan::kF1));
  pc.PressAt(2, pc::AltKey('n'));
  pc.PressAt(2, pc::CharKey('b'));
  con.PauseTicks(4);
  const pc::Nanos before = pc.now();
  EXPECT_EQ(con.PollKey(), "a");
  EXPECT_EQ(con.PollKey(), std::string({'\0', static_cast<char>(59)}));
  EXPECT_EQ(con.PollKey(), std::string({'\0', static_cast<char>(49)}));
  EXPECT_EQ(con.PollKey(), "b");
  EXPECT_EQ(con.PollKey(), "");
  EXPECT_EQ(pc.now(), before);  // polling never waits
}

TEST_F(ConsoleTest, PollKeyTakesScriptedKeysOneAtATime) {
  pc.Queue("ok");
  EXPECT_EQ(con.PollKey(), "o");
  EXPECT_EQ(con.PollKey(), "k");
  EXPECT_EQ(con.PollKey(), "");
  EXPECT_EQ(pc.now(), 0);
}

TEST_F(ConsoleTest, CapsLockInvertsTheCaseOfLettersThatArriveAfterIt) {
  pc.Queue("a");
  EXPECT_EQ(con.WaitKey(), 'a');
  EXPECT_EQ(con.PeekByte(0x40, 0x17) & 0x40, 0);
  con.CapsLockOn();
  EXPECT_EQ(con.PeekByte(0x40, 0x17), 0x40);
  pc.Queue("aQ7");
  pc.Queue(pc::ExtendedKey(Scan::kF1));
  EXPECT_EQ(con.WaitKey(), 'A');
  EXPECT_EQ(con.PollKey(), "q");
  EXPECT_EQ(con.PollKey(), "7");
  EXPECT_EQ(con.WaitKey(), console::kKeyF1);
  con.CapsLockOn();  // a second call changes nothing
  pc.Queue("b");
  EXPECT_EQ(con.WaitKey(), 'B');
}

// ---- Clock ticks ----

struct PauseCase {
  const char* name;
  pc::Nanos into_tick;  // where in tick 10 the pause starts
  int ticks;
  std::int64_t ends_at_tick;  // 0: ends at once
};

class PauseTicksTest : public ConsoleTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTicksTest, EndsAtATickBoundary) {
  const PauseCase& p = GetParam();
  const pc::Nanos start = pc::TickStart(10) + p.into_tick;
  WaitUntil(start);
  con.PauseTicks(p.ticks);
  EXPECT_EQ(pc.now(), p.ends_at_tick ? pc::TickStart(p.ends_at_tick) : start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseTicksTest,
    testing::Values(PauseCase{"ZeroReturnsAtOnce", 20'000'000, 0, 0},
                    PauseCase{"NegativeReturnsAtOnce", 20'000'000, -5, 0},
                    PauseCase{"OneFromABoundaryIsAWholeTick", 0, 1, 11},
                    PauseCase{"OneFromMidTickEndsAtTheNextBoundary", 30'000'000, 1, 11},
                    PauseCase{"OneJustBeforeABoundaryIsAlmostNothing", 54'925'000, 1, 11},
                    PauseCase{"ThreeFromMidTickAreTwoAndABit", 30'000'000, 3, 13},
                    PauseCase{"EighteenFromABoundaryAreEighteen", 0, 18, 28}),
    [](const testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

struct UntilKeyCase {
  const char* name;
  pc::Nanos into_tick;    // where in tick 10 the pauses start
  std::int64_t key_tick;  // a key pressed at the start of this tick; 0 for none
};

class PauseTicksUntilKeyTest : public testing::TestWithParam<UntilKeyCase> {};

// The one sleep ends where eighteen one-tick pauses, with a look at the keyboard after each, would
// have seen the key: same tick, same number of pauses, the key still waiting.
TEST_P(PauseTicksUntilKeyTest, EndsWhereOneTickPausesWithALookAfterEachWould) {
  const UntilKeyCase& c = GetParam();
  struct Run {
    int paused = 0;
    pc::Nanos ended = 0;
    bool key = false;
  };
  const auto run = [&](bool one_sleep) {
    hosts::HeadlessPc pc;
    console::Console con{pc.machine()};
    pc.machine().WaitUntil(pc::TickStart(10) + c.into_tick);
    if (c.key_tick) pc.PressAt(c.key_tick, pc::CharKey('b'));
    Run r;
    if (one_sleep) {
      r.paused = con.PauseTicksUntilKey(18);
    } else {
      while (r.paused < 18) {
        con.PauseTicks(1);
        ++r.paused;
        pc.machine().Look();
        if (pc.machine().keyboard.HasKey()) break;
      }
    }
    r.ended = pc.now();
    r.key = pc.machine().keyboard.HasKey();
    return r;
  };
  const Run expected = run(false);
  const Run got = run(true);
  EXPECT_EQ(got.paused, expected.paused);
  EXPECT_EQ(got.ended, expected.ended);
  EXPECT_EQ(got.key, expected.key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PauseTicksUntilKeyTest,
    testing::Values(UntilKeyCase{"NoKeyFromABoundary", 0, 0},
                    UntilKeyCase{"NoKeyFromMidTick", 30'000'000, 0},
                    UntilKeyCase{"KeyAlreadyWaiting", 30'000'000, 5},
                    UntilKeyCase{"KeyAtTheFirstBoundary", 30'000'000, 11},
                    UntilKeyCase{"KeyAtTheFirstBoundaryFromABoundary", 0, 11},
                    UntilKeyCase{"KeyMidWay", 0, 17},
                    UntilKeyCase{"KeyAtTheLastBoundary", 30'000'000, 28},
                    UntilKeyCase{"KeyAfterTheLastPause", 0, 29}),
    [](const testing::TestParamInfo<UntilKeyCase>& info) { return std::string(info.param.name); });

// ---- Sounds ----

constexpr double kTickMs = 65536.0 * 1000.0 / 1193182.0;

void ExpectFrequency(const hosts::SpeakerTone& tone, double hz) {
  EXPECT_NEAR(tone.frequency, hz, hz / 100) << "tone at " << tone.start_ms << " ms";
}

TEST_F(ConsoleTest, ToneBelowThirtySevenHertzIsSilentAndTakesNoTime) {
  con.Tone(36, 18);
  con.Tone(0, 18);
  EXPECT_TRUE(pc.Tones().empty());
  EXPECT_EQ(pc.now(), 0);
}

TEST_F(ConsoleTest, ToneSoundsUntilTheLastTickBoundary) {
  WaitUntil(pc::TickStart(2) + 10'000'000);
  con.Tone(37, 1);
  WaitUntil(pc::TickStart(5));
  con.Tone(440, 3);
  ASSERT_EQ(pc.Tones().size(), 2u);
  ExpectFrequency(pc.Tones()[0], 37);
  EXPECT_NEAR(pc.Tones()[0].start_ms, kTickMs * 2 + 10, 1e-3);
  EXPECT_NEAR(pc.Tones()[0].duration_ms, kTickMs - 10, 1e-3);
  ExpectFrequency(pc.Tones()[1], 440);
  EXPECT_NEAR(pc.Tones()[1].duration_ms, 3 * kTickMs, 1e-3);
  EXPECT_FALSE(pc.machine().speaker.on());
}

TEST_F(ConsoleTest, EffectsOutsideTheTableAreSilentButWaitForATickBoundary) {
  std::int64_t tick = 3;
  for (int effect : {0, 11, -1, 1000}) {
    WaitUntil(pc::TickStart(tick) + 20'000'000);
    con.SoundEffect(effect);
    EXPECT_EQ(pc.now(), pc::TickStart(tick + 1)) << effect;
    tick += 2;
  }
  EXPECT_TRUE(pc.Tones().empty());
}

struct EffectCase {
  int effect;
  std::vector<int> frequencies;
  int ticks;  // each tone
};

class SoundEffectTest : public ConsoleTest, public testing::WithParamInterface<EffectCase> {};

TEST_P(SoundEffectTest, PlaysItsTonesWithoutGaps) {
  const EffectCase& e = GetParam();
  WaitUntil(pc::TickStart(7) + 5'000'000);
  con.SoundEffect(e.effect);
  const std::vector<hosts::SpeakerTone>& tones = pc.Tones();
  ASSERT_EQ(tones.size(), e.frequencies.size());
  double at = 8 * kTickMs;  // after the pause to the next boundary
  for (std::size_t i = 0; i < tones.size(); ++i) {
    ExpectFrequency(tones[i], e.frequencies[i]);
    EXPECT_NEAR(tones[i].start_ms, at, 1e-3) << "tone " << i;
    EXPECT_NEAR(tones[i].duration_ms, e.ticks * kTickMs, 1e-3) << "tone " << i;
    at += e.ticks * kTickMs;
  }
  EXPECT_NEAR(pc::ToMillis(pc.now()), at, 1e-3);
  EXPECT_FALSE(pc.machine().speaker.on());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundEffectTest,
    testing::Values(EffectCase{1, {100}, 5}, EffectCase{2, {200}, 5}, EffectCase{3, {400}, 5},
                    EffectCase{4, {800}, 5}, EffectCase{5, {1600}, 5},
                    EffectCase{6, {659, 523, 659, 523}, 1},
                    EffectCase{7, {300, 350, 400, 450, 500, 550, 600, 650, 700, 750}, 1},
                    EffectCase{8, {1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700}, 1},
                    EffectCase{9, {200, 400, 800, 1600, 3200, 6400}, 1},
                    EffectCase{10, {220, 330, 440, 660, 880, 1319, 1760}, 1}));

// ---- Delays finer than a tick ----

TEST_F(ConsoleTest, CalibrateDelayCountsOneWholeTick) {
  WaitUntil(pc::TickStart(4) + 12'000'000);
  EXPECT_GT(con.CalibrateDelay(), 44u);
  EXPECT_EQ(pc.now(), pc::TickStart(6));  // to a boundary, then one tick
}

// What `units` forty-fourths of a tick last, in whole nanoseconds.
pc::Nanos Asked(std::int64_t units) {
  return units * 65'536'000'000'000LL / (1'193'182LL * 44);
}

TEST_F(ConsoleTest, BusyDelayLastsAsLongAsAskedAndNoLonger) {
  const std::uint32_t calibration = con.CalibrateDelay();
  for (int units : {1, 2, 10, 43, 44, 45, 100, 1000, 65535}) {
    const pc::Nanos start = pc.now();
    con.BusyDelay(static_cast<std::uint16_t>(units), calibration);
    const pc::Nanos took = pc.now() - start;
    EXPECT_LE(took, Asked(units)) << units << " units";
    EXPECT_GE(took, Asked(units) * 99 / 100) << units << " units";
  }
  const pc::Nanos start = pc.now();
  con.BusyDelay(0, calibration);
  EXPECT_EQ(pc.now(), start);
}

TEST_F(ConsoleTest, BusyDelayFollowsTheCalibrationItIsGiven) {
  // A machine half as fast counts half as many loops per tick; each unit then takes half the
  // loops, and the emulated loops take as long as ever.
  const std::uint32_t calibration = con.CalibrateDelay();
  const pc::Nanos start = pc.now();
  con.BusyDelay(440, calibration / 2);
  EXPECT_NEAR(static_cast<double>(pc.now() - start), static_cast<double>(Asked(220)),
              static_cast<double>(Asked(220)) / 100);
}

// ---- FileExists ----

class FileExistsTest : public testing::Test {
 protected:
  FileExistsTest() {
    folder.Write("QUILLMAR.ANS", "answers");
    folder.Write(".hidden", "");
    folder.Write(std::string(64, 'L'), "");
    folder.Write(std::string(65, 'M'), "");
    folder.Write(std::string(60, 'a'), "");
    std::filesystem::create_directory(folder / "SUBDIR");
    folder.Write("SUBDIR/INNER.TXT", "inner");
    std::filesystem::create_directory(folder / "ONLYDIRS");
    std::filesystem::create_directory(folder / "ONLYDIRS/CHILD");
  }
  testing_support::TempFolder folder;
  hosts::HeadlessPc pc{folder.path()};
  console::Console con{pc.machine()};
};

TEST_F(FileExistsTest, FindsFilesOnly) {
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {"QUILLMAR.ANS", true},
      {"QUILLMAR.QUE", false},
      {"", false},
      {std::string(64, 'L'), true},
      {std::string(65, 'M'), false},  // too long even though such a file exists
      {"SUBDIR", false},
      {".hidden", true},
      {"SUBDIR/INNER.TXT", true},
      {"QUILLMAR.ANS/X", false},
      {"NOWHERE/QUILLMAR.ANS", false},
      {"QUILL*.ANS", true},
      {"QUILLMAR.A?S", true},
      {"?UILLMAR.ANS", true},
      {"*", true},
      {"*.XYZ", false},
      {"Q*M*R.*", true},
      {"QUILLMAR.ANS*", true},  // a star may stand for nothing
      {"**S", true},
      {"Q*Z", false},
      {"QUILLMAR.AN?X", false},
      {"SUB*", false},  // only a directory matches
      {"ONLYDIRS/*", false},
      {"SUBDIR/*.TXT", true},
      {"NOWHERE/*", false},
  };
  for (const Case& c : cases) EXPECT_EQ(con.FileExists(c.name), c.found) << "\"" << c.name << "\"";
}

TEST_F(FileExistsTest, ManyStarsAgainstALongNameAnswerPromptly) {
  // Each "*" may stand for any run, so trying every split in turn takes exponential time; a name of
  // sixty letters against twenty stars must still come back at once.
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "*a";
  pattern += "*b";
  ASSERT_LE(pattern.size(), 64u);
  EXPECT_FALSE(con.FileExists(pattern));
  EXPECT_TRUE(con.FileExists(pattern.substr(0, pattern.size() - 1)));
}

}  // namespace
