#include "bank_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string_view>

#include "pc/cp437.h"
#include "pc/files.h"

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

// ---- Numbers among the answers ----

bool Digit(char c) {
  return c >= '0' && c <= '9';
}
bool Letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// An answer as its numbers and the words around them, with "#" standing for each number: "53
// players" is {53} in "# player". Case, plurals and ordinal endings do not count, so that "1 yard"
// and "10 yards", or "1st" and "4th", are alike.
struct Numeric {
  std::string shape;
  std::vector<double> values;
};

std::optional<Numeric> ReadNumeric(std::string_view text) {
  Numeric n;
  std::string raw;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!Digit(c)) {
      raw += Lower(c);
      ++i;
      continue;
    }
    std::string number;
    bool point = false;
    while (i < text.size()) {
      const char d = text[i];
      const bool digit_next = i + 1 < text.size() && Digit(text[i + 1]);
      if (Digit(d)) {
        number += d;
      } else if (d == ',' && i + 3 < text.size() && Digit(text[i + 1]) && Digit(text[i + 2]) &&
                 Digit(text[i + 3]) && (i + 4 >= text.size() || !Digit(text[i + 4]))) {
        // a thousands separator: "1,000"
      } else if (d == '.' && !point && digit_next) {
        number += d;
        point = true;
      } else {
        break;
      }
      ++i;
    }
    double value = std::strtod(number.c_str(), nullptr);
    if (i < text.size() && static_cast<unsigned char>(text[i]) == 0xAB) {  // "22" + one half
      value += 0.5;
      ++i;
    }
    n.values.push_back(value);
    raw += '#';
    // "1st", "2nd", "3rd", "4th", "1960s": the ending belongs to the number.
    for (const std::string_view ending : {"st", "nd", "rd", "th", "s"}) {
      if (text.substr(i, ending.size()).size() == ending.size() &&
          std::equal(ending.begin(), ending.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                     [](char a, char b) { return a == Lower(b); }) &&
          (i + ending.size() >= text.size() || !Letter(text[i + ending.size()]))) {
        i += ending.size();
        break;
      }
    }
  }
  if (n.values.empty()) return std::nullopt;
  // Words of the shape, blanks collapsed, a plural "s" dropped.
  std::size_t at = 0;
  while (at < raw.size()) {
    at = raw.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    std::size_t end = raw.find(' ', at);
    if (end == std::string::npos) end = raw.size();
    std::string word = raw.substr(at, end - at);
    if (word.size() > 2 && word.back() == 's' && word[word.size() - 2] != 's') word.pop_back();
    if (!n.shape.empty()) n.shape += ' ';
    n.shape += word;
    at = end;
  }
  return n;
}

// ---- Words the question shares with an answer ----

// The words of four letters or more, in lower case, a plural "s" dropped from the longer ones.
std::set<std::string> Words(std::string_view text) {
  std::set<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!Letter(text[i]) && !Digit(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    while (i < text.size() && (Letter(text[i]) || Digit(text[i]))) word += Lower(text[i++]);
    if (word.size() < 4) continue;
    if (word.size() > 4 && word.back() == 's') word.pop_back();
    words.insert(std::move(word));
  }
  return words;
}

// ---- Levels ----

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

int LastLine(const ParsedQuestion& q) {
  int last = std::max(q.line, q.question_line);
  for (const int line : q.answer_lines) last = std::max(last, line);
  return last;
}

std::string Percent(int part, int whole) {
  if (whole <= 0) return "-";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100.0 * part / whole);
  return text;
}

std::string Padded(std::string text, std::size_t width, bool right = true) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

std::optional<int> NumericRank(const data::QuestionRecord& record) {
  const std::size_t right = kLetters.find(record.letter);
  if (right == std::string_view::npos) return std::nullopt;
  std::array<Numeric, 4> answers;
  for (std::size_t a = 0; a < 4; ++a) {
    auto numeric = ReadNumeric(record.answers[a]);
    if (!numeric) return std::nullopt;
    if (a > 0 && numeric->shape != answers[0].shape) return std::nullopt;
    answers[a] = std::move(*numeric);
  }
  int rank = 0;
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      if (answers[a].values == answers[b].values) return std::nullopt;
    }
    if (answers[a].values < answers[right].values) ++rank;
  }
  return rank;
}

RankCounts CountRanks(const std::vector<ParsedQuestion>& questions) {
  RankCounts ranks;
  for (const ParsedQuestion& q : questions) {
    if (const auto rank = NumericRank(q.record)) {
      ++ranks.counts[static_cast<std::size_t>(*rank)];
      ++ranks.numeric;
    }
  }
  return ranks;
}

