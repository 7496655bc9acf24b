// The high-score reader on any file. It never fails; what it reads writes back into a file that
// reads the same; and the merge keeps the table in rank order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/high_scores.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const data::HighScoreTable table = data::ParseHighScores(text);
  for (const data::ScoreEntry& e : table) {
    FUZZ_REQUIRE(e.name.find_first_of("\r\n\x1a") == std::string::npos);
    FUZZ_REQUIRE(e.name.empty() || e.name.front() != ' ');
  }
  const data::HighScoreTable again = data::ParseHighScores(data::FormatHighScores(table));
  for (std::size_t k = 0; k < table.size(); ++k) {
    FUZZ_REQUIRE(again[k].name == table[k].name && again[k].score == table[k].score);
  }

  // Players from the first bytes, merged into what was read.
  std::array<data::ScoreEntry, 4> players;
  for (std::size_t p = 0; p < players.size() && 2 * p + 1 < size; ++p) {
    players[p].name = "P" + std::to_string(p + 1);
    players[p].score = static_cast<std::int16_t>(bytes[2 * p] | (bytes[2 * p + 1] << 8));
  }
  const data::HighScoreTable merged = data::MergeHighScores(table, players);
  for (std::size_t k = 1; k < merged.size(); ++k)
    FUZZ_REQUIRE(merged[k - 1].score >= merged[k].score);
  // Nothing better than the best of old and new is lost.
  int best = 0;
  for (const auto& e : table) best = std::max<int>(best, e.score);
  for (const auto& p : players) best = std::max<int>(best, p.score);
  FUZZ_REQUIRE(merged[0].score == best || (best == 0 && merged[0].score <= 0));
  return 0;
}
