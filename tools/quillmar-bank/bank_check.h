// The checks a bank should pass before it is played: how many questions, valid answer letters,
// no empty fields, no question twice, no answer twice within a question, correct answers spread
// over A to D and over the ranks of numeric answers, no correct answer given away by a word of the
// question, and a difficulty level on every question once any has one.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bank_text.h"

namespace tools::bank {

// The text of each source file the questions came from, by the name they carry. The levels live in
// comments, which the parser drops, so they are read from here.
using SourceTexts = std::map<std::string, std::string>;

// Reads every source named by a question from text (questions of a bank file name none). A file
// that cannot be read is left out: its questions then have no level.
SourceTexts ReadSources(const std::vector<ParsedQuestion>& questions);

// Questions from a text source carry their lines; questions read from a bank file have line 0 and
// are named by their number. Without `sources` the levels are not looked at.
std::vector<Problem> CheckBank(const std::vector<ParsedQuestion>& questions,
                               const std::string& file, const SourceTexts* sources = nullptr);

// How often each letter is the correct one (A to D), and how many letters are none of them.
struct LetterCounts {
  std::array<int, 4> counts{};
  int invalid = 0;
};
LetterCounts CountLetters(const std::vector<ParsedQuestion>& questions);

// When all four answers are numbers (years, scores, counts) in the same words, such as "1967",
// "35-10", "4th and 1" or "53 players": the correct one's rank among the four values, 0 for the
// lowest to 3 for the highest. Scores and other answers of several numbers compare by their first
// number, then the next. nullopt for answers that are not numbers alike, or two of equal value.
std::optional<int> NumericRank(const data::QuestionRecord& record);

// How often the correct answer is the lowest, second, third and highest value, over the questions
// with numeric answers.
struct RankCounts {
  std::array<int, 4> counts{};
  int numeric = 0;
};
RankCounts CountRanks(const std::vector<ParsedQuestion>& questions);

// A word (of four letters or more, in any case) that the correct answer shares with the question
// while no other answer shares any: the question names its own answer. Empty when there is none.
std::string GiveAwayWord(const data::QuestionRecord& record);

// The level (1 to 3) of each question from its "# Level: N" comment, which sits in or above the
// question's block; 0 for none. Misplaced, repeated and unknown levels are appended to `problems`.
std::vector<int> ReadLevels(const std::vector<ParsedQuestion>& questions,
                            const SourceTexts& sources, std::vector<Problem>& problems);

// What check prints after the problems: the count, the letters (on the first line, as before), then
// a table of the letters, numeric ranks and levels, one row per source file when there are several.
std::string Summary(const std::vector<ParsedQuestion>& questions, const std::string& name,
                    std::size_t problem_count, const SourceTexts* sources = nullptr);

}  // namespace tools::bank
