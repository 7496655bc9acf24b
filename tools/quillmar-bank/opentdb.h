// Questions from the JSON of the Open Trivia Database API (results[] with question,
// correct_answer, incorrect_answers and type "multiple", texts HTML-encoded) turned into bank
// text under the credit the database's licence (CC BY-SA 4.0) asks for, the correct answer at a
// random letter. The JSON is read with nlohmann-json, event by event.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tools::bank {

struct ImportResult {
  std::string text;  // bank text, one block per imported question
  int imported = 0;
  std::map<std::string, int> skipped;  // reason -> how many
  std::string error;  // set when the file as a whole cannot be read ("LINE: what is wrong")
};

// The import refuses larger files: an export of the whole service is far smaller, and the parsed
// document takes several times its text in memory.
inline constexpr std::size_t kImportLimit = 16u << 20;

ImportResult ImportOpenTdb(std::string_view json, const std::string& file, std::uint64_t seed);
// The same for a file already read as JSON.
ImportResult ImportOpenTdbDocument(const nlohmann::json& document, const std::string& file,
                                   std::uint64_t seed);
// The document, or nullopt with `error` set to "LINE: what is wrong".
std::optional<nlohmann::json> ReadJson(std::string_view text, std::string& error);

// "&quot;Tom&#039;s&quot; &amp; more" -> "\"Tom's\" & more": every named reference of HTML5 and
// numbers in decimal or hexadecimal, read as HTML5 reads them in text; nullopt, with the name in
// `unknown`, for "&name;" where the name is no reference's.
std::optional<std::string> DecodeHtmlEntities(std::string_view text,
                                              std::string* unknown = nullptr);

}  // namespace tools::bank
