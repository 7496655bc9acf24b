// The speaker as sound: the synthesiser's wave and the WAV file, analysed the way an ear would
// check it, tone by tone.
#if QUILLMAR_HAVE_AUDIO

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "console/console.h"
#include "hosts/audio/speaker_output.h"
#include "hosts/audio/square_synth.h"
#include "hosts/audio/wav_speaker.h"
#include "hosts/headless/headless_pc.h"
#include "support/temp_folder.h"

namespace hosts {
namespace {

constexpr int kRate = WavSpeaker::kSampleRate;

// ---- Spectrum ----

// Level in dB of one frequency in a Hann-windowed stretch of samples (Goertzel).
double LevelDb(const std::vector<float>& x, double frequency, int rate) {
  const double w = 2 * std::numbers::pi * frequency / rate;
  double s1 = 0, s2 = 0;
  const std::size_t n = x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double hann =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / (n - 1));
    const double s = x[i] * hann + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 10 * std::log10(power + 1e-30);
}

// Where the odd harmonics above half the sample rate would fold back to if the wave were drawn
// naively, one sample at a time.
std::vector<double> AliasesOf(double frequency, int rate) {
  std::vector<double> aliases;
  for (int k = 1; k < 40; k += 2) {
    const double f = k * frequency;
    if (f < rate / 2.0) continue;
    double folded = std::fmod(f, rate);
    if (folded > rate / 2.0) folded = rate - folded;
    // Only those far from a true harmonic can be told apart from it.
    const double nearest = std::round(folded / frequency);
    if (std::abs(folded - nearest * frequency) > 200) aliases.push_back(folded);
  }
  return aliases;
}

std::vector<float> NaiveSquare(double frequency, int rate, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::fmod(static_cast<double>(i) * frequency / rate, 1.0) < 0.5 ? 0.25f : -0.25f;
  }
  return x;
}

TEST(SquareSynthTest, HighNotesDoNotAlias) {
  const std::uint16_t divisor = 385;  // 3099 Hz
  const double frequency = static_cast<double>(pc::kPitHz) / divisor;
  SquareSynth synth(kRate);
  synth.Set(0, true, divisor);
  std::vector<float> wave(kRate);
  synth.Render(wave.data(), wave.size());
  const double fundamental = LevelDb(wave, frequency, kRate);
  // A square wave: the third and fifth harmonics at a third and a fifth of the fundamental.
  EXPECT_NEAR(LevelDb(wave, 3 * frequency, kRate) - fundamental, 20 * std::log10(1.0 / 3), 1.0);
  EXPECT_NEAR(LevelDb(wave, 5 * frequency, kRate) - fundamental, 20 * std::log10(1.0 / 5), 1.0);
  const std::vector<double> aliases = AliasesOf(frequency, kRate);
  ASSERT_GE(aliases.size(), 5u);
  const std::vector<float> naive = NaiveSquare(frequency, kRate, wave.size());
  bool naive_aliases = false;
  for (double a : aliases) {
    EXPECT_LT(LevelDb(wave, a, kRate) - fundamental, -60) << "alias at " << a << " Hz";
    naive_aliases =
        naive_aliases || LevelDb(naive, a, kRate) - LevelDb(naive, frequency, kRate) > -40;
  }
  EXPECT_TRUE(naive_aliases) << "the measure would not have seen aliasing";
}

TEST(SquareSynthTest, FollowsGateAndDivisorAndFallsQuiet) {
  SquareSynth synth(kRate);
  EXPECT_TRUE(synth.Quiet());
  synth.Set(100.25, true, 2712);  // 440 Hz
  synth.Set(4000, true, 1356);    // 880 Hz, no gap
  synth.Set(8000, false, 1356);
  EXPECT_FALSE(synth.Quiet());
  std::vector<float> wave(12000);
  synth.Render(wave.data(), wave.size());
  EXPECT_TRUE(synth.Quiet());
  EXPECT_EQ(synth.position(), 12000);
  float before = 0, after = 0, during = 0;
  for (int i = 0; i < 60; ++i) before = std::max(before, std::abs(wave[i]));
  for (int i = 8100; i < 12000; ++i) after = std::max(after, std::abs(wave[i]));
  for (int i = 200; i < 7900; ++i) during = std::max(during, std::abs(wave[i]));
  EXPECT_EQ(before, 0.0f);
  EXPECT_LT(after, 1e-6f);
  EXPECT_GT(during, 0.2f);
  const std::vector<float> first(wave.begin() + 200, wave.begin() + 3900);
  const std::vector<float> second(wave.begin() + 4100, wave.begin() + 7900);
  EXPECT_GT(LevelDb(first, 440, kRate), LevelDb(first, 880, kRate) + 30);
  EXPECT_GT(LevelDb(second, 880, kRate), LevelDb(second, 440, kRate) + 30);
}

