// The shuffled question order (QUILLMAR.QUE) and the saved cursor (first two bytes of
// QUILLMAR.CFG), kept across runs so that questions do not come back until most were asked.
#pragma once

#include <array>
#include <cstdint>
#include <random>

#include "console/console.h"

namespace data {

// The random source of the shuffle, seeded from the time of day unless a test fixed the seed.
class Random {
 public:
  void SeedFromTimeOfDay();
  void FixSeed(std::uint64_t seed) { fixed_ = true, engine_.seed(seed); }
  double Next();  // uniform in [0, 1)

 private:
  bool fixed_ = false;
  std::mt19937_64 engine_{0};
};

struct QuestionOrder {
  std::int16_t count = 0;  // QuestionCount
  std::array<float, 601> order{};  // positions 1-600 used; order[0] unused
  std::int16_t cursor = 1;  // QuestionCursor
  std::int16_t saved_cursor = 0;  // SavedCursor
  // The question number at the cursor.
  int Current() const;
};

void LoadCursor(console::Console& con, QuestionOrder& q);
void PrepareQuestionOrder(console::Console& con, QuestionOrder& q, Random& random);
void SaveCursor(console::Console& con, const QuestionOrder& q);

}  // namespace data