std::string GiveAwayWord(const data::QuestionRecord& record) {
  const std::size_t right = kLetters.find(record.letter);
  if (right == std::string_view::npos) return {};
  const std::set<std::string> asked =
      Words(record.lines[0] + " " + record.lines[1] + " " + record.lines[2]);
  std::string shared;
  for (std::size_t a = 0; a < 4; ++a) {
    for (const std::string& word : Words(record.answers[a])) {
      if (!asked.contains(word)) continue;
      if (a != right) return {};
      if (shared.empty()) shared = word;
    }
  }
  return shared;
}

SourceTexts ReadSources(const std::vector<ParsedQuestion>& questions) {
  SourceTexts sources;
  std::set<std::string> tried;
  for (const ParsedQuestion& q : questions) {
    if (q.line == 0 || q.file.empty() || !tried.insert(q.file).second) continue;
    std::vector<std::uint8_t> bytes;
    // The parser read these moments ago; a bank text is far below this.
    if (pc::TryReadFile(q.file, std::size_t{64} << 20, bytes)) continue;
    sources.emplace(q.file, std::string(bytes.begin(), bytes.end()));
  }
  return sources;
}

std::vector<int> ReadLevels(const std::vector<ParsedQuestion>& questions,
                            const SourceTexts& sources, std::vector<Problem>& problems) {
  std::vector<int> levels(questions.size(), 0);
  // The questions of each file, in the order the parser met them.
  std::map<std::string, std::vector<std::size_t>> by_file;
  for (std::size_t n = 0; n < questions.size(); ++n) {
    if (questions[n].line != 0) by_file[questions[n].file].push_back(n);
  }
  bool any = false;
  for (const auto& [file, members] : by_file) {
    const auto source = sources.find(file);
    if (source == sources.end()) continue;
    const std::string_view text = source->second;
    std::size_t next = 0;  // the first question whose block ends at or after this line
    int line = 0;
    for (std::size_t at = 0; at <= text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view row = Trim(text.substr(at, end - at));
      at = end + 1;
      ++line;
      if (row.empty() || row.front() != '#') continue;
      const std::string_view comment = Trim(row.substr(1));
      constexpr std::string_view kKey = "Level:";
      if (!comment.starts_with(kKey)) continue;
      const std::string_view value = Trim(comment.substr(kKey.size()));
      while (next < members.size() && LastLine(questions[members[next]]) < line) ++next;
      if (next == members.size()) {
        problems.push_back({file, line, "a level with no question after it"});
        continue;
      }
      if (value.size() != 1 || value[0] < '1' || value[0] > '3') {
        problems.push_back(
            {file, line, "the level is \"" + std::string(value) + "\"; it should be 1, 2 or 3"});
        levels[members[next]] = -1;  // reported once, not again as missing
        continue;
      }
      int& level = levels[members[next]];
      if (level != 0) {
        problems.push_back({file, line,
                            "a second level for the question at line " +
                                std::to_string(questions[members[next]].line)});
        continue;
      }
      level = value[0] - '0';
      any = true;
    }
  }
  // Once a bank grades its questions, a question left out would be missing from every count.
  if (any) {
    for (std::size_t n = 0; n < questions.size(); ++n) {
      if (levels[n] == 0 && questions[n].line != 0 && sources.contains(questions[n].file)) {
        problems.push_back(
            {questions[n].file, questions[n].line, "the question has no \"# Level:\" line"});
      }
    }
  }
  for (int& level : levels) level = std::max(level, 0);
  return levels;
}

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
                               const std::string& file, const SourceTexts* sources) {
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
    if (const std::string word = GiveAwayWord(r); !word.empty()) {
      const std::size_t right = kLetters.find(r.letter);
      report(q, n, q.answer_lines[right],
             {"only the correct answer shares a word with the question (\"", word,
              "\"): a player can pick it unread"});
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

  // A player who learns that the answer is seldom the smallest or the largest number wins by
  // picking a middle one. None of the four ranks should be right in more than 35% of the questions
  // with numbers for answers.
  const RankCounts ranks = CountRanks(questions);
  if (ranks.numeric >= 8) {
    static constexpr std::array<std::string_view, 4> kRanks = {"lowest", "second", "third",
                                                               "highest"};
    std::string spread;
    bool uneven = false;
    for (std::size_t i = 0; i < 4; ++i) {
      if (100 * ranks.counts[i] > 35 * ranks.numeric) uneven = true;
      spread += std::string(i ? ", " : "") + std::string(kRanks[i]) + " " +
                std::to_string(ranks.counts[i]);
    }
    if (uneven) {
      problems.push_back({file, 0,
                          "of the " + std::to_string(ranks.numeric) +
                              " questions with numbers for answers, the correct one is too often "
                              "of one rank among the four (" +
                              spread + "); none should be right in more than " +
                              std::to_string(35 * ranks.numeric / 100)});
    }
  }

  if (sources) ReadLevels(questions, *sources, problems);
  return problems;
}

std::string Summary(const std::vector<ParsedQuestion>& questions, const std::string& name,
                    std::size_t problem_count, const SourceTexts* sources) {
  struct Row {
    std::string name;
    int count = 0;
    std::array<int, 4> letters{};
    std::array<int, 4> ranks{};
    int numeric = 0;
    std::array<int, 4> levels{};  // none, 1, 2, 3
  };
  std::vector<Problem> ignored;
  const std::vector<int> levels =
      sources ? ReadLevels(questions, *sources, ignored) : std::vector<int>(questions.size(), 0);
  Row all{"all", 0, {}, {}, 0, {}};
  std::vector<Row> rows;
  std::map<std::string, std::size_t> row_of;
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const ParsedQuestion& q = questions[n];
    auto [it, fresh] = row_of.emplace(q.file, rows.size());
    if (fresh) {
      const std::size_t slash = q.file.find_last_of('/');
      rows.push_back({slash == std::string::npos ? q.file : q.file.substr(slash + 1)});
    }
    for (Row* row : {&rows[it->second], &all}) {
      ++row->count;
      const std::size_t letter = kLetters.find(q.record.letter);
      if (letter != std::string_view::npos) ++row->letters[letter];
      if (const auto rank = NumericRank(q.record)) {
        ++row->ranks[static_cast<std::size_t>(*rank)];
        ++row->numeric;
      }
      ++row->levels[static_cast<std::size_t>(levels[n])];
    }
  }

  const LetterCounts letters = CountLetters(questions);
  std::string out = name + ": " + std::to_string(questions.size()) + " questions; correct answers";
  for (std::size_t i = 0; i < 4; ++i) {
    out += std::string(i ? ", " : " ") + kLetters[i] + " " + std::to_string(letters.counts[i]);
  }
  out += "; " +
         (problem_count == 0
              ? std::string("no problems")
              : std::to_string(problem_count) + (problem_count == 1 ? " problem" : " problems")) +
         "\n";

  // The shares over the whole bank, then the counts of each file.
  auto shares = [](const std::string& label, const std::array<int, 4>& counts, int whole,
                   const std::array<std::string_view, 4>& names) {
    std::string line = "  " + Padded(label, 14, false);
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string item = std::string(names[i]) + " " + std::to_string(counts[i]) + " (" +
                               Percent(counts[i], whole) + ")";
      line += i < 3 ? Padded(item, 20, false) : item;
    }
    return line;
  };
  out += shares("letters", all.letters, all.count, {"A", "B", "C", "D"}) + "\n";
  out += shares("number ranks", all.ranks, all.numeric, {"lowest", "second", "third", "highest"}) +
         "; of " + std::to_string(all.numeric) + " with numbers for answers\n";
  const bool graded = all.levels[0] < all.count;
  if (graded) {
    out += shares("levels", {all.levels[1], all.levels[2], all.levels[3], all.levels[0]}, all.count,
                  {"1", "2", "3", "none"}) +
           "\n";
  }
  if (rows.size() > 1) {
    std::size_t width = 4;
    for (const Row& row : rows) width = std::max(width, row.name.size());
    std::string head = "  " + Padded("file", width, false) +
                       "  count    A   B   C   D  numbers  low  2nd  3rd high";
    if (graded) head += "   L1  L2  L3";
    out += head + "\n";
    for (const Row& row : rows) {
      std::string line =
          "  " + Padded(row.name, width, false) + Padded(std::to_string(row.count), 7) + " ";
      for (const int c : row.letters) line += Padded(std::to_string(c), 4);
      line += Padded(std::to_string(row.numeric), 9);
      for (const int c : row.ranks) line += Padded(std::to_string(c), 5);
      if (graded) {
        line += " ";
        for (std::size_t l = 1; l <= 3; ++l) line += Padded(std::to_string(row.levels[l]), 4);
      }
      out += line + "\n";
    }
  }
  return out;
}

}  // namespace tools::bank