TEST(SquareSynthTest, AToneAboveHalfTheSampleRateIsSilentNotGarbage) {
  SquareSynth synth(kRate);
  synth.Set(0, true, 20);  // 59.7 kHz
  std::vector<float> wave(2000);
  synth.Render(wave.data(), wave.size());
  for (float v : wave) ASSERT_EQ(v, 0.0f);
}

// ---- The WAV file ----

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<float> samples;  // scaled so the synthesiser's amplitude is 1
};

Wav ReadWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
  auto le = [&](std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
  };
  Wav w;
  EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
  EXPECT_EQ(le(4, 4), b.size() - 8);
  EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
  w.channels = static_cast<int>(le(22, 2));
  w.rate = static_cast<int>(le(24, 4));
  w.bits = static_cast<int>(le(34, 2));
  EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
  const std::uint32_t bytes = le(40, 4);
  EXPECT_EQ(bytes, b.size() - 44);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(le(i, 2));
    w.samples.push_back(static_cast<float>(v) / (0.25f * 32767));
  }
  return w;
}

struct Tone {
  double start_ms, duration_ms, frequency;
};

// Tones as runs of a square wave between silences, split where the half period changes.
std::vector<Tone> FindTones(const std::vector<float>& x, int rate) {
  // Silence is a stretch that stays near 0 for longer than a step takes to settle, so that a
  // sample caught half-way through a flip of the wave does not count as a pause.
  constexpr std::size_t kQuietStretch = 2 * SquareSynth::kReach;
  std::vector<bool> quiet(x.size(), false);
  std::size_t loud_ahead = 0;  // samples from i on until the next loud one
  for (std::size_t i = x.size(); i-- > 0;) {
    loud_ahead = std::abs(x[i]) >= 0.25f ? 0 : loud_ahead + 1;
    quiet[i] = loud_ahead >= kQuietStretch || i + loud_ahead >= x.size();
  }
  // Each sample is high, low or silent; an edge lies where the wave crosses the middle of the
  // two levels it passes between.
  struct Edge {
    double at;
    int to;
  };
  std::vector<Edge> edges;
  int level = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const int now = x[i] > 0.5f ? 1 : x[i] < -0.5f ? -1 : quiet[i] ? 0 : level;
    if (now == level) continue;
    const float middle = static_cast<float>(level + now) / 2;
    std::size_t k = i;
    while (k > 1 && (x[k - 1] - middle) * (x[k] - middle) > 0) --k;
    const double frac = (middle - x[k - 1]) / (x[k] - x[k - 1]);
    edges.push_back({static_cast<double>(k - 1) + frac, now});
    level = now;
  }
  std::vector<Tone> tones;
  auto add = [&](double from, double to, double frequency) {
    tones.push_back({1000 * from / rate, 1000 * (to - from) / rate, frequency});
  };
  for (std::size_t e = 0; e < edges.size();) {
    if (edges[e].to == 0) {
      ++e;
      continue;
    }
    std::vector<double> f = {edges[e++].at};  // the gate opening, then every flip of the wave
    while (e < edges.size() && edges[e].to != 0) f.push_back(edges[e++].at);
    const double end = e < edges.size() ? edges[e].at : static_cast<double>(x.size());
    const std::size_t n = f.size() - 1;  // whole half periods
    auto frequency = [&](std::size_t from, std::size_t to) {
      return rate * static_cast<double>(to - from) / (2 * (f[to] - f[from]));
    };
    double start = f[0];
    std::size_t group = 0;
    for (std::size_t i = 1; i < n; ++i) {
      const double reference = f[group + 1] - f[group];
      if (i == group || std::abs((f[i + 1] - f[i]) - reference) <= 0.03 * reference) continue;
      // The half period in which the divisor changed belongs to neither tone.
      const double boundary = (f[i] + f[i + 1]) / 2;
      add(start, boundary, frequency(group, i));
      start = boundary;
      group = i + 1;
    }
    add(start, end, group < n ? frequency(group, n) : 0.0);
  }
  return tones;
}

