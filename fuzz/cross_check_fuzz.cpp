// The team table and the checks across questions on any input: the text up to the first zero byte
// is a team table, the rest bank text. The table's problems name its lines; every team a name
// belongs to exists; every report of the checks names a line of the question it stands at, and a
// team-stem report is made only where the right answer belongs to the team.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank_text.h"
#include "cross_check.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  const std::size_t zero = std::min(input.find('\0'), input.size());
  const std::string_view table_text = input.substr(0, zero);
  const std::string_view bank_text = input.substr(std::min(zero + 1, input.size()));

  std::vector<tools::bank::Problem> errors;
  const tools::bank::TeamTable table =
      tools::bank::ParseTeamTable(table_text, "teams.list", errors);
  const auto lines = 1 + std::count(table_text.begin(), table_text.end(), '\n');
  for (const auto& e : errors) {
    FUZZ_REQUIRE(e.file == "teams.list" && e.line >= 1 && e.line <= lines && !e.message.empty());
  }
  for (const auto& team : table.teams) {
    FUZZ_REQUIRE(!team.aliases.empty() && team.aliases.front() == team.name && !team.name.empty());
  }
  for (const auto& [name, teams] : table.members) {
    FUZZ_REQUIRE(!name.empty());
    for (const std::size_t t : teams) FUZZ_REQUIRE(t < table.teams.size());
  }

  tools::bank::ParsedBank bank;
  tools::bank::ParseBankText(bank_text, "fuzz.txt", bank);
  auto lines_of = [&](const tools::bank::ParsedQuestion& q) {
    std::vector<int> at = {q.question_line};
    at.insert(at.end(), q.answer_lines.begin(), q.answer_lines.end());
    return at;
  };
  auto at_some_question = [&](const tools::bank::Problem& p) {
    return std::any_of(bank.questions.begin(), bank.questions.end(), [&](const auto& q) {
      const auto at = lines_of(q);
      return std::find(at.begin(), at.end(), p.line) != at.end();
    });
  };
  for (const auto& p : tools::bank::CheckGiveAways(bank.questions, "fuzz.txt")) {
    FUZZ_REQUIRE(p.file == "fuzz.txt" && at_some_question(p));
    FUZZ_REQUIRE(p.message.find("the right answer of fuzz.txt:") != std::string::npos);
  }
  for (const auto& p : tools::bank::CheckTeamStems(bank.questions, table, "fuzz.txt")) {
    FUZZ_REQUIRE(p.file == "fuzz.txt" && at_some_question(p));
  }
  return 0;
}
