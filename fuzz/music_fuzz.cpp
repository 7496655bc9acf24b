// Music strings, one after another (the input split at zero bytes), read with the settings each
// leaves to the next and played on the headless PC's speaker. The settings stay in their ranges,
// every note is a tone of the scale or a pause with a length, and the speaker plays exactly the
// notes, each as long as the reader said, with the wait ending as the last one does.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/music.h"
#include "fuzz_check.h"
#include "hosts/headless/headless_pc.h"

namespace {

constexpr std::int64_t kMusicTimerHz = 1193180;

bool InRange(const console::MusicSettings& s) {
  return s.octave >= 0 && s.octave <= 6 && s.length >= 1 && s.length <= 64 && s.tempo >= 32 &&
         s.tempo <= 255;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(bytes), size);
  std::vector<std::string_view> strings;
  for (;;) {
    const std::size_t zero = rest.find('\0');
    strings.push_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }

  const int lowest = console::NoteFrequency(0, 0);
  const int highest = console::NoteFrequency(6, 11);
  hosts::HeadlessPc pc;
  console::Console con(pc.machine());
  console::MusicSettings settings;
  for (std::string_view music : strings) {
    std::size_t note_letters = 0;
    for (char c : music)
      note_letters += std::string_view("ABCDEFGPabcdefgp").find(c) != std::string_view::npos;

    const std::vector<console::MusicNote> notes = console::ParseMusic(music, settings);
    FUZZ_REQUIRE(InRange(settings));
    FUZZ_REQUIRE(notes.size() <= note_letters);
    std::size_t sounding = 0;
    pc::Nanos total = 0;
    for (const console::MusicNote& n : notes) {
      FUZZ_REQUIRE(n.silent >= 0 && n.sounding >= 0 && n.silent + n.sounding > 0);
      if (n.frequency == 0) {
        FUZZ_REQUIRE(n.divisor == 0 && n.sounding == 0);
      } else {
        FUZZ_REQUIRE(n.frequency >= lowest && n.frequency <= highest);
        FUZZ_REQUIRE(n.divisor == kMusicTimerHz / n.frequency && n.sounding > 0);
        ++sounding;
      }
      total += n.sounding + n.silent;
    }

    // The console, whose settings went the same way, plays the notes that were read.
    pc.ClearTones();
    const pc::Nanos start = pc.now();
    con.PlayMusic(music);
    FUZZ_REQUIRE(pc.now() - start == total);
    FUZZ_REQUIRE(pc.Tones().size() == sounding);
    std::size_t k = 0;
    for (const console::MusicNote& n : notes) {
      if (n.frequency == 0) continue;
      const hosts::SpeakerTone& t = pc.Tones()[k++];
      FUZZ_REQUIRE(t.divisor == n.divisor);
      FUZZ_REQUIRE(t.duration_ms == pc::ToMillis(n.sounding));
    }
  }
  return 0;
}
