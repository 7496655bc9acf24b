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

// The named entities of HTML 4 for the Latin-1 range, in code point order from 160.
constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedEntity {
  std::string_view name;
  char32_t code_point;
};
constexpr NamedEntity kOtherEntities[] = {
    {"quot", '"'},      {"amp", '&'},       {"lt", '<'},       {"gt", '>'},
    {"apos", '\''},     {"ndash", 0x2013},  {"mdash", 0x2014}, {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"hellip", 0x2026}, {"bull", 0x2022},  {"prime", 0x2032},
    {"Prime", 0x2033},  {"trade", 0x2122},  {"euro", 0x20AC},  {"dagger", 0x2020},
    {"Dagger", 0x2021}, {"permil", 0x2030}, {"OElig", 0x0152}, {"oelig", 0x0153},
    {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Yuml", 0x0178},  {"circ", 0x02C6},
    {"tilde", 0x02DC},  {"ensp", 0x2002},   {"emsp", 0x2003},  {"thinsp", 0x2009},
    {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},   {"rlm", 0x200F},
    {"alpha", 0x03B1},  {"beta", 0x03B2},   {"pi", 0x03C0},    {"Omega", 0x03A9},
    {"sigma", 0x03C3},  {"mu", 0x03BC},     {"infin", 0x221E}, {"le", 0x2264},
    {"ge", 0x2265}};

std::optional<char32_t> EntityCodePoint(std::string_view name) {
  if (!name.empty() && name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return std::nullopt;
    char32_t value = 0;
    for (const char c : digits) {
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) return std::nullopt;
    return value;
  }
  for (std::size_t i = 0; i < kLatin1Entities.size(); ++i) {
    if (kLatin1Entities[i] == name) return static_cast<char32_t>(160 + i);
  }
  for (const NamedEntity& e : kOtherEntities) {
    if (e.name == name) return e.code_point;
  }
  return std::nullopt;
}

// Typography the game's character set lacks, written the way a typewriter would. Letters are
// never changed here: one the set lacks makes the question be skipped.
std::string Plain(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    bool whole = lead < 0x80 || (lead >= 0xC0 && i + length <= utf8.size());
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) {
      // A broken sequence must not swallow the line end or control byte after it.
      out += '?';
      ++i;
      continue;
    }
    const std::string_view ch = utf8.substr(i, length);
    i += length;
    if (length == 1 && (lead < 0x20 || lead == 0x7F) && lead != '\n' && lead != '\r' &&
        lead != '\t') {
      out += ' ';  // other control bytes are no text either
    } else if (ch == "\xE2\x80\x98" || ch == "\xE2\x80\x99" || ch == "\xE2\x80\x9A" ||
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
               ch == "\xE2\x80\x89" || ch == "\n" || ch == "\r" || ch == "\t") {
      out += ' ';
    } else if (ch == "\xC2\xAD" || ch == "\xE2\x80\x8B" || ch == "\xE2\x80\x8C" ||
               ch == "\xE2\x80\x8D" || ch == "\xE2\x80\x8E" || ch == "\xE2\x80\x8F") {
      // soft hyphens and zero-width marks show nothing
    } else {
      out += ch;
    }
  }
  // Runs of blanks become one; none at the ends.
  std::string collapsed;
  collapsed.reserve(out.size());
  for (const char c : out) {
    if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += c;
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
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

// One result of the file as a question, or the reason it is skipped.
std::optional<Entry> TakeResult(const nlohmann::json& result, std::string& reason) {
  const std::string* type = Text(Member(result, "type"));
  const std::string* question = Text(Member(result, "question"));
  const std::string* correct = Text(Member(result, "correct_answer"));
  const nlohmann::json* incorrect = Member(result, "incorrect_answers");
  if (!type || !question || !correct || !incorrect || !incorrect->is_array()) {
    reason = "not a question entry";
    return std::nullopt;
  }
  if (*type != "multiple") {
    reason = "not multiple choice";
    return std::nullopt;
  }
  if (incorrect->size() != 3) {
    reason = "not four answers";
    return std::nullopt;
  }
  std::array<std::string_view, 5> raw = {*question, *correct};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string* wrong = Text(&(*incorrect)[i]);
    if (!wrong) {
      reason = "not a question entry";
      return std::nullopt;
    }
    raw[i + 2] = *wrong;
  }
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
  for (const char* name : {"category", "difficulty"}) {
    const std::string* v = Text(Member(result, name));
    if (!v) continue;
    auto decoded = DecodeHtmlEntities(*v);
    if (!entry.comment.empty()) entry.comment += "; ";
    entry.comment += std::string(name) + ": " + Plain(decoded ? *decoded : *v);
  }
  return entry;
}

}  // namespace

