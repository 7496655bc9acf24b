// The question bank QUILLMAR.ANS: a 16-bit count and fixed records of 205 bytes, read one record
// at a time by its number.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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
  std::array<std::string, 3> lines;  // 36 characters each
  std::array<std::string, 4> answers;  // 24 characters each, A to D
  char letter = ' ';  // "A" to "D" in a valid bank
};

QuestionRecord BlankQuestion();

// Record `number` of QUILLMAR.ANS. A number outside 1..question_count, or a record beyond the end
// of the file, gives blank fields. Throws MissingDataFile when the file is missing.
QuestionRecord ReadQuestion(console::Console& con, int number, int question_count);

}  // namespace data
