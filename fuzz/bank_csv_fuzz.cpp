// The spreadsheet import on any input. Its faults name a row; what it accepts is bank text that
// parses without one error into the questions it counts, and that text exported to CSV and
// imported again comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bank_text.h"
#include "csv_bank.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view csv(reinterpret_cast<const char*>(bytes), size);
  const tools::bank::CsvImport result = tools::bank::ImportCsv(csv, "fuzz.csv");
  if (!result.errors.empty()) {
    FUZZ_REQUIRE(result.text.empty() && result.imported == 0);
    for (const auto& e : result.errors) {
      FUZZ_REQUIRE(e.file == "fuzz.csv" && e.line >= 1 && !e.message.empty());
    }
    return 0;
  }
  tools::bank::ParsedBank bank;
  tools::bank::ParseBankText(result.text, "import.txt", bank);
  if (!bank.errors.empty()) std::fprintf(stderr, "%s\n", bank.errors[0].Text().c_str());
  FUZZ_REQUIRE(bank.errors.empty());
  FUZZ_REQUIRE(static_cast<int>(bank.questions.size()) == result.imported);

  std::vector<tools::bank::Problem> problems;
  const auto notes =
      tools::bank::ReadNotes(bank.questions, {{"import.txt", result.text}}, problems);
  FUZZ_REQUIRE(problems.empty());
  const std::string again = tools::bank::ExportCsv(bank.questions, notes, "import.txt", problems);
  FUZZ_REQUIRE(problems.empty());
  const tools::bank::CsvImport back = tools::bank::ImportCsv(again, "again.csv");
  if (!back.errors.empty()) std::fprintf(stderr, "%s\n", back.errors[0].Text().c_str());
  FUZZ_REQUIRE(back.errors.empty() && back.text == result.text);
  return 0;
}
