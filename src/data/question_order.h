// The shuffled question order (QUILLMAR.QUE) and the saved cursor (first two bytes of
// QUILLMAR.CFG), kept across runs so that questions do not come back until most were asked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "pc/files.h"

namespace data {

// The random source of the shuffle, seeded from the time of day unless a test fixed the seed.
class Random {
 public:
  // The time of day comes from the PC (pc::Machine::TimeOfDay), so that a record of the run
  // holds it; a fixed seed does not ask for it.
  void SeedFromTimeOfDay(pc::Machine& machine);
  void FixSeed(std::uint64_t seed) { fixed_ = true, engine_.seed(seed); }
  double Next();  // uniform in [0, 1)

 private:
  bool fixed_ = false;
  std::mt19937_64 engine_{0};
};

struct QuestionOrder {
  std::int16_t count = 0;                    // QuestionCount
  std::array<float, 601> order{};            // positions 1-600 used; order[0] unused
  std::int16_t cursor = 1;                   // QuestionCursor
  std::int16_t saved_cursor = 0;             // SavedCursor
  pc::FileStamp bank;                        // QUILLMAR.ANS as it was when the order was prepared,
  std::optional<std::uint64_t> bank_digest;  // and what it held: one only dated anew is the same
  // The question number at the cursor.
  int Current() const;
};

inline constexpr std::string_view kOrderFile = "QUILLMAR.QUE";
inline constexpr std::string_view kCursorFile = "QUILLMAR.CFG";

// A start-up resumes the saved order only while at least 40 questions lie beyond the cursor (the
// end of a game keeps it one question longer: cursor <= count - 40).
bool ShouldResume(std::int16_t saved_cursor, std::int16_t count);

// Entries 1..q.count from the bytes of QUILLMAR.QUE (missing bytes read as zero); later
// positions are cleared.
void DecodeOrder(std::span<const std::uint8_t> bytes, QuestionOrder& q);
std::vector<std::uint8_t> EncodeOrder(const QuestionOrder& q);
// True when entries 1..q.count hold every number 1..q.count once (and the count is 1-600).
bool IsPermutation(const QuestionOrder& q);
// A new order in entries 1..q.count: each place takes round-half-up(r * count), redrawn when it is
// 0 or already placed.
void ShuffleOrder(QuestionOrder& q, Random& random);

void LoadCursor(console::Console& con, QuestionOrder& q);
void PrepareQuestionOrder(console::Console& con, QuestionOrder& q, Random& random);
void SaveCursor(console::Console& con, const QuestionOrder& q);
// Before a turn reads its question: when QUILLMAR.ANS is no longer the file the order was prepared
// for (rebuilt with more or fewer questions while the game runs), the order is prepared again
// from the cursor reached, as at start-up, so that no turn asks for a record the bank lacks.
void FollowBankChanges(console::Console& con, QuestionOrder& q, Random& random);

// FindValue: the position, counted from 0 at element `start`, of the first element that matches
// `value`, or -1. Direction 0 walks up, any other value down (the result then counts the steps
// back). Relation 0 finds an equal element, a positive one the first >= value, a negative one the
// first <= value. Reals are equal when their stored bits are. A walk that leaves the array stops
// there.
std::int16_t FindValue(std::span<const std::int16_t> array, std::size_t start, int count,
                       std::int16_t value, int direction, int relation);
std::int16_t FindValue(std::span<const std::int32_t> array, std::size_t start, int count,
                       std::int32_t value, int direction, int relation);
std::int16_t FindValue(std::span<const float> array, std::size_t start, int count, float value,
                       int direction, int relation);
std::int16_t FindValue(std::span<const double> array, std::size_t start, int count, double value,
                       int direction, int relation);

// The element type codes of the untyped form.
inline constexpr int kElementInt16 = -1;
inline constexpr int kElementInt32 = -2;
inline constexpr int kElementSingle = -3;  // any other code: double

// The untyped form: `memory` holds the elements packed little-endian, their type given by
// `element_type`. Integers compare with `value` as numbers; a single-precision element equals the
// value when its bits equal those of the value rounded to single precision.
std::int16_t FindValue(std::span<const std::uint8_t> memory, std::size_t start, int count,
                       double value, int direction, int relation, int element_type);

}  // namespace data
