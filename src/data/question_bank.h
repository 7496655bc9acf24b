// The question bank QUILLMAR.ANS: a 16-bit count and fixed records of 205 bytes, read one record
// at a time by its number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace data {

inline constexpr int kQuestionLineWidth = 36;
inline constexpr int kAnswerWidth = 24;
inline constexpr int kRecordSize = 205;
inline constexpr int kMinQuestions = 40;
inline constexpr int kMaxQuestions = 600;

// Thrown when a data file that the installation provides is missing; the game answers with the
// installation error screen.
struct MissingDataFile {
  std::string name;
};

// One question, every field at its full width in code page 437 (blank-padded).
struct QuestionRecord {
  std::array<std::string, 3> lines;    // 36 characters each
  std::array<std::string, 4> answers;  // 24 characters each, A to D
  char letter = ' ';                   // "A" to "D" in a valid bank
};

QuestionRecord BlankQuestion();

inline constexpr std::string_view kBankFile = "QUILLMAR.ANS";
inline constexpr int kCountSize = 2;

// The byte form of a record, shared with the bank tool. Fields are blank-padded or cut to their
// widths; the letter is stored as it is.
std::array<std::uint8_t, kRecordSize> EncodeRecord(const QuestionRecord& record);
QuestionRecord DecodeRecord(std::span<const std::uint8_t, kRecordSize> bytes);
// Offset of record `number` (1-based) in the file.
constexpr std::uint64_t RecordOffset(int number) {
  return kCountSize +
         static_cast<std::uint64_t>(kRecordSize) * static_cast<std::uint64_t>(number - 1);
}
// A whole bank file: the count, then the records.
std::vector<std::uint8_t> EncodeBank(std::span<const QuestionRecord> records);

// QuestionCount from the first two bytes of QUILLMAR.ANS. Throws MissingDataFile when the file is
// missing; a count outside 40-600 ends the run with a report naming the file and the count.
std::int16_t ReadQuestionCount(console::Console& con);

// Record `number` of QUILLMAR.ANS. A number outside 1..question_count, or a record beyond the end
// of the file, gives blank fields. Throws MissingDataFile when the file is missing.
QuestionRecord ReadQuestion(console::Console& con, int number, int question_count);

}  // namespace data
