// The order loader on any QUILLMAR.QUE and cursor: a resumed order only ever names questions of
// the bank, and anything else is rebuilt into a permutation. FindValue on any memory stays inside
// it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "data/question_bank.h"
#include "data/question_order.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 4) return 0;
  data::QuestionOrder q;
  q.count = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
  q.saved_cursor = static_cast<std::int16_t>(bytes[2] | (bytes[3] << 8));
  const std::span<const std::uint8_t> stored(bytes + 4, size - 4);

  data::DecodeOrder(stored, q);
  const bool playable = q.count >= data::kMinQuestions && q.count <= data::kMaxQuestions;
  if (playable && data::ShouldResume(q.saved_cursor, q.count) && data::IsPermutation(q)) {
    // A whole game from the saved cursor, and the end of game's own limit of the order.
    for (q.cursor = q.saved_cursor; q.cursor <= q.count; ++q.cursor) {
      const int number = q.Current();
      FUZZ_REQUIRE(number >= 1 && number <= q.count);
    }
  } else if (q.count >= 1 && q.count <= 60) {
    // Shuffles of the largest banks are slow; the small ones cover the same code.
    data::Random random;
    random.FixSeed(size);
    data::ShuffleOrder(q, random);
    FUZZ_REQUIRE(data::IsPermutation(q));
    const auto encoded = data::EncodeOrder(q);
    FUZZ_REQUIRE(encoded.size() == 4u * static_cast<std::size_t>(q.count));
    data::QuestionOrder back;
    back.count = q.count;
    data::DecodeOrder(encoded, back);
    FUZZ_REQUIRE(back.order == q.order);
  }
  for (q.cursor = -2; q.cursor < 3; ++q.cursor) {
    const int number = q.Current();
    FUZZ_REQUIRE(number == 0 || (number >= 1 && number <= q.count));
  }

  // FindValue with arguments from the input, over the stored bytes.
  const int count = bytes[0];
  const std::size_t start = bytes[1];
  const int element_type = -1 - (bytes[2] % 5);
  const int direction = bytes[3] & 1;
  const int relation = (bytes[3] >> 1) % 3 - 1;
  const double value = size >= 12 ? static_cast<double>(bytes[8]) - 128.0 : 0.0;
  const std::int16_t found =
      data::FindValue(stored, start, count, value, direction, relation, element_type);
  FUZZ_REQUIRE(found >= -1 && found < count);
  return 0;
}
