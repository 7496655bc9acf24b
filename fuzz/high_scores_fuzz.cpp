// The high-score reader on any file. It never fails; what it reads writes back into a file that
// reads the same; and the merge keeps the table in rank order. The whole update, file to box to
// file, keeps to its box on the screen and writes the merged table (checked for one input in four
// while fuzzing, for all in a replay).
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

  // The same through the file, the way the end of a game does it; the file system calls of a
  // safe replacement cost more than all the rest.
  if (!fuzz::Thorough(text, 4)) return 0;
  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  folder.Write(data::kHighScoreFile, text);
  hosts::HeadlessPc pc(folder.path());
  console::Console con(pc.machine());
  data::UpdateHighScores(con, players);
  // The game reads no more of the file than a table could ever take.
  const data::HighScoreTable read = data::ParseHighScores(text.substr(0, 64 * 1024));
  FUZZ_REQUIRE(folder.Read(data::kHighScoreFile) ==
               data::FormatHighScores(data::MergeHighScores(read, players)));
  // Nothing is drawn outside the box (rows 1-7, columns 28-52); the screen started all zeros.
  const pc::ScreenImage& screen = pc.machine().video.page0;
  auto untouched = [&](int row, int first, int last) {
    const std::size_t from = pc::CellOffset(row, first), to = pc::CellOffset(row, last) + 2;
    return std::all_of(screen.begin() + static_cast<std::ptrdiff_t>(from),
                       screen.begin() + static_cast<std::ptrdiff_t>(to),
                       [](std::uint8_t b) { return b == 0; });
  };
  for (int row = 1; row <= 7; ++row) {
    FUZZ_REQUIRE(untouched(row, 1, 27) && untouched(row, 53, 80));
  }
  for (int row = 8; row <= 25; ++row) FUZZ_REQUIRE(untouched(row, 1, 80));
  return 0;
}
