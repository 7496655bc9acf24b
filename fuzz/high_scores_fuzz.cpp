// The high-score reader on any file. It never fails; what it reads writes back into a file that
// reads the same; and the merge keeps the table in rank order. The whole update, file to box to
// file, keeps to its box on the screen and writes the merged table.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "data/high_scores.h"
#include "fuzz_support.h"
#include "hosts/headless/headless_pc.h"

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

  // The same through the file, the way the end of a game does it.
  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  folder.Write(data::kHighScoreFile, text);
  hosts::HeadlessPc pc(folder.path());
  console::Console con(pc.machine());
  const std::uint8_t blank = pc.CharAt(10, 10);
  data::UpdateHighScores(con, players);
  // The game reads no more of the file than a table could ever take.
  const data::HighScoreTable read = data::ParseHighScores(text.substr(0, 64 * 1024));
  FUZZ_REQUIRE(folder.Read(data::kHighScoreFile) ==
               data::FormatHighScores(data::MergeHighScores(read, players)));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool in_box = row <= 7 && column >= 28 && column <= 52;
      if (!in_box) FUZZ_REQUIRE(pc.CharAt(row, column) == blank);
    }
  }
  return 0;
}
