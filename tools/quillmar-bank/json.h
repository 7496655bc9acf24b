// Just enough JSON for the question files of trivia web services: objects, arrays, strings (with
// \u escapes), numbers, true, false and null. Errors carry the line where they were found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::bank {

struct JsonMember;

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's UTF-8
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;  // in file order
  int line = 0;

  // The member of that name, or nullptr.
  const JsonValue* Find(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

struct JsonError {
  int line = 0;
  std::string message;
};

// The value, or the first error with its line.
std::optional<JsonValue> ParseJson(std::string_view text, JsonError& error);

}  // namespace tools::bank
