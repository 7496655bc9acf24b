#include "opentdb.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "bank_text.h"
#include "data/question_bank.h"
#include "pc/cp437.h"

namespace tools::bank {
namespace {

struct NamedEntity {
  std::string_view name;  // as it follows "&", with its ";" where HTML5 has one
  char32_t first;
  char32_t second;  // 0 for the names of one character
};
constexpr NamedEntity kEntities[] = {
#include "html_entities.inc"
};
constexpr std::size_t kLongestEntity = 32;  // "CounterClockwiseContourIntegral;"
constexpr std::size_t kLongestLegacy = 6;   // the longest name HTML5 also takes without ";"

// The credit the database's licence asks of every copy, and of every work made from it.
constexpr std::string_view kCredit =
    "# The questions below come from the Open Trivia Database (opentdb.com), licensed under the\n"
    "# Creative Commons Attribution-ShareAlike 4.0 International licence (CC BY-SA 4.0,\n"
    "# https://creativecommons.org/licenses/by-sa/4.0/). Changed in the import: HTML entities\n"
    "# decoded, typographic quotes and dashes written plainly, the answers put in a random order.\n"
    "# A bank made from them may be shared under the same licence, with this credit.\n";

const NamedEntity* FindEntity(std::string_view name) {
  const auto it =
      std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                       [](const NamedEntity& e, std::string_view n) { return e.name < n; });
  return it != std::end(kEntities) && it->name == name ? &*it : nullptr;
}

// What HTML5 makes of the numbers that name no character, and of the C1 range, which pages meant
// as Windows-1252.
char32_t NumericCharacter(std::uint32_t value) {
  static constexpr char32_t kWindows1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return 0xFFFD;
  if (value >= 0x80 && value < 0xA0) return kWindows1252[value - 0x80];
  return value;
}

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Typography the game's character set lacks, written the way a typewriter would, and blanks made
// single. Letters are never changed here: one the set lacks makes the question be skipped.
// Printable ASCII, nearly all of a text, is copied in runs.
std::string Plain(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  auto blank = [&out]() {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      std::size_t end = i;
      while (end < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[end]);
        if (c < 0x20 || c >= 0x7F || (c == ' ' && end + 1 < utf8.size() && utf8[end + 1] == ' ')) {
          break;
        }
        ++end;
      }
      if (lead == ' ') {
        blank();
        ++i;
        continue;
      }
      out.append(utf8.substr(i, end - i));
      i = end;
      continue;
    }
    if (lead < 0x80) {
      // Line ends and tabs are blanks; other control bytes are no text either.
      blank();
      ++i;
      continue;
    }
    const auto decoded = pc::DecodeUtf8(utf8.substr(i));
    if (!decoded) {
      // A broken sequence must not swallow the line end or control byte after it.
      out += '?';
      ++i;
      continue;
    }
    const std::size_t length = decoded->length;
    const std::string_view ch = utf8.substr(i, length);
    i += length;
    if (ch == "\xE2\x80\x98" || ch == "\xE2\x80\x99" || ch == "\xE2\x80\x9A" ||
        ch == "\xE2\x80\xB2" || ch == "\xC2\xB4") {
      out += '\'';
    } else if (ch == "\xE2\x80\x9C" || ch == "\xE2\x80\x9D" || ch == "\xE2\x80\x9E" ||
               ch == "\xE2\x80\xB3") {
      out += '"';
    } else if (ch == "\xE2\x80\x93" || ch == "\xE2\x80\x94" || ch == "\xE2\x88\x92") {
      out += '-';
    } else if (ch == "\xE2\x80\xA6") {
      out += "...";
    } else if (ch == "\xC2\xA0" || ch == "\xE2\x80\x82" || ch == "\xE2\x80\x83" ||
               ch == "\xE2\x80\x89") {
      blank();
    } else if (ch == "\xC2\xAD" || ch == "\xE2\x80\x8B" || ch == "\xE2\x80\x8C" ||
               ch == "\xE2\x80\x8D" || ch == "\xE2\x80\x8E" || ch == "\xE2\x80\x8F") {
      // soft hyphens and zero-width marks show nothing
    } else {
      out += ch;
    }
  }
  if (!out.empty() && out.front() == ' ') out.erase(0, 1);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether two texts are the same but for the case of their ASCII letters.
