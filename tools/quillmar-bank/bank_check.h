// The checks a bank should pass before it is played: how many questions, valid answer letters,
// no empty fields, no question twice, no answer twice within a question, and correct answers
// spread over A to D.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "bank_text.h"

namespace tools::bank {

// Questions from a text source carry their lines; questions read from a bank file have line 0 and
// are named by their number.
std::vector<Problem> CheckBank(const std::vector<ParsedQuestion>& questions,
                               const std::string& file);

// How often each letter is the correct one (A to D), and how many letters are none of them.
struct LetterCounts {
  std::array<int, 4> counts{};
  int invalid = 0;
};
LetterCounts CountLetters(const std::vector<ParsedQuestion>& questions);

}  // namespace tools::bank
