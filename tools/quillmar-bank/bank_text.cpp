#include "bank_text.h"

#include <cstdio>

#include "pc/cp437.h"

namespace tools::bank {
namespace {

using data::kAnswerWidth;
using data::kQuestionLineWidth;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kLetters = "ABCD";

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimEndBlanks(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

std::string CodePoint(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// UTF-8 to code page 437, or the reason it cannot be.
std::optional<std::string> ToCp437(std::string_view utf8, std::string& reason) {
  char32_t bad = 0;
  if (auto bytes = pc::Utf8ToCp437(utf8, &bad)) return bytes;
  if (bad == '\t') {
    reason = "holds a tab; use blanks";
  } else if (bad < 0x20) {
    reason = "holds the control character " + CodePoint(bad);
  } else if (bad == 0xFFFD && utf8.find("\xEF\xBF\xBD") == std::string_view::npos) {
    reason = "is not valid UTF-8 text (save the file as UTF-8)";
  } else {
    std::string shown;
    pc::AppendUtf8(shown, bad);
    reason = "holds \"" + shown + "\" (" + CodePoint(bad) +
             "), which code page 437 does not have; write it another way";
  }
  return std::nullopt;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The quoted value of an "=" line, escapes undone, in code page 437.
std::optional<std::string> Unquote(std::string_view value, std::string& reason) {
  value = Trim(value);
  if (value.size() < 2 || value.front() != '"') {
    reason = "expects its value in double quotes";
    return std::nullopt;
  }
  std::string out;
  std::string pending;  // UTF-8 not yet converted
  auto flush = [&]() {
    auto bytes = ToCp437(pending, reason);
    if (!bytes) return false;
    out += *bytes;
    pending.clear();
    return true;
  };
  for (std::size_t i = 1; i < value.size();) {
    const char c = value[i];
    if (c == '"') {
      if (i != value.size() - 1) {
        reason = "has text after its closing quote (write \\\" for a quote inside)";
        return std::nullopt;
      }
      if (!flush()) return std::nullopt;
      return out;
    }
    if (c != '\\') {
      pending += c;
      ++i;
      continue;
    }
    const char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (next == '"' || next == '\\') {
      pending += next;
      i += 2;
    } else if (next == 'x' && i + 3 < value.size() && IsHex(value[i + 2]) && IsHex(value[i + 3])) {
      if (!flush()) return std::nullopt;
      out += static_cast<char>(HexValue(value[i + 2]) * 16 + HexValue(value[i + 3]));
      i += 4;
    } else {
      reason = "has an unknown escape; use \\\", \\\\ or \\x followed by two hex digits";
      return std::nullopt;
    }
  }
  reason = "has no closing quote";
  return std::nullopt;
}

enum class Key { kQ, kQ1, kQ2, kQ3, kA, kB, kC, kD, kLetter };

struct FieldLine {
  Key key;
  std::string_view name;
  bool marked = false;
  bool exact = false;
  std::string_view value;
};

std::optional<FieldLine> MatchField(std::string_view line) {
  static constexpr struct {
    std::string_view name;
    Key key;
  } kKeys[] = {{"Letter", Key::kLetter}, {"Q1", Key::kQ1}, {"Q2", Key::kQ2},
               {"Q3", Key::kQ3},         {"Q", Key::kQ},   {"A", Key::kA},
               {"B", Key::kB},           {"C", Key::kC},   {"D", Key::kD}};
  FieldLine field{};
  if (!line.empty() && line.front() == '*') {
    field.marked = true;
    line.remove_prefix(1);
  }
  for (const auto& k : kKeys) {
    if (line.size() > k.name.size() && line.substr(0, k.name.size()) == k.name &&
        (line[k.name.size()] == ':' || line[k.name.size()] == '=')) {
      field.key = k.key;
      field.name = k.name;
      field.exact = line[k.name.size()] == '=';
      field.value = line.substr(k.name.size() + 1);
      return field;
    }
  }
  return std::nullopt;
}

struct Block {
  int first_line = 0;
  bool any = false;
  bool broken = false;
  bool skip_rest = false;  // its structure is lost; its other lines would only repeat that
  bool wrapped = false;    // given by Q:
  bool has_question = false;
  std::array<std::string, 3> lines{std::string(kQuestionLineWidth, ' '),
                                   std::string(kQuestionLineWidth, ' '),
                                   std::string(kQuestionLineWidth, ' ')};
  std::array<bool, 3> line_given{};
  int question_line = 0;
  std::array<std::optional<std::string>, 4> answers;
  std::array<int, 4> answer_lines{};
  int last_answer = -1;
  std::vector<int> marked;
  std::optional<char> letter;
};

class Parser {
 public:
  Parser(const std::string& file, ParsedBank& bank) : file_(file), bank_(bank) {}

  void Line(int number, std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      EndBlock();
      return;
    }
    if (trimmed.front() == '#') return;
    if (!block_.any) {
      block_ = Block{};
      block_.any = true;
      block_.first_line = number;
    }
    if (block_.skip_rest) return;
    const auto field = MatchField(trimmed);
    if (!field) {
      std::string shown(trimmed.substr(0, 40));
      if (trimmed.size() > 40) shown += "...";
      StructureError(
          number,
          "expected \"Q:\", \"A:\" to \"D:\" (\"*\" before the correct one), a \"#\" comment "
          "or a blank line, found \"" +
              shown + "\"");
      return;
    }
    Field(number, *field);
  }

  void EndBlock() {
    if (!block_.any) return;
    Block b = std::move(block_);
    block_ = Block{};
    if (b.broken) return;
    if (!b.has_question) {
      Error(b.first_line, "this question has no \"Q:\" line");
      return;
    }
    std::string missing;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!b.answers[i]) missing += std::string(missing.empty() ? "" : ", ") + kLetters[i];
    }
    if (!missing.empty()) {
      Error(b.first_line, "this question lacks answer " + missing);
      return;
    }
    if (b.marked.size() > 1) {
      std::string which;
      for (std::size_t i = 0; i < b.marked.size(); ++i) {
        which += std::string(i == 0                     ? ""
                             : i + 1 == b.marked.size() ? " and "
                                                        : ", ") +
                 kLetters[static_cast<std::size_t>(b.marked[i])];
      }
      Error(b.first_line, "answers " + which + (b.marked.size() == 2 ? " are both" : " are all") +
                              " marked correct; mark exactly one");
      return;
    }
    if (!b.marked.empty() && b.letter) {
      Error(b.first_line, "both \"Letter=\" and a \"*\" mark; give the answer letter once");
      return;
    }
    if (b.marked.empty() && !b.letter) {
      Error(b.first_line,
            "no answer is marked correct; put \"*\" before the letter of the right one");
      return;
    }
    ParsedQuestion q;
    q.file = file_;
    q.line = b.first_line;
    q.question_line = b.question_line;
    q.answer_lines = b.answer_lines;
    q.record.lines = b.lines;
    for (std::size_t i = 0; i < 4; ++i) q.record.answers[i] = *b.answers[i];
    q.record.letter = b.letter ? *b.letter : kLetters[static_cast<std::size_t>(b.marked[0])];
    bank_.questions.push_back(std::move(q));
  }

 private:
  void Error(int line, std::string message) {
    bank_.errors.push_back({file_, line, std::move(message)});
    block_.broken = true;
  }
  void StructureError(int line, std::string message) {
    Error(line, std::move(message));
    block_.skip_rest = true;
  }

  std::string Label(const FieldLine& f) const {
    return "\"" + std::string(f.marked ? "*" : "") + std::string(f.name) + (f.exact ? "=" : ":") +
           "\"";
  }

  // The field's text in code page 437: trimmed for ":" lines, exact for "=" lines.
  std::optional<std::string> Value(int number, const FieldLine& f) {
    std::string reason;
    auto bytes = f.exact ? Unquote(f.value, reason) : ToCp437(Trim(f.value), reason);
    if (!bytes) Error(number, Label(f) + " " + reason);
    return bytes;
  }

  bool FitsWidth(int number, const FieldLine& f, const std::string& text, int width,
                 std::string_view what) {
    if (static_cast<int>(text.size()) <= width) return true;
    Error(number, std::string(what) + " is " + std::to_string(text.size()) + " characters long; " +
                      std::to_string(width) + " at most");
    (void)f;
    return false;
  }

  void Field(int number, const FieldLine& f) {
    Block& b = block_;
    const bool is_answer = f.key >= Key::kA && f.key <= Key::kD;
    if (f.marked && !is_answer) {
      Error(number, "only an answer can be marked with \"*\"");
      return;
    }
    if (f.key == Key::kLetter && !f.exact) {
      Error(number, "write \"Letter=\" with the letter in quotes, or mark the answer with \"*\"");
      return;
    }
    if (f.key == Key::kQ && f.exact) {
      Error(number, "\"Q=\" does not exist; give exact lines as \"Q1=\" to \"Q3=\"");
      return;
    }
    if (f.key == Key::kLetter) {
      auto v = Value(number, f);
      if (!v) return;
      if (v->size() != 1) {
        Error(number, "\"Letter=\" takes exactly one character");
        return;
      }
      if (b.letter) {
        StructureError(number,
                       "a second \"Letter=\" in one question; is a blank line missing above?");
        return;
      }
      b.letter = (*v)[0];
      return;
    }
    if (!is_answer) {
      Question(number, f);
      return;
    }
    const auto index = static_cast<int>(f.key) - static_cast<int>(Key::kA);
    const auto slot = static_cast<std::size_t>(index);
    if (b.answers[slot]) {
      StructureError(number, "a second answer " + std::string(1, kLetters[slot]) +
                                 " in one question; is a blank line missing above this line?");
      return;
    }
    if (index < b.last_answer) {
      StructureError(number, "the answers come in the order A, B, C, D; " +
                                 std::string(1, kLetters[slot]) + " follows " +
                                 std::string(1, kLetters[static_cast<std::size_t>(b.last_answer)]));
      return;
    }
    auto v = Value(number, f);
    if (!v) return;
    if (v->empty() && !f.exact) {
      Error(number, "answer " + std::string(1, kLetters[slot]) + " is empty");
      return;
    }
    if (!FitsWidth(number, f, *v, kAnswerWidth, "answer " + std::string(1, kLetters[slot]))) return;
    v->resize(kAnswerWidth, ' ');
    b.answers[slot] = std::move(*v);
    b.answer_lines[slot] = number;
    b.last_answer = index;
    if (f.marked) b.marked.push_back(index);
  }

  void Question(int number, const FieldLine& f) {
    Block& b = block_;
    if (b.last_answer >= 0) {
      StructureError(number,
                     "the question comes before its answers; is a blank line missing above?");
      return;
    }
    if (f.key == Key::kQ) {
      if (b.has_question) {
        StructureError(
            number, b.wrapped ? "a second \"Q:\" in one question; is a blank line missing above?"
                              : "give the question by \"Q:\" or by \"Q1:\" to \"Q3:\", not both");
        return;
      }
      auto v = Value(number, f);
      if (!v) return;
      if (v->empty()) {
        Error(number, "the question is empty");
        return;
      }
      std::string reason;
      auto lines = WrapQuestion(*v, &reason);
      if (!lines) {
        Error(number, reason);
        return;
      }
      b.lines = *lines;
      b.wrapped = true;
    } else {
      const auto i = static_cast<std::size_t>(static_cast<int>(f.key) - static_cast<int>(Key::kQ1));
      if (b.wrapped) {
        StructureError(number, "give the question by \"Q:\" or by \"Q1:\" to \"Q3:\", not both");
        return;
      }
      if (b.line_given[i]) {
        StructureError(number,
                       "a second " + Label(f) + " in one question; is a blank line missing above?");
        return;
      }
      auto v = Value(number, f);
      if (!v) return;
      if (!FitsWidth(number, f, *v, kQuestionLineWidth, "question line " + std::to_string(i + 1))) {
        return;
      }
      v->resize(kQuestionLineWidth, ' ');
      b.lines[i] = std::move(*v);
      b.line_given[i] = true;
    }
    if (!b.has_question) b.question_line = number;
    b.has_question = true;
  }

  const std::string& file_;
  ParsedBank& bank_;
  Block block_;
};

// The text of a field as a ":" line would give it back, or nullopt when only "=" can.
std::optional<std::string> PlainText(std::string_view field, std::size_t width, bool allow_empty) {
  const std::string_view content = TrimEndBlanks(field);
  if (content.empty() && !allow_empty) return std::nullopt;
  std::string utf8 = pc::Cp437ToUtf8(content);
  std::string reason;
  auto back = ToCp437(Trim(utf8), reason);
  if (!back) return std::nullopt;
  back->resize(width, ' ');
  if (*back != field) return std::nullopt;
  return utf8;
}

std::string Line(std::string_view key, const std::string& utf8) {
  return std::string(key) + (utf8.empty() ? "" : " " + utf8) + "\n";
}

std::string DumpQuestion(const data::QuestionRecord& r) {
  std::string out;
  // One sentence that wraps back into exactly these lines is the form a person would write.
  std::string joined;
  for (const std::string& line : r.lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t start = line.find_first_not_of(' ', i);
      if (start == std::string::npos) break;
      const std::size_t end = std::min(line.find(' ', start), line.size());
      if (!joined.empty()) joined += ' ';
      joined += line.substr(start, end - start);
      i = end;
    }
  }
  const auto wrapped = WrapQuestion(joined);
  const auto joined_text = PlainText(joined, joined.size(), false);
  if (!joined.empty() && wrapped && *wrapped == r.lines && joined_text) {
    out += Line("Q:", *joined_text);
  } else {
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string key = "Q" + std::to_string(i + 1);
      if (i > 0 && TrimEndBlanks(r.lines[i]).empty()) continue;
      if (auto text = PlainText(r.lines[i], kQuestionLineWidth, true)) {
        out += Line(key + ":", *text);
      } else {
        out += key + "= " + QuoteField(TrimEndBlanks(r.lines[i])) + "\n";
      }
    }
  }
  const std::size_t correct = kLetters.find(r.letter);
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string key = std::string(i == correct ? "*" : "") + kLetters[i];
    if (auto text = PlainText(r.answers[i], kAnswerWidth, false)) {
      out += Line(key + ":", *text);
    } else {
      out += key + "= " + QuoteField(TrimEndBlanks(r.answers[i])) + "\n";
    }
  }
  if (correct == std::string_view::npos) {
    out += "Letter= " + QuoteField(std::string(1, r.letter)) + "\n";
  }
  return out;
}

}  // namespace