bool SameUpper(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A number of the file as it would be written: a damaged file may hold one far beyond any integer
// type (or one strtod took as infinite), which must not be converted to one.
std::string CodeText(double number) {
  if (number == std::floor(number) && std::fabs(number) < 1e15) {
    return std::to_string(static_cast<long long>(number));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", number);
  return text;
}

struct Entry {
  std::string question;
  std::array<std::string, 4> answers;  // correct answer first
  std::string comment;
};

// The member `name` of an object, or nullptr.
const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

const std::string* Text(const nlohmann::json* value) {
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// One result of the file as read, whether from a parsed document or straight from the text:
// the members the import looks at, each only when it is a string (the array of wrong answers only
// when it is an array), the last of a name given twice.
struct RawResult {
  bool object = false;
  std::optional<std::string> type, question, correct, category, difficulty;
  bool incorrect_array = false;
  std::size_t incorrect_count = 0;  // every element of the array, strings or not
  bool incorrect_strings = true;    // whether each of the first three is a string
  std::vector<std::string> incorrect;
};

std::optional<std::string>* Field(RawResult& raw, std::string_view name) {
  if (name == "type") return &raw.type;
  if (name == "question") return &raw.question;
  if (name == "correct_answer") return &raw.correct;
  if (name == "category") return &raw.category;
  if (name == "difficulty") return &raw.difficulty;
  return nullptr;
}

RawResult FromDocument(const nlohmann::json& result) {
  RawResult raw;
  raw.object = result.is_object();
  if (!raw.object) return raw;
  for (const char* name : {"type", "question", "correct_answer", "category", "difficulty"}) {
    if (const std::string* text = Text(Member(result, name))) *Field(raw, name) = *text;
  }
  const nlohmann::json* incorrect = Member(result, "incorrect_answers");
  if (incorrect && incorrect->is_array()) {
    raw.incorrect_array = true;
    raw.incorrect_count = incorrect->size();
    for (std::size_t i = 0; i < incorrect->size() && i < 3; ++i) {
      const std::string* wrong = Text(&(*incorrect)[i]);
      raw.incorrect_strings = raw.incorrect_strings && wrong;
      if (wrong) raw.incorrect.push_back(*wrong);
    }
  }
  return raw;
}

// One result as a question, or the reason it is skipped.
std::optional<Entry> TakeResult(const RawResult& result, std::string& reason) {
  if (!result.object || !result.type || !result.question || !result.correct ||
      !result.incorrect_array) {
    reason = "not a question entry";
    return std::nullopt;
  }
  if (*result.type != "multiple") {
    reason = "not multiple choice";
    return std::nullopt;
  }
  if (result.incorrect_count != 3) {
    reason = "not four answers";
    return std::nullopt;
  }
  if (!result.incorrect_strings) {
    reason = "not a question entry";
    return std::nullopt;
  }
  const std::array<std::string_view, 5> raw = {*result.question, *result.correct,
                                               result.incorrect[0], result.incorrect[1],
                                               result.incorrect[2]};
  std::array<std::string, 5> texts;  // UTF-8, question first
  std::array<std::string, 5> shown;  // the same in code page 437
  for (std::size_t i = 0; i < raw.size(); ++i) {
    auto decoded = DecodeHtmlEntities(raw[i]);
    if (!decoded) {
      reason = "unknown HTML entity";
      return std::nullopt;
    }
    texts[i] = Plain(*decoded);
    if (texts[i].empty()) {
      reason = "empty text";
      return std::nullopt;
    }
    auto cp437 = pc::Utf8ToCp437(texts[i]);
    if (!cp437) {
      reason = "character outside code page 437";
      return std::nullopt;
    }
    shown[i] = std::move(*cp437);
  }
  Entry entry;
  entry.question = std::move(texts[0]);
  if (!WrapQuestion(shown[0])) {
    reason = "question too long";
    return std::nullopt;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    entry.answers[i] = std::move(texts[i + 1]);
    if (shown[i + 1].size() > static_cast<std::size_t>(data::kAnswerWidth)) {
      reason = "answer too long";
      return std::nullopt;
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameUpper(entry.answers[j], entry.answers[i])) {
        reason = "answers not distinct";
        return std::nullopt;
      }
    }
  }
  for (const auto& [name, value] :
       {std::pair<const char*, const std::optional<std::string>*>{"category", &result.category},
        {"difficulty", &result.difficulty}}) {
    if (!*value) continue;
    auto decoded = DecodeHtmlEntities(**value);
    if (!entry.comment.empty()) entry.comment += "; ";
    entry.comment += std::string(name) + ": " + Plain(decoded ? *decoded : **value);
  }
  return entry;
}

}  // namespace

std::optional<std::string> DecodeHtmlEntities(std::string_view text, std::string* unknown) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = std::min(text.find('&', i), text.size());
    out.append(text.substr(i, amp - i));  // up to the next reference in one piece
    i = amp;
    if (i == text.size()) break;
    const std::string_view rest = text.substr(i + 1);
    // A number: "&#" and decimal digits, or "&#x" and hexadecimal ones, the ";" optional.
    if (!rest.empty() && rest[0] == '#') {
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t at = hex ? 2 : 1;
      std::uint32_t value = 0;
      const std::size_t digits_start = at;
      for (; at < rest.size(); ++at) {
        const char c = rest[at];
        int d;
        if (c >= '0' && c <= '9') {
          d = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
          d = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
          d = c - 'A' + 10;
        } else {
          break;
        }
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d),
                                        0x110000);
      }
      if (at == digits_start) {  // "&#" with no digits is text
        out += '&';
        ++i;
        continue;
      }
      if (at < rest.size() && rest[at] == ';') ++at;
      pc::AppendUtf8(out, NumericCharacter(value));
      i += 1 + at;
      continue;
    }
    // A name: the one of the table that the text spells, with its ";", or else the longest of
    // the old names HTML5 also takes without one ("&copy 1999").
    std::size_t run = 0;
    while (run < rest.size() && run <= kLongestEntity && IsAlnum(rest[run])) ++run;
    const NamedEntity* entity = nullptr;
    std::size_t used = 0;
    if (run > 0 && run < kLongestEntity && run < rest.size() && rest[run] == ';') {
      entity = FindEntity(rest.substr(0, run + 1));
      used = run + 1;
    }
    for (std::size_t n = std::min(run, kLongestLegacy); !entity && n >= 2; --n) {
      entity = FindEntity(rest.substr(0, n));
      used = n;
    }
    if (entity) {
      pc::AppendUtf8(out, entity->first);
      if (entity->second != 0) pc::AppendUtf8(out, entity->second);
      i += 1 + used;
      continue;
    }
    if (run > 0 && run < kLongestEntity && run < rest.size() && rest[run] == ';') {
      // "&name;" of no character is a fault of the text, not something to show.
      if (unknown) *unknown = std::string(rest.substr(0, run));
      return std::nullopt;
    }
    out += '&';  // a lone "&", as in "Q&A"
    ++i;
  }
  return out;
}

