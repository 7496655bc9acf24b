// The Open Trivia Database import on any file. JSON it reads as a question list becomes bank text
// that parses without one error into exactly the questions it says it imported, each result
// counted once as imported or skipped; the JSON reader and the entity decoder take any text.
// Text that is no JSON is refused with the reader's own error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "bank_text.h"
#include "fuzz_support.h"
#include "opentdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);

  std::string error;
  const auto json = tools::bank::ReadJson(text, error);
  const std::uint64_t seed = size > 0 ? bytes[size - 1] : 0;
  if (!json) {
    FUZZ_REQUIRE(!error.empty());
    const tools::bank::ImportResult refused = tools::bank::ImportOpenTdb(text, "fuzz.json", seed);
    FUZZ_REQUIRE(refused.imported == 0 && refused.error == error);
    return 0;
  }

  // The import of the document already read; the import of the text reads it the same way, which
  // costs a second reading and is checked for one input in eight.
  const tools::bank::ImportResult result =
      tools::bank::ImportOpenTdbDocument(*json, "fuzz.json", seed);
  if (fuzz::Thorough(text, 8)) {
    const tools::bank::ImportResult again = tools::bank::ImportOpenTdb(text, "fuzz.json", seed);
    FUZZ_REQUIRE(again.error == result.error && again.text == result.text &&
                 again.imported == result.imported && again.skipped == result.skipped);
  }
  if (!result.error.empty()) {
    FUZZ_REQUIRE(result.imported == 0);
    return 0;
  }
  FUZZ_REQUIRE(json && json->is_object() && json->contains("results"));
  const nlohmann::json& results = (*json)["results"];
  int skipped = 0;
  for (const auto& [reason, n] : result.skipped) {
    FUZZ_REQUIRE(!reason.empty() && n > 0);
    skipped += n;
  }
  FUZZ_REQUIRE(result.imported + skipped == static_cast<int>(results.size()));

  tools::bank::ParsedBank bank;
  tools::bank::ParseBankText(result.text, "import.txt", bank);
  if (!bank.errors.empty()) std::fprintf(stderr, "%s\n", bank.errors[0].Text().c_str());
  FUZZ_REQUIRE(bank.errors.empty());
  FUZZ_REQUIRE(static_cast<int>(bank.questions.size()) == result.imported);
  for (const auto& q : bank.questions) {
    FUZZ_REQUIRE(std::string_view("ABCD").find(q.record.letter) != std::string_view::npos);
  }

  // Entities in the raw text, known or not.
  std::string unknown;
  const auto decoded = tools::bank::DecodeHtmlEntities(text, &unknown);
  if (!decoded) FUZZ_REQUIRE(!unknown.empty() && unknown.size() < 32);
  return 0;
}
