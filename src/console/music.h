// Music strings: the note notation of the tune player, read into timed notes. Pure, so that the
// player, the tests and the fuzzers share one reader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/clock.h"

namespace console {

struct MusicSettings {
  int octave = 4;  // 0-6
  int length = 4;  // 1-64: a note lasts 1/length of a whole note
  int tempo = 120;  // quarter notes per minute, 32-255
};

struct MusicNote {
  int frequency = 0;  // Hz; 0 for a pause
  std::uint16_t divisor = 0;  // timer divisor that sounds it
  pc::Nanos sounding = 0;
  pc::Nanos silent = 0;
};

// Octave 6 from C to B; lower octaves shift these right, rounding up on a last bit of 1.
int NoteFrequency(int octave, int semitone);
// Duration of a part of `steps` steps of the player's time base.
pc::Nanos StepsToNanos(int steps);

// Reads a music string: O octave, L length, A-G notes (with # + - sharps and flats, a length after
// the note and dots), P pauses, T tempo, < and > octave steps. Blanks and unknown characters are
// skipped. The settings carry over from one string to the next.
std::vector<MusicNote> ParseMusic(std::string_view music, MusicSettings& settings);

}  // namespace console
