// What a record of a run hears from the PC and the program: every key as it enters the BIOS
// queue, the waits, the time of day the program asks for, the scores a game ends with and the
// high-score entries it writes. The machine holds at most one; none in an ordinary run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/prompt.h"

namespace pc {

// A name and a score: a player at the end of a game, or an entry of the high-score table.
struct ScoreEntry {
  std::string name;
  int score = 0;
  bool operator==(const ScoreEntry&) const = default;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // A key entered the queue during the program's wait number `wait` (counted from 1), at the PC
  // time `at` the program sees, with the BIOS Caps Lock flag as it was then (the key as it
  // arrived, before the flag turned its case).
  virtual void KeyEntered(std::uint64_t wait, Nanos at, Key key, bool caps_lock) = 0;
  // A wait came back early with no key and no deadline reached: the program's clock moved to `at`.
  virtual void ClockSet(std::uint64_t wait, Nanos at) = 0;
  // The program starts waiting for a key at wait number `wait`: with no time limit (`timed`
  // false), or at the first look of a prompt with a time limit (the countdown, the farewell).
  virtual void KeyWait(std::uint64_t wait, Prompt prompt, bool timed) = 0;
  // The program asked for the time of day (it seeds the shuffle's random numbers).
  virtual void TimeOfDay(std::uint64_t wait, std::uint64_t value) = 0;
  // The host's clock stood still (the screen could not be seen) and went on again.
  virtual void ClockStopped(Nanos at) = 0;
  virtual void ClockStarted(Nanos at) = 0;
  // A game ended with these players' scores; a rewrite of the high-score table wrote these entries.
  virtual void GameOver(const std::vector<ScoreEntry>& players) = 0;
  virtual void TableWritten(const std::vector<ScoreEntry>& entries) = 0;
};

}  // namespace pc
