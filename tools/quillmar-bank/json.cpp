#include "json.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr int kMaxDepth = 64;  // far beyond any trivia file, and keeps the stack small

class Reader {
 public:
  Reader(std::string_view text, JsonError& error) : text_(text), error_(error) {}

  std::optional<JsonValue> Document() {
    JsonValue value;
    if (!Value(0, value)) return std::nullopt;
    SkipBlanks();
    if (pos_ != text_.size()) {
      Fail("text after the end of the JSON value");
      return std::nullopt;
    }
    return value;
  }

 private:
  bool Fail(std::string message) {
    if (error_.message.empty()) {
      error_.line = line_;
      error_.message = std::move(message);
    }
    return false;
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Values are read into their place in the tree: moving a subtree as it is returned would cost
  // more than reading it.
  bool Value(int depth, JsonValue& v) {
    if (depth > kMaxDepth) return Fail("values nested too deeply");
    SkipBlanks();
    v.line = line_;
    if (pos_ >= text_.size()) return Fail("the text ends where a value should be");
    const char c = text_[pos_];
    if (c == '{') return Object(depth, v);
    if (c == '[') return Array(depth, v);
    if (c == '"') {
      v.kind = JsonValue::Kind::kString;
      return String(v.text);
    }
    if (Literal("true")) {
      v.kind = JsonValue::Kind::kBool;
      v.boolean = true;
      return true;
    }
    if (Literal("false")) {
      v.kind = JsonValue::Kind::kBool;
      return true;
    }
    if (Literal("null")) return true;
    if (c == '-' || (c >= '0' && c <= '9')) return Number(v);
    return Fail(std::string("unexpected character '") + c + "'");
  }

  bool Number(JsonValue& v) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() &&
           std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    v.kind = JsonValue::Kind::kNumber;
    v.number = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size()) return Fail("a malformed number");
    return true;
  }

  std::optional<unsigned> Hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }

  bool String(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      // Plain characters are taken a run at a time.
      const std::size_t plain = text_.find_first_of("\"\\\n", pos_);
      if (plain != pos_) {
        const std::size_t end = std::min(plain, text_.size());
        out.append(text_.substr(pos_, end - pos_));
        pos_ = end;
        continue;
      }
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\n') {
        Fail("a string runs past the end of its line");
        return false;
      }
      if (pos_ >= text_.size()) break;  // c is the backslash of an escape
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          auto unit = Hex4();
          if (!unit) {
            Fail("\\u needs four hex digits");
            return false;
          }
          char32_t code = *unit;
          if (code >= 0xD800 && code < 0xDC00) {
            // A pair of UTF-16 halves makes one character beyond the first 65536.
            std::optional<unsigned> low;
            if (Literal("\\u")) low = Hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) {
              Fail("a lone half of a UTF-16 surrogate pair");
              return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            Fail("a lone half of a UTF-16 surrogate pair");
            return false;
          }
          pc::AppendUtf8(out, code);
          break;
        }
        default:
          Fail(std::string("unknown escape \\") + e);
          return false;
      }
    }
    Fail("a string has no closing quote");
    return false;
  }

  bool Array(int depth, JsonValue& v) {
    v.kind = JsonValue::Kind::kArray;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (!Value(depth + 1, v.items.emplace_back())) return false;
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or ']' in an array");
    }
  }

  bool Object(int depth, JsonValue& v) {
    v.kind = JsonValue::Kind::kObject;
    ++pos_;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '"')
        return Fail("expected a member name in quotes");
      JsonMember& member = v.members.emplace_back();
      if (!String(member.name)) return false;
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':')
        return Fail("expected ':' after a member name");
      ++pos_;
      if (!Value(depth + 1, member.value)) return false;
      SkipBlanks();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("expected ',' or '}' in an object");
    }
  }

  std::string_view text_;
  JsonError& error_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const JsonMember& member : members) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text, JsonError& error) {
  error = {};
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Reader reader(text, error);
  return reader.Document();
}

}  // namespace tools::bank