std::string Problem::Text() const {
  return file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
}

void ParseBankText(std::string_view text, const std::string& file, ParsedBank& bank) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
  Parser parser(file, bank);
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    parser.Line(++number, line);
    pos = end + 1;
  }
  parser.EndBlock();
}

std::optional<std::array<std::string, 3>> WrapQuestion(std::string_view text, std::string* reason) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    i = end;
    if (word.size() > static_cast<std::size_t>(kQuestionLineWidth)) {
      if (reason) {
        *reason = "the word \"" + pc::Cp437ToUtf8(word) + "\" is longer than a line of " +
                  std::to_string(kQuestionLineWidth) + " characters";
      }
      return std::nullopt;
    }
    if (current.empty()) {
      current = word;
    } else if (current.size() + 1 + word.size() <= static_cast<std::size_t>(kQuestionLineWidth)) {
      current += ' ';
      current += word;
    } else {
      lines.push_back(std::move(current));
      current = word;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (lines.size() > 3) {
    if (reason) {
      *reason = "the question needs " + std::to_string(lines.size()) +
                " lines of 36 characters, 3 at most; shorten it";
    }
    return std::nullopt;
  }
  std::array<std::string, 3> out;
  for (std::size_t k = 0; k < 3; ++k) {
    out[k] = k < lines.size() ? lines[k] : std::string();
    out[k].resize(kQuestionLineWidth, ' ');
  }
  return out;
}

std::string QuoteField(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (pc::UnicodeToCp437(pc::Cp437ToUnicode(b)) != b) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      pc::AppendUtf8(out, pc::Cp437ToUnicode(b));
    }
  }
  return out + "\"";
}

std::string DumpBankText(std::span<const data::QuestionRecord> records,
                         std::string_view source_name) {
  std::string out = "# Question bank dumped from " + std::string(source_name) + ": " +
                    std::to_string(records.size()) + " questions.\n";
  for (std::size_t n = 0; n < records.size(); ++n) {
    out += "\n# Question " + std::to_string(n + 1) + "\n";
    out += DumpQuestion(records[n]);
  }
  return out;
}

}  // namespace tools::bank
