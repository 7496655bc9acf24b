#include "console/music.h"

#include <cctype>

namespace console {
namespace {

constexpr int kOctave6[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
constexpr int kLetterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
constexpr std::int64_t kMusicTimerHz = 1193180;
constexpr std::int64_t kPeriodTicks = 2048;  // the player's timer runs at 1193180 / 2048 Hz

// Reads a decimal number at `i`; -1 when there is none.
int ReadNumber(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  int v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    if (v < 100000) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return v;
}

}  // namespace

int NoteFrequency(int octave, int semitone) {
  const int f6 = kOctave6[semitone];
  const int shift = 6 - octave;
  if (shift <= 0) return f6;
  return (f6 >> shift) + ((f6 >> (shift - 1)) & 1);
}

pc::Nanos StepsToNanos(int steps) {
  const std::int64_t periods = steps + steps / 2;
  return periods * kPeriodTicks * 1'000'000'000LL / kMusicTimerHz;
}

std::vector<MusicNote> ParseMusic(std::string_view s, MusicSettings& st) {
  std::vector<MusicNote> notes;
  std::size_t i = 0;
  auto timed = [&](int frequency, int length, int dots, bool pause) {
    int steps = 96000 / (st.tempo * length);
    for (int d = 0, add = steps / 2; d < dots; ++d, add /= 2) steps += add;
    MusicNote n;
    n.frequency = frequency;
    n.divisor = frequency > 0 ? static_cast<std::uint16_t>(kMusicTimerHz / frequency) : 0;
    if (pause) {
      n.silent = StepsToNanos(steps);
    } else {
      n.sounding = StepsToNanos(steps * 7 / 8);
      n.silent = StepsToNanos(steps / 8);
    }
    notes.push_back(n);
  };
  auto count_dots = [&] {
    int dots = 0;
    while (i < s.size() && s[i] == '.') ++dots, ++i;
    return dots;
  };
  while (i < s.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
    if (c >= 'A' && c <= 'G') {
      int semitone = kLetterSemitone[c - 'A'];
      int octave = st.octave;
      if (i < s.size() && (s[i] == '#' || s[i] == '+')) ++semitone, ++i;
      else if (i < s.size() && s[i] == '-') --semitone, ++i;
      if (semitone > 11) semitone -= 12, ++octave;
      if (semitone < 0) semitone += 12, --octave;
      int length = ReadNumber(s, i);
      if (length < 1 || length > 64) length = st.length;
      const int dots = count_dots();
      const int frequency = (octave >= 0 && octave <= 6) ? NoteFrequency(octave, semitone) : 0;
      timed(frequency, length, dots, frequency == 0);
    } else if (c == 'O') {
      const int v = ReadNumber(s, i);
      if (v >= 0 && v <= 6) st.octave = v;
    } else if (c == 'L') {
      const int v = ReadNumber(s, i);
      if (v >= 1 && v <= 64) st.length = v;
    } else if (c == 'T') {
      const int v = ReadNumber(s, i);
      if (v >= 32 && v <= 255) st.tempo = v;
    } else if (c == 'P') {
      int v = ReadNumber(s, i);
      if (v < 1 || v > 64) v = st.length;
      timed(0, v, count_dots(), true);
    } else if (c == '<') {
      if (st.octave > 0) --st.octave;
    } else if (c == '>') {
      if (st.octave < 6) ++st.octave;
    }
  }
  return notes;
}

}  // namespace console