namespace {

// The reader's text without its "[json.exception...]" tag.
std::string ReaderSays(const nlohmann::json::exception& e) {
  std::string what = e.what();
  if (const std::size_t tag = what.find("] "); tag != std::string::npos)
    what = what.substr(tag + 2);
  return what;
}

std::string ParseErrorText(const nlohmann::json::parse_error& e, std::string_view text) {
  // The reader counts bytes; people count lines.
  const std::size_t at = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
  const auto line =
      1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  std::string what = e.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
  if (const std::size_t colon = what.find(": "); colon != std::string::npos) {
    what = what.substr(colon + 2);
  }
  return std::to_string(line) + ": not JSON: " + what;
}

// The questions of one "results" array, taken one entry at a time in file order.
class Importer {
 public:
  Importer(const std::string& file, std::uint64_t seed) : file_(file), seed_(seed) { Restart(); }
  // A later "results" member takes the place of an earlier one, as it does in the document.
  void Restart() {
    // The engine's raw output, not a distribution, so that a seed gives the same letters with
    // any standard library.
    engine_.seed(seed_);
    result_ = ImportResult();
    result_.text = "# Imported from " + file_ + " (Open Trivia Database).\n" + std::string(kCredit);
    count_ = 0;
  }
  void Take(const RawResult& item) {
    const std::size_t n = count_++;
    std::string reason;
    const auto entry = TakeResult(item, reason);
    if (!entry) {
      ++result_.skipped[reason];
      return;
    }
    const auto correct = static_cast<std::size_t>(engine_() % 4);
    std::array<std::string, 4> answers;
    answers[correct] = entry->answers[0];
    std::size_t next = 1;
    for (std::size_t letter = 0; letter < 4; ++letter) {
      if (letter != correct) answers[letter] = entry->answers[next++];
    }
    std::string& text = result_.text;
    text.append("\n# ").append(file_).append(", result ").append(std::to_string(n + 1));
    if (!entry->comment.empty()) text.append(" (").append(entry->comment).append(")");
    text.append("\nQ: ").append(entry->question).append("\n");
    for (std::size_t letter = 0; letter < 4; ++letter) {
      if (letter == correct) text += '*';
      text.append(1, "ABCD"[letter]).append(": ").append(answers[letter]).append("\n");
    }
    ++result_.imported;
  }
  // `response_code`: the last such member of the document when it is a number.
  ImportResult Finish(std::optional<double> response_code, bool have_results) {
    ImportResult failed;
    if (response_code && *response_code != 0) {
      failed.error =
          "the service answered response_code " + CodeText(*response_code) + ", with no questions";
      return failed;
    }
    if (!have_results) {
      failed.error = "no \"results\" array";
      return failed;
    }
    return std::move(result_);
  }