// Passes speaker changes on to several listeners: the headless PC's own log and the WAV file.
class TeeSink : public pc::SpeakerSink {
 public:
  TeeSink(pc::SpeakerSink& a, pc::SpeakerSink& b) : a_(a), b_(b) {}
  void OnSpeaker(const pc::SpeakerChange& c) override {
    a_.OnSpeaker(c);
    b_.OnSpeaker(c);
  }

 private:
  pc::SpeakerSink& a_;
  pc::SpeakerSink& b_;
};

class WavSpeakerTest : public testing::Test {
 protected:
  std::vector<Tone> Record(const std::function<void(console::Console&)>& play) {
    auto wav = WavSpeaker::Open(folder_ / "sound.wav");
    EXPECT_NE(wav, nullptr);
    TeeSink tee(pc_, *wav);
    pc_.machine().speaker.Attach(&tee);
    console::Console con(pc_.machine());
    play(con);
    wav->Finish();
    pc_.machine().speaker.Attach(&pc_);
    const Wav w = ReadWav(folder_ / "sound.wav");
    EXPECT_EQ(w.rate, kRate);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    return FindTones(w.samples, w.rate);
  }

  testing_support::TempFolder folder_;
  HeadlessPc pc_;
};

struct Expected {
  double frequency;
  double duration_ms;
};

void ExpectTones(const std::vector<Tone>& got, const std::vector<Expected>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].frequency, expected[i].frequency, 0.01 * expected[i].frequency)
        << "tone " << i;
    EXPECT_NEAR(got[i].duration_ms, expected[i].duration_ms, 5.0) << "tone " << i;
  }
}

constexpr double kTickMs = 54.9254;

TEST_F(WavSpeakerTest, ASoundEffectsTonesJoinWithoutGaps) {
  const auto tones = Record([](console::Console& con) { con.SoundEffect(6); });
  ExpectTones(tones, {{659, kTickMs}, {523, kTickMs}, {659, kTickMs}, {523, kTickMs}});
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].start_ms, tones[i - 1].start_ms + tones[i - 1].duration_ms, 0.5);
  }
}

TEST_F(WavSpeakerTest, TheBuzzIsALowToneOfFiveTicks) {
  ExpectTones(Record([](console::Console& con) { con.SoundEffect(1); }), {{100, 5 * kTickMs}});
}

TEST_F(WavSpeakerTest, MusicNotesKeepTheirSoundingAndSilentParts) {
  const auto tones = Record([](console::Console& con) { con.PlayMusic("L16O3EC"); });
  ExpectTones(tones, {{659, 109.9}, {523, 109.9}});
  EXPECT_NEAR(tones[1].start_ms - (tones[0].start_ms + tones[0].duration_ms), 15.4, 5.0);
}

TEST_F(WavSpeakerTest, TheFileFollowsWhatTheProgramHeld) {
  // The same tones, as the headless PC logged them from the same speaker changes.
  const auto tones = Record([](console::Console& con) {
    con.Tone(440, 3);
    con.PauseTicks(2);
    con.PlayMusic("O3 L8 G");
    con.Tone(1000, 1);
  });
  const std::vector<SpeakerTone>& logged = pc_.Tones();
  ASSERT_EQ(tones.size(), logged.size());
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].frequency, logged[i].frequency, 0.01 * logged[i].frequency) << i;
    EXPECT_NEAR(tones[i].duration_ms, logged[i].duration_ms, 5.0) << i;
    EXPECT_NEAR(tones[i].start_ms - tones[0].start_ms, logged[i].start_ms - logged[0].start_ms, 5.0)
        << i;
  }
}

TEST_F(WavSpeakerTest, LongSilencesAreShortened) {
  const auto tones = Record([](console::Console& con) {
    con.Tone(440, 2);
    con.PauseTicks(182);  // ten seconds
    con.Tone(440, 2);
  });
  ASSERT_EQ(tones.size(), 2u);
  const double gap = tones[1].start_ms - (tones[0].start_ms + tones[0].duration_ms);
  EXPECT_NEAR(gap, 1000.0, 5.0);
}

TEST(AudioSettingTest, ReadsTheEnvironmentValue) {
  using Kind = AudioSetting::Kind;
  EXPECT_EQ(ParseAudioSetting(nullptr), (AudioSetting{Kind::kDevice, ""}));
  EXPECT_EQ(ParseAudioSetting(""), (AudioSetting{Kind::kDevice, ""}));
  EXPECT_EQ(ParseAudioSetting("off"), (AudioSetting{Kind::kOff, ""}));
  EXPECT_EQ(ParseAudioSetting("wav:/tmp/a b.wav"), (AudioSetting{Kind::kWav, "/tmp/a b.wav"}));
  EXPECT_EQ(ParseAudioSetting("wav:"), (AudioSetting{Kind::kDevice, ""}));
  const StoppableClock clock;
  EXPECT_EQ(OpenSpeakerOutput({Kind::kOff, ""}, clock), nullptr);
  EXPECT_EQ(OpenSpeakerOutput({Kind::kWav, "/nonexistent-folder/x.wav"}, clock), nullptr);
}

