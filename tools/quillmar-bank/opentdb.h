// Questions from the JSON of the Open Trivia Database API (results[] with question,
// correct_answer, incorrect_answers and type "multiple", texts HTML-encoded) turned into bank
// text, the correct answer at a random letter.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace tools::bank {

struct ImportResult {
  std::string text;  // bank text, one block per imported question
  int imported = 0;
  std::map<std::string, int> skipped;  // reason -> how many
  std::string error;  // set when the file as a whole cannot be read ("LINE: what is wrong")
};

ImportResult ImportOpenTdb(std::string_view json, const std::string& file, std::uint64_t seed);
// The same for a file already read as JSON.
ImportResult ImportOpenTdb(const JsonValue& document, const std::string& file, std::uint64_t seed);

// "&quot;Tom&#039;s&quot; &amp; more" -> "\"Tom's\" & more"; nullopt names an entity we do not
// know.
std::optional<std::string> DecodeHtmlEntities(std::string_view text,
                                              std::string* unknown = nullptr);

}  // namespace tools::bank