 private:
  const std::string& file_;
  std::uint64_t seed_;
  std::mt19937_64 engine_;
  ImportResult result_;
  std::size_t count_ = 0;
};

}  // namespace

std::optional<nlohmann::json> ReadJson(std::string_view text, std::string& error) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    error = ParseErrorText(e, text);
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    // A number too large for any type, and the like: there is no line to name.
    error = "not JSON: " + ReaderSays(e);
    return std::nullopt;
  }
}

namespace {

// The file's text read once, event by event, into the results it holds: no document is built.
// What it takes from the text is what ImportOpenTdbDocument takes from the document.
class ResultReader : public nlohmann::json::json_sax_t {
 public:
  ResultReader(Importer& importer, std::string_view text) : importer_(importer), text_(text) {}

  bool null() override { return Scalar(nullptr, std::nullopt); }
  bool boolean(bool) override { return Scalar(nullptr, std::nullopt); }
  bool number_integer(number_integer_t n) override {
    return Scalar(nullptr, static_cast<double>(n));
  }
  bool number_unsigned(number_unsigned_t n) override {
    return Scalar(nullptr, static_cast<double>(n));
  }
  bool number_float(number_float_t n, const string_t&) override { return Scalar(nullptr, n); }
  bool string(string_t& text) override { return Scalar(&text, std::nullopt); }
  bool binary(binary_t&) override { return Scalar(nullptr, std::nullopt); }

  bool start_object(std::size_t) override {
    Open(true);
    return true;
  }
  bool end_object() override {
    Close();
    return true;
  }
  bool start_array(std::size_t) override {
    Open(false);
    return true;
  }
  bool end_array() override {
    Close();
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      top_key_ = name;
      if (name == "results") {
        importer_.Restart();
        have_results_ = false;
      }
    } else if (depth_ == 3 && in_result_) {
      result_key_ = name;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*>(&e)) {
      error_ = ParseErrorText(*parse, text_);
    } else {
      // A number too large for any type, and the like: there is no line to name.
      error_ = "not JSON: " + ReaderSays(e);
    }
    return false;
  }

