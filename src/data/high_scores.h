// The high-score table QUILLMAR.WIN: the five best scores to date, merged with each game's scores,
// shown in a box and written back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace data {

struct ScoreEntry {
  std::string name;
  std::int16_t score = 0;
};

inline constexpr std::string_view kHighScoreFile = "QUILLMAR.WIN";
// The relaxed pace's table, in the same format: its scores were made with twice the time.
inline constexpr std::string_view kRelaxedHighScoreFile = "QUILLMAR.WRX";

// Five entries, best first; an empty entry has an empty name and score 0.
using HighScoreTable = std::array<ScoreEntry, 5>;

// The table from the text of QUILLMAR.WIN. A file that ends early, or an entry whose score line is
// not a whole 16-bit number, gives empty entries; nothing in the text is an error.
HighScoreTable ParseHighScores(std::string_view text);
// The ten CR LF lines of the file.
std::string FormatHighScores(const HighScoreTable& table);
// The new table: a player enters when beating some stored score, then the nine are ranked.
HighScoreTable MergeHighScores(const HighScoreTable& stored,
                               const std::array<ScoreEntry, 4>& players);

// Reads, merges the four player slots, shows the box at rows 1-7 and writes the file: QUILLMAR.WIN,
// or with `relaxed` QUILLMAR.WRX, whose box says so.
void UpdateHighScores(console::Console& con, const std::array<ScoreEntry, 4>& players,
                      bool relaxed = false);

}  // namespace data
