#include "console/music.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "hosts/headless/headless_pc.h"

namespace {

// A note as the speaker log shows it: the frequency and how long it sounded, then how long the
// speaker stayed silent before the next note (or before PlayMusic returned).
struct HeardNote {
  double frequency;
  double sounding_ms;
  double silent_ms;
};

class MusicTest : public testing::Test {
 protected:
  hosts::HeadlessPc pc;
  console::Console con{pc.machine()};

  // Plays the string from a point inside a tick (tunes do not wait for a boundary) and reads the
  // notes back from the speaker log.
  std::vector<HeardNote> Play(std::string_view music) {
    pc.machine().WaitUntil(pc.now() + 7'000'000);
    pc.ClearTones();
    const double start = pc::ToMillis(pc.now());
    con.PlayMusic(music);
    const double end = pc::ToMillis(pc.now());
    std::vector<HeardNote> heard;
    const std::vector<hosts::SpeakerTone>& tones = pc.Tones();
    for (std::size_t i = 0; i < tones.size(); ++i) {
      const double next = i + 1 < tones.size() ? tones[i + 1].start_ms : end;
      heard.push_back({tones[i].frequency, tones[i].duration_ms,
                       next - tones[i].start_ms - tones[i].duration_ms});
    }
    if (!tones.empty()) {
      EXPECT_NEAR(tones[0].start_ms, start, 1e-6) << "the tune starts at once";
    }
    return heard;
  }
};

void ExpectNotes(const std::vector<HeardNote>& heard, const std::vector<HeardNote>& expected,
                 std::string_view music) {
  ASSERT_EQ(heard.size(), expected.size()) << music;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].frequency, expected[i].frequency, expected[i].frequency / 100)
        << music << " note " << i;
    EXPECT_NEAR(heard[i].sounding_ms, expected[i].sounding_ms, 0.1) << music << " note " << i;
    EXPECT_NEAR(heard[i].silent_ms, expected[i].silent_ms, 0.1) << music << " note " << i;
  }
}

struct TuneCase {
  const char* music;
  std::vector<HeardNote> notes;
};

class GameTunesTest : public MusicTest, public testing::WithParamInterface<TuneCase> {};

TEST_P(GameTunesTest, SoundsAsTheSpeakerLogShows) {
  ExpectNotes(Play(GetParam().music), GetParam().notes, GetParam().music);
}

INSTANTIATE_TEST_SUITE_P(Strings, GameTunesTest,
                         testing::Values(TuneCase{"O3 L12 A", {{880, 145.9, 20.6}}},
                                         TuneCase{"O3 L5 A", {{880, 360.4, 51.5}}},
                                         TuneCase{"O3 L8 A", {{880, 223.1, 30.9}}},
                                         TuneCase{"O3 L8 G", {{784, 223.1, 30.9}}},
                                         TuneCase{"L16O3EC",
                                                  {{659, 109.9, 15.4}, {523, 109.9, 15.4}}}));

TEST_F(MusicTest, ARunStartsInOctaveFourWithQuarterNotes) {
  ExpectNotes(Play("A"), {{1760, 449.7, 63.5}}, "A");
}

TEST_F(MusicTest, SettingsCarryFromOneStringToTheNext) {
  ExpectNotes(Play("O3 L8 G"), {{784, 223.1, 30.9}}, "O3 L8 G");
  ExpectNotes(Play("L16O3EC"), {{659, 109.9, 15.4}, {523, 109.9, 15.4}}, "L16O3EC");
  ExpectNotes(Play("G"), {{784, 109.9, 15.4}}, "G after L16O3EC");
  ExpectNotes(Play("L5"), {}, "L5");  // settings alone play nothing
  ExpectNotes(Play("A"), {{880, 360.4, 51.5}}, "A after L5");
}

TEST_F(MusicTest, RepeatedNotesAreHeardSeparately) {
  ExpectNotes(Play("O3 L8 AA"), {{880, 223.1, 30.9}, {880, 223.1, 30.9}}, "O3 L8 AA");
}

struct FrequencyCase {
  int octave;
  int semitone;  // 0 = C ... 11 = B
  int hz;
};

class NoteFrequencyTest : public testing::TestWithParam<FrequencyCase> {};

TEST_P(NoteFrequencyTest, ShiftsOctaveSixRoundingUpOnALastBitOfOne) {
  EXPECT_EQ(console::NoteFrequency(GetParam().octave, GetParam().semitone), GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteFrequencyTest,
                         testing::Values(FrequencyCase{6, 0, 4186}, FrequencyCase{6, 1, 4435},
                                         FrequencyCase{6, 2, 4699}, FrequencyCase{6, 3, 4978},
                                         FrequencyCase{6, 4, 5274}, FrequencyCase{6, 5, 5588},
                                         FrequencyCase{6, 6, 5920}, FrequencyCase{6, 7, 6272},
                                         FrequencyCase{6, 8, 6645}, FrequencyCase{6, 9, 7040},
                                         FrequencyCase{6, 10, 7459}, FrequencyCase{6, 11, 7902},
                                         FrequencyCase{3, 0, 523}, FrequencyCase{3, 4, 659},
                                         FrequencyCase{3, 7, 784}, FrequencyCase{3, 9, 880},
                                         FrequencyCase{5, 1, 2218},  // 4435 / 2 = 2217.5
                                         FrequencyCase{5, 2, 2350}, FrequencyCase{4, 9, 1760},
                                         FrequencyCase{0, 0, 65}, FrequencyCase{0, 11, 123}));

}  // namespace
