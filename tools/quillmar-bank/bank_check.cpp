#include "bank_check.h"

#include <map>

#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr std::string_view kLetters = "ABCD";

// Two texts count as the same when they differ only in letter case and blanks.
std::string Normal(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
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
  auto report = [&](const ParsedQuestion& q, std::size_t number, int line, std::string message) {
    if (q.line == 0) message = "question " + std::to_string(number) + ": " + message;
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
      report(q, n, q.line, "the answer letter is \"" + shown + "\", not one of A, B, C, D");
    }
    const std::string text = Normal(r.lines[0] + " " + r.lines[1] + " " + r.lines[2]);
    if (text.empty()) {
      report(q, n, q.question_line, "the question is empty");
    } else if (auto [it, fresh] = seen_questions.emplace(text, n); !fresh) {
      report(q, n, q.question_line,
             "the same question as at " + Where(questions[it->second - 1], it->second, q));
    }
    for (std::size_t a = 0; a < 4; ++a) {
      const int line = q.answer_lines[a];
      const std::string answer = Normal(r.answers[a]);
      if (answer.empty()) {
        report(q, n, line, std::string("answer ") + kLetters[a] + " is empty");
        continue;
      }
      if (r.answers[a].size() != static_cast<std::size_t>(data::kAnswerWidth)) {
        report(q, n, line, std::string("answer ") + kLetters[a] + " is not 24 characters wide");
      }
      for (std::size_t b = 0; b < a; ++b) {
        if (Normal(r.answers[b]) == answer) {
          report(q, n, line,
                 std::string("answers ") + kLetters[b] + " and " + kLetters[a] + " are the same");
        }
      }
      if (r.answers[a].find('\0') != std::string::npos) {
        report(q, n, line, std::string("answer ") + kLetters[a] + " holds a zero byte");
      }
    }
    for (std::size_t l = 0; l < 3; ++l) {
      if (r.lines[l].find('\0') != std::string::npos) {
        report(q, n, q.question_line,
               "question line " + std::to_string(l + 1) + " holds a zero byte");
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