std::optional<std::string> DecodeHtmlEntities(std::string_view text, std::string* unknown) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      // Up to the next entity in one piece.
      const std::size_t amp = std::min(text.find('&', i), text.size());
      out.append(text.substr(i, amp - i));
      i = amp;
      continue;
    }
    const std::size_t semicolon = text.find(';', i);
    // A lone "&" (as in "Q&A") is text.
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      out += text[i++];
      continue;
    }
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    const auto code = EntityCodePoint(name);
    if (!code) {
      if (name.find_first_of(" &") != std::string_view::npos) {
        out += text[i++];
        continue;
      }
      if (unknown) *unknown = std::string(name);
      return std::nullopt;
    }
    pc::AppendUtf8(out, *code);
    i = semicolon + 1;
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
    result_.text = "# Imported from " + file_ + " (Open Trivia Database).\n";
    count_ = 0;
  }
  void Take(const nlohmann::json& item) {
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
  ImportResult Finish(const nlohmann::json* response_code, bool have_results) {
    ImportResult failed;
    if (response_code && response_code->is_number() && response_code->get<double>() != 0) {
      failed.error = "the service answered response_code " +
                     CodeText(response_code->get<double>()) + ", with no questions";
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

ImportResult ImportOpenTdb(std::string_view json, const std::string& file, std::uint64_t seed) {
  // Each entry of "results" is taken as soon as it is read and then dropped from the document,
  // so that the memory held stays near the size of the text.
  using Event = nlohmann::json::parse_event_t;
  Importer importer(file, seed);
  std::string key;            // the last member name of the top object
  bool in_results = false;    // inside the "results" array
  bool have_results = false;  // the last "results" member is an array
  std::optional<nlohmann::json> response_code;
  const auto take = [&](int depth, Event event, nlohmann::json& parsed) {
    if (depth == 1) {
      if (event == Event::key) {
        key = parsed.get<std::string>();
        if (key == "results") {
          importer.Restart();
          have_results = false;
        }
        return true;
      }
      if (key == "results") {
        if (event == Event::array_start) in_results = have_results = true;
        if (event == Event::array_end) {
          in_results = false;
          return false;  // emptied as it was read
        }
        return true;
      }
      if (key == "response_code" && event == Event::value) response_code = parsed;
      return true;
    }
    if (depth == 2 && in_results &&
        (event == Event::value || event == Event::object_end || event == Event::array_end)) {
      importer.Take(parsed);
      return false;
    }
    return true;
  };
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(json, take);
  } catch (const nlohmann::json::parse_error& e) {
    ImportResult result;
    result.error = ParseErrorText(e, json);
    return result;
  } catch (const nlohmann::json::exception& e) {
    ImportResult result;
    result.error = "not JSON: " + ReaderSays(e);
    return result;
  }
  if (!document.is_object()) {
    ImportResult result;
    result.error = "1: expected an object with \"results\"";
    return result;
  }
  return importer.Finish(response_code ? &*response_code : nullptr, have_results);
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
    for (const nlohmann::json& item : *results) importer.Take(item);
  }
  return importer.Finish(Member(document, "response_code"), results && results->is_array());
}

}  // namespace tools::bank
