#include "bank_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

// Printable ASCII, by far the most common text, is the same in UTF-8 and in code page 437.
bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// UTF-8 to code page 437, or the reason it cannot be. `capacity` is room the caller will need
// (a field padded to its width), reserved at once.
std::optional<std::string> ToCp437(std::string_view utf8, std::string& reason,
                                   std::size_t capacity = 0) {
  if (IsPlainAscii(utf8)) {
    std::string out;
    out.reserve(std::max(capacity, utf8.size()));
    out.assign(utf8);
    return out;
  }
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
std::optional<std::string> Unquote(std::string_view value, std::string& reason,
                                   std::size_t capacity) {
  value = Trim(value);
  if (value.size() < 2 || value.front() != '"') {
    reason = "expects its value in double quotes";
    return std::nullopt;
  }
  // Most values hold no escape: the text between the quotes is all there is.
  if (value.back() == '"' && value.find_first_of("\"\\", 1) == value.size() - 1) {
    return ToCp437(value.substr(1, value.size() - 2), reason, capacity);
  }
  std::string out;
  out.reserve(std::max(capacity, value.size()));
  std::string pending;  // UTF-8 not yet converted
  pending.reserve(value.size());
  auto flush = [&]() {
    if (IsPlainAscii(pending)) {
      out += pending;
      pending.clear();
      return true;
    }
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
      const std::size_t run = std::min(value.find_first_of("\"\\", i), value.size());
      pending.append(value.substr(i, run - i));
      i = run;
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

// The name is "Letter", "Q", "Q1" to "Q3" or "A" to "D", then ":" or "=".
std::optional<FieldLine> MatchField(std::string_view line) {
  FieldLine field{};
  if (!line.empty() && line.front() == '*') {
    field.marked = true;
    line.remove_prefix(1);
  }
  if (line.empty()) return std::nullopt;
  std::size_t name_size = 1;
  const char first = line.front();
  if (first == 'L' && line.starts_with("Letter")) {
    field.key = Key::kLetter;
    name_size = 6;
  } else if (first == 'Q' && line.size() > 1 && line[1] >= '1' && line[1] <= '3') {
    field.key = static_cast<Key>(static_cast<int>(Key::kQ1) + (line[1] - '1'));
    name_size = 2;
  } else if (first == 'Q') {
    field.key = Key::kQ;
  } else if (first >= 'A' && first <= 'D') {
    field.key = static_cast<Key>(static_cast<int>(Key::kA) + (first - 'A'));
  } else {
    return std::nullopt;
  }
  if (line.size() <= name_size || (line[name_size] != ':' && line[name_size] != '=')) {
    return std::nullopt;
  }
  field.name = line.substr(0, name_size);
  field.exact = line[name_size] == '=';
  field.value = line.substr(name_size + 1);
  return field;
}

struct Block {
  int first_line = 0;
  bool any = false;
  bool broken = false;
  bool skip_rest = false;  // its structure is lost; its other lines would only repeat that
  bool wrapped = false;    // given by Q:
  bool has_question = false;
  std::array<std::string, 3> lines;  // each 36 wide once given; blank lines are made at the end
  std::array<bool, 3> line_given{};
  int question_line = 0;
  std::array<std::optional<std::string>, 4> answers;
  std::array<int, 4> answer_lines{};
  int last_answer = -1;
  std::array<int, 4> marked{};  // the answers marked correct, the first `marked_count`
  std::size_t marked_count = 0;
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
      block_.any = true;  // block_ is fresh: EndBlock leaves it so
      block_.first_line = number;
    }
    if (block_.skip_rest) return;
    const auto field = MatchField(trimmed);
    if (!field) {
      constexpr std::string_view kExpected =
          "expected \"Q:\", \"A:\" to \"D:\" (\"*\" before the correct one), a \"#\" comment "
          "or a blank line, found \"";
      std::string message;
      message.reserve(kExpected.size() + 44);
      message.append(kExpected).append(trimmed.substr(0, 40));
      if (trimmed.size() > 40) message += "...";
      message += '"';
      StructureError(number, std::move(message));
      return;
    }
    Field(number, *field);
  }

  void EndBlock() {
    if (!block_.any) return;
    TakeBlock();
    block_ = Block{};
  }

 private:
  // The block as a question, or its first error.
  void TakeBlock() {
    Block& b = block_;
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
    if (b.marked_count > 1) {
      std::string which;
      for (std::size_t i = 0; i < b.marked_count; ++i) {
        which += std::string(i == 0                    ? ""
                             : i + 1 == b.marked_count ? " and "
                                                       : ", ") +
                 kLetters[static_cast<std::size_t>(b.marked[i])];
      }
      Error(b.first_line, "answers " + which + (b.marked_count == 2 ? " are both" : " are all") +
                              " marked correct; mark exactly one");
      return;
    }
    if (b.marked_count > 0 && b.letter) {
      Error(b.first_line, "both \"Letter=\" and a \"*\" mark; give the answer letter once");
      return;
    }
    if (b.marked_count == 0 && !b.letter) {
      Error(b.first_line,
            "no answer is marked correct; put \"*\" before the letter of the right one");
      return;
    }
    ParsedQuestion q;
    q.file = file_;
    q.line = b.first_line;
    q.question_line = b.question_line;
    q.answer_lines = b.answer_lines;
    for (std::size_t i = 0; i < 3; ++i) {
      if (b.lines[i].empty()) b.lines[i].assign(kQuestionLineWidth, ' ');
      q.record.lines[i] = std::move(b.lines[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) q.record.answers[i] = std::move(*b.answers[i]);
    q.record.letter = b.letter ? *b.letter : kLetters[static_cast<std::size_t>(b.marked[0])];
    bank_.questions.push_back(std::move(q));
  }

  void Error(int line, std::string message) {
    bank_.errors.push_back({file_, line, std::move(message)});
    block_.broken = true;
  }
  void StructureError(int line, std::string message) {
    Error(line, std::move(message));
    block_.skip_rest = true;
  }

  // The field's key as written, in quotes, with room for `more` characters after it.
  static std::string Label(const FieldLine& f, std::size_t more = 0) {
    std::string label;
    label.reserve(f.name.size() + 4 + more);
    label += '"';
    if (f.marked) label += '*';
    label.append(f.name).append(f.exact ? "=" : ":") += '"';
    return label;
  }

  // The field's text in code page 437: trimmed for ":" lines, exact for "=" lines.
  // `width` is what the field is padded to.
  std::optional<std::string> Value(int number, const FieldLine& f, std::size_t width) {
    std::string reason;
    auto bytes = f.exact ? Unquote(f.value, reason, width) : ToCp437(Trim(f.value), reason, width);
    if (!bytes) Error(number, Label(f, 1 + reason.size()).append(" ").append(reason));
    return bytes;
  }

  // `what` and `which` name the field ("answer " "B"), put together only for the error.
  bool FitsWidth(int number, const std::string& text, int width, std::string_view what,
                 std::string_view which) {
    if (static_cast<int>(text.size()) <= width) return true;
    Error(number, std::string(what) + std::string(which) + " is " + std::to_string(text.size()) +
                      " characters long; " + std::to_string(width) + " at most");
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
      auto v = Value(number, f, 1);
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
    auto v = Value(number, f, kAnswerWidth);
    if (!v) return;
    if (v->empty() && !f.exact) {
      Error(number, "answer " + std::string(1, kLetters[slot]) + " is empty");
      return;
    }
    if (!FitsWidth(number, *v, kAnswerWidth, "answer ", kLetters.substr(slot, 1))) return;
    v->resize(kAnswerWidth, ' ');
    b.answers[slot] = std::move(*v);
    b.answer_lines[slot] = number;
    b.last_answer = index;
    if (f.marked) b.marked[b.marked_count++] = index;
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
      auto v = Value(number, f, 0);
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
      b.lines = std::move(*lines);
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
      auto v = Value(number, f, kQuestionLineWidth);
      if (!v) return;
      if (!FitsWidth(number, *v, kQuestionLineWidth, "question line ",
                     std::string_view("123").substr(i, 1))) {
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

// The greedy word wrap at blanks into lines of 36: `put(line, word, first)` for each word, `first`
// for the first of its line. Gives the number of lines, or sets `long_word` to a word longer than
// a line and stops there.
template <typename Put>
std::size_t WrapWords(std::string_view text, Put put, std::string_view& long_word) {
  constexpr auto kWidth = static_cast<std::size_t>(kQuestionLineWidth);
  std::size_t lines = 0;
  std::size_t width = 0;  // of the last line
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    i = end;
    if (word.size() > kWidth) {
      long_word = word;
      return lines;
    }
    if (lines > 0 && width + 1 + word.size() <= kWidth) {
      width += 1 + word.size();
      put(lines - 1, word, false);
    } else {
      width = word.size();
      put(lines++, word, true);
    }
  }
  return lines;
}

// Whether WrapQuestion(text) gives exactly `lines`, found without building its lines.
bool WrapsInto(std::string_view text, const std::array<std::string, 3>& lines) {
  std::array<std::size_t, 3> used{};
  bool same = true;
  std::string_view long_word;
  WrapWords(
      text,
      [&](std::size_t line, std::string_view word, bool first) {
        if (!same || line >= 3) {
          same = false;
          return;
        }
        const std::string_view have = lines[line];
        std::size_t& at = used[line];
        if (!first) {
          if (at >= have.size() || have[at] != ' ') {
            same = false;
            return;
          }
          ++at;
        }
        if (have.substr(at, word.size()) != word) {
          same = false;
          return;
        }
        at += word.size();
      },
      long_word);
  if (!same || !long_word.empty()) return false;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string_view have = lines[k];
    if (have.size() != static_cast<std::size_t>(kQuestionLineWidth) ||
        have.find_first_not_of(' ', used[k]) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// What the code page's table says of each byte, made once: whether its character gives it back,
// and whether a ":" line can also hold it (control characters cannot).
struct ByteForms {
  std::array<bool, 256> round_trips{};
  std::array<bool, 256> plain{};
};

const ByteForms& Forms() {
  static const ByteForms kForms = [] {
    ByteForms forms;
    for (int b = 0; b < 256; ++b) {
      const char32_t c = pc::Cp437ToUnicode(static_cast<std::uint8_t>(b));
      const auto i = static_cast<std::size_t>(b);
      forms.round_trips[i] = pc::UnicodeToCp437(c) == b;
      forms.plain[i] = forms.round_trips[i] && c >= 0x20;
    }
    return forms;
  }();
  return kForms;
}

// The text of a field as a ":" line would give it back, or nullopt when only "=" can: a ":" line
// is trimmed and padded again, so the field must be its text padded to its width, the text must
// not begin with a blank, and each of its characters must read back as its byte.
std::optional<std::string> PlainText(std::string_view field, std::size_t width, bool allow_empty) {
  const std::string_view content = TrimEndBlanks(field);
  if (content.empty() && !allow_empty) return std::nullopt;
  if (field.size() != width || (!content.empty() && content.front() == ' ')) return std::nullopt;
  const ByteForms& forms = Forms();
  for (const char c : content) {
    if (!forms.plain[static_cast<std::uint8_t>(c)]) return std::nullopt;
  }
  if (IsPlainAscii(content)) return std::string(content);
  return pc::Cp437ToUtf8(content);
}

void AppendQuoted(std::string& out, std::string_view cp437);

// One field line: "KEY: text" where the plain form gives the field back, else "KEY= "quoted"".
void AppendField(std::string& out, std::string_view key, std::string_view field, std::size_t width,
                 bool allow_empty) {
  out += key;
  if (auto text = PlainText(field, width, allow_empty)) {
    out += ':';
    if (!text->empty()) out.append(" ").append(*text);
  } else {
    out += "= ";
    AppendQuoted(out, TrimEndBlanks(field));
  }
  out += '\n';
}

void AppendQuestion(std::string& out, const data::QuestionRecord& r) {
  // One sentence that wraps back into exactly these lines is the form a person would write.
  std::string joined;
  joined.reserve(3 * kQuestionLineWidth + 2);
  for (const std::string& line : r.lines) {
    const std::string_view text = line;
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t start = text.find_first_not_of(' ', i);
      if (start == std::string_view::npos) break;
      const std::size_t end = std::min(text.find(' ', start), text.size());
      if (!joined.empty()) joined += ' ';
      joined += text.substr(start, end - start);
      i = end;
    }
  }
  const auto joined_text = PlainText(joined, joined.size(), false);
  if (!joined.empty() && joined_text && WrapsInto(joined, r.lines)) {
    out.append("Q:").append(joined_text->empty() ? "" : " ").append(*joined_text) += '\n';
  } else {
    for (std::size_t i = 0; i < 3; ++i) {
      if (i > 0 && TrimEndBlanks(r.lines[i]).empty()) continue;
      const char key[] = {'Q', static_cast<char>('1' + i), '\0'};
      AppendField(out, key, r.lines[i], kQuestionLineWidth, true);
    }
  }
  const std::size_t correct = kLetters.find(r.letter);
  for (std::size_t i = 0; i < 4; ++i) {
    const char key[] = {i == correct ? '*' : kLetters[i], kLetters[i], '\0'};
    AppendField(out, i == correct ? key : key + 1, r.answers[i], kAnswerWidth, false);
  }
  if (correct == std::string_view::npos) {
    out += "Letter= ";
    AppendQuoted(out, std::string_view(&r.letter, 1));
    out += '\n';
  }
}

void AppendQuoted(std::string& out, std::string_view cp437) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  const ByteForms& forms = Forms();
  out += '"';
  for (const char c : cp437) {
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else if (!forms.round_trips[b]) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      pc::AppendUtf8(out, pc::Cp437ToUnicode(b));
    }
  }
  out += '"';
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
  std::array<std::string, 3> out;
  std::string_view long_word;
  const std::size_t lines = WrapWords(
      text,
      [&](std::size_t line, std::string_view word, bool first) {
        if (line >= 3) return;
        if (first) {
          out[line].reserve(kQuestionLineWidth);
        } else {
          out[line] += ' ';
        }
        out[line] += word;
      },
      long_word);
  if (!long_word.empty()) {
    if (reason) {
      *reason = "the word \"" + pc::Cp437ToUtf8(long_word) + "\" is longer than a line of " +
                std::to_string(kQuestionLineWidth) + " characters";
    }
    return std::nullopt;
  }
  if (lines > 3) {
    if (reason) {
      *reason = "the question needs " + std::to_string(lines) +
                " lines of 36 characters, 3 at most; shorten it";
    }
    return std::nullopt;
  }
  for (std::string& line : out) line.resize(kQuestionLineWidth, ' ');
  return out;
}

std::string QuoteField(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + 2);
  AppendQuoted(out, cp437);
  return out;
}

std::string DumpBankText(std::span<const data::QuestionRecord> records,
                         std::string_view source_name) {
  std::string out;
  // A question in plain fields takes some 250 bytes.
  out.reserve(64 + source_name.size() + records.size() * 256);
  out.append("# Question bank dumped from ")
      .append(source_name)
      .append(": ")
      .append(std::to_string(records.size()))
      .append(" questions.\n");
  for (std::size_t n = 0; n < records.size(); ++n) {
    out.append("\n# Question ").append(std::to_string(n + 1)) += '\n';
    AppendQuestion(out, records[n]);
  }
  return out;
}

}  // namespace tools::bank
