#include "bank_check.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string_view>

#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr std::string_view kLetters = "ABCD";

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Two texts count as the same when they differ only in letter case and blanks. Appends `text` so
// normalised to `out`, as if a blank stood between them when `after_blank`.
void AppendNormal(std::string& out, std::string_view text, bool after_blank) {
  // Written in place: the text and one blank before it is the most it can become.
  const std::size_t start = out.size();
  out.resize(start + text.size() + 1);
  char* at = out.data() + start;
  bool any = start > 0;
  bool blank = after_blank && any;
  for (const char c : text) {
    if (c == ' ') {
      blank = any;
      continue;
    }
    if (blank) *at++ = ' ';
    blank = false;
    any = true;
    *at++ = Upper(c);
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

// Whether two texts are the same in that sense: the same words in the same order, whatever their
// case, found without making either text anew.
bool SameNormal(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    i = std::min(a.find_first_not_of(' ', i), a.size());
    j = std::min(b.find_first_not_of(' ', j), b.size());
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    while (i < a.size() && a[i] != ' ' && j < b.size() && b[j] != ' ') {
      if (Upper(a[i]) != Upper(b[j])) return false;
      ++i;
      ++j;
    }
    if ((i < a.size() && a[i] != ' ') || (j < b.size() && b[j] != ' ')) return false;
  }
}

std::string Where(const ParsedQuestion& q, std::size_t number, const ParsedQuestion& from) {
  if (q.line == 0) return "question " + std::to_string(number);
  return (q.file == from.file ? "line " : q.file + ":") + std::to_string(q.line);
}

}  // namespace

LetterCounts CountLetters(const std::vector<ParsedQuestion>& questions) {
  LetterCounts counts;
  for (const ParsedQuestion& q : questions) {
    const std::size_t i = kLetters.find(q.record.letter);
    if (i == std::string_view::npos) {
      ++counts.invalid;
    } else {
      ++counts.counts[i];
    }
  }
  return counts;
}

std::vector<Problem> CheckBank(const std::vector<ParsedQuestion>& questions,
                               const std::string& file) {
  std::vector<Problem> problems;
  // The message is made of `pieces`, put together once: a damaged bank file has problems in
  // nearly every question.
  auto report = [&](const ParsedQuestion& q, std::size_t number, int line,
                    std::initializer_list<std::string_view> pieces) {
    std::string message;
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    if (q.line == 0) {
      const std::string shown = std::to_string(number);
      message.reserve(size + shown.size() + 11);
      message.append("question ").append(shown).append(": ");
    } else {
      message.reserve(size);
    }
    for (const std::string_view piece : pieces) message.append(piece);
    problems.push_back({q.file.empty() ? file : q.file, line, std::move(message)});
  };

  const auto count = questions.size();
  if (count < static_cast<std::size_t>(data::kMinQuestions) ||
      count > static_cast<std::size_t>(data::kMaxQuestions)) {
    problems.push_back({file, 0,
                        "holds " + std::to_string(count) + " questions; the game needs " +
                            std::to_string(data::kMinQuestions) + " to " +
                            std::to_string(data::kMaxQuestions)});
  }

  std::map<std::string, std::size_t> seen_questions;
  for (std::size_t n = 1; n <= count; ++n) {
    const ParsedQuestion& q = questions[n - 1];
    const data::QuestionRecord& r = q.record;
    if (kLetters.find(r.letter) == std::string_view::npos) {
      std::string shown;
      pc::AppendUtf8(shown, pc::Cp437ToUnicode(static_cast<std::uint8_t>(r.letter)));
      report(q, n, q.line, {"the answer letter is \"", shown, "\", not one of A, B, C, D"});
    }
    // The three lines as one text, as a player reads them.
    std::string text;
    text.reserve(3 * static_cast<std::size_t>(data::kQuestionLineWidth) + 3);
    for (const std::string& line : r.lines) AppendNormal(text, line, true);
    if (text.empty()) {
      report(q, n, q.question_line, {"the question is empty"});
    } else if (auto [it, fresh] = seen_questions.emplace(std::move(text), n); !fresh) {
      report(q, n, q.question_line,
             {"the same question as at ", Where(questions[it->second - 1], it->second, q)});
    }
    for (std::size_t a = 0; a < 4; ++a) {
      const int line = q.answer_lines[a];
      const std::string_view letter = kLetters.substr(a, 1);
      if (r.answers[a].find_first_not_of(' ') == std::string::npos) {
        report(q, n, line, {"answer ", letter, " is empty"});
        continue;
      }
      if (r.answers[a].size() != static_cast<std::size_t>(data::kAnswerWidth)) {
        report(q, n, line, {"answer ", letter, " is not 24 characters wide"});
      }
      for (std::size_t b = 0; b < a; ++b) {
        if (SameNormal(r.answers[b], r.answers[a])) {
          report(q, n, line, {"answers ", kLetters.substr(b, 1), " and ", letter, " are the same"});
        }
      }
      if (r.answers[a].find('\0') != std::string::npos) {
        report(q, n, line, {"answer ", letter, " holds a zero byte"});
      }
    }
    for (std::size_t l = 0; l < 3; ++l) {
      if (r.lines[l].find('\0') != std::string::npos) {
        report(q, n, q.question_line,
               {"question line ", std::to_string(l + 1), " holds a zero byte"});
      }
    }
  }

  // Players soon notice a favourite letter. Each should be right in at least half and at most
  // twice its fair share of the questions.
  const LetterCounts letters = CountLetters(questions);
  const int valid = static_cast<int>(count) - letters.invalid;
  if (valid >= 8) {
    std::string spread;
    bool uneven = false;
    for (std::size_t i = 0; i < 4; ++i) {
      const int c = letters.counts[i];
      if (8 * c < valid || 2 * c > valid) uneven = true;
      spread += std::string(i ? ", " : "") + kLetters[i] + " " + std::to_string(c);
    }
    if (uneven) {
      problems.push_back({file, 0,
                          "the correct answers are spread unevenly over the letters (" + spread +
                              "); each should be right in " + std::to_string((valid + 7) / 8) +
                              " to " + std::to_string(valid / 2) + " questions"});
    }
  }
  return problems;
}

}  // namespace tools::bank
