// The bank text parser on any input. What it accepts must dump back to text that parses into the
// same records; and any bytes taken as records must survive a dump and a parse unchanged (checked
// for one input in eight while fuzzing, for all in a replay).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank_text.h"
#include "data/question_bank.h"
#include "fuzz_support.h"

namespace {

using tools::bank::ParsedBank;

std::vector<data::QuestionRecord> Reparse(const std::vector<data::QuestionRecord>& records) {
  ParsedBank again;
  tools::bank::ParseBankText(tools::bank::DumpBankText(records, "fuzz"), "dump", again);
  FUZZ_REQUIRE(again.errors.empty());
  std::vector<data::QuestionRecord> out;
  out.reserve(again.questions.size());
  for (auto& q : again.questions) out.push_back(std::move(q.record));
  return out;
}

bool Same(const std::vector<data::QuestionRecord>& a, const std::vector<data::QuestionRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (data::EncodeRecord(a[i]) != data::EncodeRecord(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);

  ParsedBank bank;
  tools::bank::ParseBankText(text, "fuzz.txt", bank);
  std::vector<data::QuestionRecord> parsed;
  parsed.reserve(bank.questions.size());
  for (auto& q : bank.questions) {
    for (const auto& line : q.record.lines) FUZZ_REQUIRE(line.size() == 36);
    for (const auto& answer : q.record.answers) FUZZ_REQUIRE(answer.size() == 24);
    FUZZ_REQUIRE(q.line > 0);
    parsed.push_back(std::move(q.record));
  }
  for (const auto& e : bank.errors) FUZZ_REQUIRE(e.line > 0 && !e.message.empty());
  FUZZ_REQUIRE(Same(Reparse(parsed), parsed));

  // The same bytes as records of a bank file, whatever they hold: nearly every byte of such a
  // record needs the quoted form, the slowest to dump and read back.
  if (!fuzz::Thorough(text, 8)) return 0;
  std::vector<data::QuestionRecord> raw;
  for (std::size_t at = 0; at + data::kRecordSize <= size && raw.size() < 3;
       at += data::kRecordSize) {
    raw.push_back(data::DecodeRecord(
        std::span<const std::uint8_t, data::kRecordSize>(bytes + at, data::kRecordSize)));
  }
  FUZZ_REQUIRE(Same(Reparse(raw), raw));
  return 0;
}