  ImportResult Finish() {
    if (!error_.empty()) {
      ImportResult result;
      result.error = error_;
      return result;
    }
    if (!top_object_) {
      ImportResult result;
      result.error = "1: expected an object with \"results\"";
      return result;
    }
    return importer_.Finish(response_code_, have_results_);
  }

 private:
  // A value that holds no other: the document's, a member of the top object, a result, a member
  // of a result or a wrong answer.
  bool Scalar(std::string* text, std::optional<double> number) {
    if (depth_ == 1) {
      if (top_key_ == "response_code") response_code_ = number;
    } else if (depth_ == 2 && in_results_) {
      importer_.Take(RawResult{});
    } else if (depth_ == 3 && in_result_) {
      if (result_key_ == "incorrect_answers") {
        raw_.incorrect_array = false;
      } else if (auto* field = Field(raw_, result_key_)) {
        *field = text ? std::optional<std::string>(std::move(*text)) : std::nullopt;
      }
    } else if (depth_ == 4 && in_wrong_answers_) {
      Element(text);
    }
    return true;
  }
  void Element(std::string* text) {
    if (raw_.incorrect_count++ >= 3) return;
    if (text) {
      raw_.incorrect.push_back(std::move(*text));
    } else {
      raw_.incorrect_strings = false;
    }
  }
  void Open(bool object) {
    if (depth_ == 0) {
      top_object_ = object;
    } else if (depth_ == 1) {
      if (top_key_ == "results" && !object) in_results_ = have_results_ = true;
      if (top_key_ == "response_code") response_code_.reset();
    } else if (depth_ == 2 && in_results_) {
      in_result_ = true;
      raw_ = RawResult{};
      raw_.object = object;
    } else if (depth_ == 3 && in_result_ && raw_.object) {
      if (result_key_ == "incorrect_answers") {
        raw_.incorrect_array = !object;
        raw_.incorrect_count = 0;
        raw_.incorrect_strings = true;
        raw_.incorrect.clear();
        in_wrong_answers_ = !object;
      } else if (auto* field = Field(raw_, result_key_)) {
        field->reset();
      }
    } else if (depth_ == 4 && in_wrong_answers_) {
      Element(nullptr);
    }
    ++depth_;
  }
  void Close() {
    --depth_;
    if (depth_ == 1) {
      in_results_ = false;
    } else if (depth_ == 2 && in_result_) {
      importer_.Take(raw_);
      in_result_ = false;
    } else if (depth_ == 3) {
      in_wrong_answers_ = false;
    }
  }

  Importer& importer_;
  std::string_view text_;
  std::size_t depth_ = 0;
  bool top_object_ = false;
  std::string top_key_;
  bool in_results_ = false;    // inside the array of the last "results" member
  bool have_results_ = false;  // the last "results" member is an array
  std::optional<double> response_code_;
  bool in_result_ = false;  // inside one result of it (an object or an array)
  std::string result_key_;
  bool in_wrong_answers_ = false;
  RawResult raw_;
  std::string error_;
};

}  // namespace

ImportResult ImportOpenTdb(std::string_view json, const std::string& file, std::uint64_t seed) {
  // Each result is taken as soon as its end is read, so that the memory held stays near the size
  // of the text.
  Importer importer(file, seed);
  ResultReader reader(importer, json);
  nlohmann::json::sax_parse(json, &reader);
  return reader.Finish();
}

ImportResult ImportOpenTdbDocument(const nlohmann::json& document, const std::string& file,
                                   std::uint64_t seed) {
  if (!document.is_object()) {
    ImportResult result;
    result.error = "1: expected an object with \"results\"";
    return result;
  }
  Importer importer(file, seed);
  const nlohmann::json* results = Member(document, "results");
  if (results && results->is_array()) {
    for (const nlohmann::json& item : *results) importer.Take(FromDocument(item));
  }
  const nlohmann::json* code = Member(document, "response_code");
  return importer.Finish(
      code && code->is_number() ? std::optional<double>(code->get<double>()) : std::nullopt,
      results && results->is_array());
}

}  // namespace tools::bank