TEST(SdlSpeakerTest, OpeningTheDeviceLeavesTheSignalHandlersAlone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  const StoppableClock clock;
  auto output = OpenSpeakerOutput({AudioSetting::Kind::kDevice, ""}, clock);
  unsetenv("SDL_AUDIODRIVER");
  if (!output) GTEST_SKIP() << "SDL offers no dummy sound device here";
  output->OnSpeaker({0, true, 1356});
  output->OnSpeaker({50'000'000, false, 1356});
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  output->Finish();
}

// The real time a test's clock reads: CLOCK_MONOTONIC and whatever the test has skipped, so that a
// long stop of the clock costs the test nothing.
class SkippingTime final : public TimeSource {
 public:
  pc::Nanos Monotonic() const override { return MonotonicNow() + skipped; }
  std::atomic<pc::Nanos> skipped{0};
};

// SDL's disk driver plays to a file at the pace of a real device: the samples as they would be
// heard, one after the other.
TEST(SdlSpeakerTest, AToneAfterTheClockStoodStillSoundsInFull) {
  testing_support::TempFolder folder;
  const std::string raw = (folder.path() / "device.raw").string();
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  SkippingTime time;
  StoppableClock clock(time);
  auto output = OpenSpeakerOutput({AudioSetting::Kind::kDevice, ""}, clock);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  if (!output) GTEST_SKIP() << "SDL offers no disk sound device here";
  const auto bytes_written = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(raw, error);
    return error ? std::uintmax_t{0} : size;
  };
  // Samples played until `bytes` of them are in the file, however slowly the machine gets there.
  const auto play_until = [&](std::uintmax_t bytes) {
    for (int i = 0; i < 2000 && bytes_written() < bytes; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // A tone with the device running, as the title's beeps start it.
  const pc::Nanos start = clock.Now() + 20 * pc::kNanosPerMilli;
  output->OnSpeaker({start, true, 1356});
  output->OnSpeaker({start + 50 * pc::kNanosPerMilli, false, 1356});
  play_until(bytes_written() + 48000 / 5 * sizeof(float));
  // The screen went away for a minute, as for a too-small terminal or Ctrl+Z.
  output->Pause();
  clock.Stop();
  time.skipped += 60'000 * pc::kNanosPerMilli;
  clock.Start();
  output->Resume();

  const std::uintmax_t before = bytes_written();
  const pc::Nanos at = clock.Now() + 20 * pc::kNanosPerMilli;
  output->OnSpeaker({at, true, 1356});  // 880 Hz
  output->OnSpeaker({at + 200 * pc::kNanosPerMilli, false, 1356});
  // Half a second of samples after the tone began.
  const std::uintmax_t wanted = before + 48000 / 2 * sizeof(float);
  play_until(wanted);
  output->Finish();

  std::ifstream in(raw, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(data.size(), wanted) << "the device played too little";
  std::vector<float> samples(data.size() / sizeof(float));
  std::memcpy(samples.data(), data.data(), samples.size() * sizeof(float));
  samples.erase(samples.begin(),
                samples.begin() + static_cast<std::ptrdiff_t>(before / sizeof(float)));
  std::ptrdiff_t first = -1, last = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) < 0.05f) continue;
    if (first < 0) first = static_cast<std::ptrdiff_t>(i);
    last = static_cast<std::ptrdiff_t>(i);
  }
  ASSERT_GE(first, 0) << "the tone was not heard at all";
  const double heard_ms = static_cast<double>(last - first) * 1000.0 / 48000.0;
  EXPECT_NEAR(heard_ms, 200.0, 5.0) << "the tone after the stop was cut";
  const std::vector<float> middle(samples.begin() + first + 2400, samples.begin() + first + 7200);
  EXPECT_GT(LevelDb(middle, 880.0, 48000), LevelDb(middle, 660.0, 48000) + 20) << "not the tone";
}

}  // namespace
}  // namespace hosts

#endif  // QUILLMAR_HAVE_AUDIO
