// The question bank as text a person edits: one block per question, "Q:" (word-wrapped into three
// lines of 36) or "Q1:".."Q3:", the answers "A:".."D:" with "*" before the correct one, "#"
// comments. "Q1=" .. "D=" and "Letter=" take a quoted value kept exactly; a dump uses them only
// for fields the plain forms cannot give back byte for byte.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/question_bank.h"

namespace tools::bank {

struct Problem {
  std::string file;
  int line = 0;  // 0 when the problem concerns the whole file
  std::string message;
  std::string Text() const;  // "file:line: message"
};

struct ParsedQuestion {
  data::QuestionRecord record;
  std::string file;
  int line = 0;  // the question's first field line
  int question_line = 0;
  std::array<int, 4> answer_lines{};
};

struct ParsedBank {
  std::vector<ParsedQuestion> questions;
  std::vector<Problem> errors;
};

// Parses one source file of UTF-8 text and appends its questions (or its errors) to `bank`.
void ParseBankText(std::string_view text, const std::string& file, ParsedBank& bank);

// Greedy word wrap of code page 437 text at blanks into three lines of 36, each padded to 36.
// nullopt with a reason when a word is longer than a line or the text needs more than three.
std::optional<std::array<std::string, 3>> WrapQuestion(std::string_view text,
                                                       std::string* reason = nullptr);

// The text form of a bank that builds back into exactly these records.
std::string DumpBankText(std::span<const data::QuestionRecord> records,
                         std::string_view source_name);

// Byte-exact value of a field in the quoted form: "\"", "\\" and "\xHH" escapes, the rest as
// UTF-8.
std::string QuoteField(std::string_view cp437);

}  // namespace tools::bank
