// The high-score table QUILLMAR.WIN: the five best scores to date, merged with each game's scores,
// shown in a box and written back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

namespace data {

struct ScoreEntry {
  std::string name;
  std::int16_t score = 0;
};

// Reads, merges the four player slots, shows the box at rows 1-7 and writes the file.
void UpdateHighScores(console::Console& con, const std::array<ScoreEntry, 4>& players);

}  // namespace data
