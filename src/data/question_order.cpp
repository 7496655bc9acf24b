// The shuffled order and its cursor survive from run to run in QUILLMAR.QUE and QUILLMAR.CFG. Both
// are rewritten in place (their later bytes belong to others); an order that a torn write or a
// damaged file left without every number once is never used but built anew.
#include "data/question_order.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "data/question_bank.h"
#include "pc/files.h"

namespace data {
namespace {

static_assert(std::numeric_limits<float>::is_iec559, "the order file holds IEEE 754 singles");

constexpr int kEntrySize = 4;
constexpr int kQuestionsPerGame = 40;
constexpr int kShuffleRow = 25;
constexpr int kShuffleColour = 31;  // blinking white
constexpr int kRowBlankAttribute = 14;
constexpr std::string_view kShuffleText = "Shuffling questions";

template <typename T>
bool SameValue(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    // Equal reals are equal bit patterns: -0 differs from 0, a NaN equals its own bits.
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
  } else {
    return a == b;
  }
}

// The walk shared by every form; `matches(index)` tests one element. Stops at either end of the
// array rather than reading past it.
template <typename Matches>
std::int16_t Walk(std::size_t size, std::size_t start, int count, int direction, Matches matches) {
  const auto steps = static_cast<std::size_t>(
      std::clamp(count, 0, static_cast<int>(std::numeric_limits<std::int16_t>::max())));
  if (start >= size) return -1;
  if (direction == 0) {
    const std::size_t end = start + std::min(steps, size - start);
    for (std::size_t index = start; index < end; ++index) {
      if (matches(index)) return static_cast<std::int16_t>(index - start);
    }
  } else {
    const std::size_t last = std::min(steps, start + 1);
    for (std::size_t step = 0; step < last; ++step) {
      if (matches(start - step)) return static_cast<std::int16_t>(step);
    }
  }
  return -1;
}

template <typename T>
bool Related(T element, T value, int relation) {
  if (relation == 0) return SameValue(element, value);
  return relation > 0 ? element >= value : element <= value;
}

template <typename T>
std::int16_t FindTyped(std::span<const T> array, std::size_t start, int count, T value,
                       int direction, int relation) {
  return Walk(array.size(), start, count, direction,
              [&](std::size_t i) { return Related(array[i], value, relation); });
}

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

float FloatAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndian(bytes.subspan(offset, 4))));
}

void Announce(console::Console& con, std::span<std::uint8_t> saved_row) {
  con.SetColour(kShuffleColour, 0);
  con.SaveRegion(kShuffleRow, 1, kShuffleRow, pc::kColumns, saved_row);
  con.PrintAt(std::string(pc::kColumns, ' '), kShuffleRow, 1, kRowBlankAttribute);
  con.MoveCursor(kShuffleRow, 1);
  con.PrintText(kShuffleText);
  con.SetColour(15, 0);
  // The shuffle itself never waits, so the screen is shown here or the message would never be.
  con.machine().Pump();
}

}  // namespace

void Random::SeedFromTimeOfDay(pc::Machine& machine) {
  if (fixed_) return;
  engine_.seed(machine.TimeOfDay());
}

double Random::Next() {
  // The top 53 bits: every value a multiple of 2^-53, never 1.
  return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

int QuestionOrder::Current() const {
  if (cursor < 1 || cursor > count || count > kMaxQuestions) return 0;
  const float number = order[static_cast<std::size_t>(cursor)];
  if (!(number >= 1.0f && number <= static_cast<float>(count)) || number != std::floor(number)) {
    return 0;
  }
  return static_cast<int>(number);
}

bool ShouldResume(std::int16_t saved_cursor, std::int16_t count) {
  return saved_cursor >= 1 && saved_cursor < count - kQuestionsPerGame;
}

void DecodeOrder(std::span<const std::uint8_t> bytes, QuestionOrder& q) {
  q.order.fill(0.0f);
  const int count = std::clamp<int>(q.count, 0, kMaxQuestions);
  for (int i = 1; i <= count; ++i) {
    const auto offset = static_cast<std::size_t>(kEntrySize * (i - 1));
    if (offset + kEntrySize > bytes.size()) break;
    q.order[static_cast<std::size_t>(i)] = FloatAt(bytes, offset);
  }
}

std::vector<std::uint8_t> EncodeOrder(const QuestionOrder& q) {
  std::vector<std::uint8_t> bytes;
  const int count = std::clamp<int>(q.count, 0, kMaxQuestions);
  bytes.reserve(static_cast<std::size_t>(kEntrySize * count));
  for (int i = 1; i <= count; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(q.order[static_cast<std::size_t>(i)]);
    for (int b = 0; b < kEntrySize; ++b)
      bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

bool IsPermutation(const QuestionOrder& q) {
  if (q.count < 1 || q.count > kMaxQuestions) return false;
  std::array<bool, kMaxQuestions + 1> seen{};
  for (int i = 1; i <= q.count; ++i) {
    const float v = q.order[static_cast<std::size_t>(i)];
    // NaN fails the range test, so nothing below converts it.
    if (!(v >= 1.0f && v <= static_cast<float>(q.count)) || v != std::floor(v)) return false;
    const auto number = static_cast<std::size_t>(v);
    if (seen[number]) return false;
    seen[number] = true;
  }
  return true;
}

void ShuffleOrder(QuestionOrder& q, Random& random) {
  const int count = std::clamp<int>(q.count, 0, kMaxQuestions);
  const std::span<const float> used(q.order.data() + 1, static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) q.order[static_cast<std::size_t>(i)] = -1.0f;
  for (int i = 1; i <= count; ++i) {
    for (;;) {
      const double r = random.Next();
      // Round half up: 1..count-1 come equally often, count half as often, and 0 (the other
      // half) is drawn again.
      const auto x = static_cast<float>(std::floor(r * count + 0.5));
      if (x == 0.0f) continue;
      if (FindValue(used, 0, count, x, 0, 0) != -1) continue;
      q.order[static_cast<std::size_t>(i)] = x;
      break;
    }
  }
}

void LoadCursor(console::Console& con, QuestionOrder& q) {
  if (!con.FileExists(kCursorFile)) throw MissingDataFile{std::string(kCursorFile)};
  const auto bytes = pc::ReadAt(con.machine().dos, kCursorFile, 0, 2);
  q.saved_cursor =
      static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

namespace {
void WriteCursor(const pc::Dos& dos, const pc::FolderLock& held, const QuestionOrder& q) {
  const auto value = static_cast<std::uint16_t>(q.cursor);
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>(value >> 8)};
  // Only the first two bytes are the game's; the rest of the file stays as it is.
  pc::RewritePrefix(dos, held, kCursorFile, bytes, true);
}
}  // namespace

namespace {

// What the bank holds, as a 64-bit FNV-1a digest of its bytes (a bank is at most 600 records of
// 205 bytes; more is read only up to a bound); nothing when it cannot be read, which the reads
// that follow report.
std::optional<std::uint64_t> BankDigest(console::Console& con) {
  constexpr std::size_t kLimit = 1 << 20;
  std::vector<std::uint8_t> bytes;
  if (pc::TryReadFile(con.machine().dos.PathOf(kBankFile), kLimit, bytes)) return std::nullopt;
  std::uint64_t digest = 0xcbf29ce484222325u;
  for (std::uint8_t b : bytes) digest = (digest ^ b) * 0x100000001b3u;
  return digest;
}

}  // namespace

void SaveCursor(console::Console& con, const QuestionOrder& q) {
  const pc::FolderLock lock = con.LockFolder();
  WriteCursor(con.machine().dos, lock, q);
}

void PrepareQuestionOrder(console::Console& con, QuestionOrder& q, Random& random) {
  random.SeedFromTimeOfDay(con.machine());
  // Stamped before the count is read: a change after this is seen at the next turn.
  q.bank = pc::StampOf(con.machine().dos.PathOf(kBankFile));
  q.bank_digest = BankDigest(con);
  q.count = ReadQuestionCount(con);
  if (!con.FileExists(kOrderFile)) throw MissingDataFile{std::string(kOrderFile)};
  const pc::Dos& dos = con.machine().dos;
  DecodeOrder(pc::ReadAt(dos, kOrderFile, 0, static_cast<std::size_t>(kEntrySize * q.count)), q);

  if (ShouldResume(q.saved_cursor, q.count) && IsPermutation(q)) {
    q.cursor = q.saved_cursor;
    return;
  }

  std::array<std::uint8_t, 2 * pc::kColumns> saved_row{};
  Announce(con, saved_row);
  ShuffleOrder(q, random);
  con.RestoreRegion(kShuffleRow, 1, kShuffleRow, pc::kColumns, saved_row);

  // The new order and its cursor 1 are written under one lock: a game that cannot take it
  // changes neither.
  const pc::FolderLock lock = con.LockFolder();
  pc::RewritePrefix(dos, lock, kOrderFile, EncodeOrder(q), true);
  q.cursor = 1;
  WriteCursor(dos, lock, q);
}

void FollowBankChanges(console::Console& con, QuestionOrder& q, Random& random) {
  const pc::FileStamp stamp = pc::StampOf(con.machine().dos.PathOf(kBankFile));
  if (stamp == q.bank) return;
  // Touched, or copied again with the same bytes (a second start after an upgrade): the questions
  // are the ones the order was made for, and the game goes on in it.
  if (const auto digest = BankDigest(con); digest && digest == q.bank_digest) {
    q.bank = stamp;
    return;
  }
  q.saved_cursor = q.cursor;
  PrepareQuestionOrder(con, q, random);
}

std::int16_t FindValue(std::span<const std::int16_t> array, std::size_t start, int count,
                       std::int16_t value, int direction, int relation) {
  return FindTyped(array, start, count, value, direction, relation);
}
std::int16_t FindValue(std::span<const std::int32_t> array, std::size_t start, int count,
                       std::int32_t value, int direction, int relation) {
  return FindTyped(array, start, count, value, direction, relation);
}
std::int16_t FindValue(std::span<const float> array, std::size_t start, int count, float value,
                       int direction, int relation) {
  return FindTyped(array, start, count, value, direction, relation);
}
std::int16_t FindValue(std::span<const double> array, std::size_t start, int count, double value,
                       int direction, int relation) {
  return FindTyped(array, start, count, value, direction, relation);
}

std::int16_t FindValue(std::span<const std::uint8_t> memory, std::size_t start, int count,
                       double value, int direction, int relation, int element_type) {
  const std::size_t size = element_type == kElementInt16    ? 2
                           : element_type == kElementSingle ? 4
                           : element_type == kElementInt32  ? 4
                                                            : 8;
  const std::size_t elements = memory.size() / size;
  auto bits = [&](std::size_t i) { return LittleEndian(memory.subspan(i * size, size)); };
  switch (element_type) {
    case kElementInt16:
      return Walk(elements, start, count, direction, [&](std::size_t i) {
        const auto e = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits(i)));
        return relation == 0 ? static_cast<double>(e) == value
                             : Related(static_cast<double>(e), value, relation);
      });
    case kElementInt32:
      return Walk(elements, start, count, direction, [&](std::size_t i) {
        const auto e = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits(i)));
        return relation == 0 ? static_cast<double>(e) == value
                             : Related(static_cast<double>(e), value, relation);
      });
    case kElementSingle: {
      // A value no single can hold equals no element; as a bound it still compares.
      const bool fits = std::isnan(value) || std::isinf(value) ||
                        std::fabs(value) <= std::numeric_limits<float>::max();
      const float single = fits ? static_cast<float>(value) : 0.0f;
      return Walk(elements, start, count, direction, [&](std::size_t i) {
        const float e = std::bit_cast<float>(static_cast<std::uint32_t>(bits(i)));
        if (relation == 0) return fits && SameValue(e, single);
        return Related(static_cast<double>(e), value, relation);
      });
    }
    default:
      return Walk(elements, start, count, direction, [&](std::size_t i) {
        return Related(std::bit_cast<double>(bits(i)), value, relation);
      });
  }
}

}  // namespace data
