// QUILLMAR.ANS as any bytes: the game's reader takes the count and the records from the file, and
// whatever it reads is either the record the file holds at that place or a blank one, never bytes
// from beyond it (checked for one input in eight while fuzzing, for all in a replay). The record
// form loses nothing, and the bank tool's checks take any records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank_check.h"
#include "console/console.h"
#include "data/question_bank.h"
#include "fuzz_support.h"
#include "hosts/headless/headless_pc.h"
#include "pc/files.h"

namespace {

using data::kRecordSize;

constexpr std::size_t kMostRecords = 12;  // enough for every check; more would only cost time

bool SameRecord(const data::QuestionRecord& a, const data::QuestionRecord& b) {
  return a.lines == b.lines && a.answers == b.answers && a.letter == b.letter;
}

void CheckWidths(const data::QuestionRecord& r) {
  for (const auto& line : r.lines) FUZZ_REQUIRE(line.size() == data::kQuestionLineWidth);
  for (const auto& answer : r.answers) FUZZ_REQUIRE(answer.size() == data::kAnswerWidth);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> file(bytes, size);

  // The byte form: every whole record decodes and encodes back to the same bytes.
  std::vector<data::QuestionRecord> records;
  records.reserve(kMostRecords);
  for (std::size_t at = data::kCountSize; at + kRecordSize <= size && records.size() < kMostRecords;
       at += kRecordSize) {
    const std::span<const std::uint8_t, kRecordSize> raw(bytes + at, kRecordSize);
    records.push_back(data::DecodeRecord(raw));
    CheckWidths(records.back());
    const auto again = data::EncodeRecord(records.back());
    FUZZ_REQUIRE(std::equal(again.begin(), again.end(), raw.begin()));
  }
  const std::vector<std::uint8_t> bank = data::EncodeBank(records);
  FUZZ_REQUIRE(bank.size() == data::kCountSize + records.size() * kRecordSize);
  FUZZ_REQUIRE(std::equal(bank.begin() + data::kCountSize, bank.end(),
                          file.begin() + static_cast<std::ptrdiff_t>(data::kCountSize)));

  // The bank tool's checks, as for a bank file read back (no source lines).
  std::vector<tools::bank::ParsedQuestion> questions;
  questions.reserve(records.size());
  for (auto& r : records) questions.push_back({std::move(r), "", 0, 0, {}});
  for (const auto& p : tools::bank::CheckBank(questions, "QUILLMAR.ANS")) {
    FUZZ_REQUIRE(!p.message.empty() && p.file == "QUILLMAR.ANS");
  }
  const auto letters = tools::bank::CountLetters(questions);
  int counted = letters.invalid;
  for (int c : letters.counts) counted += c;
  FUZZ_REQUIRE(counted == static_cast<int>(records.size()));

  // The game's reader on the file. Its paths depend only on the count and the length of the
  // file, which many inputs share; the file system calls would cost more than all the rest.
  if (!fuzz::Thorough(std::string_view(reinterpret_cast<const char*>(bytes), size), 8)) return 0;
  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  folder.Write(data::kBankFile, std::string_view(reinterpret_cast<const char*>(bytes), size));
  hosts::HeadlessPc pc(folder.path());
  console::Console con(pc.machine());
  const int stated =
      size >= 2 ? static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)))
                : static_cast<std::int16_t>(size == 1 ? bytes[0] : 0);
  try {
    const int count = data::ReadQuestionCount(con);
    FUZZ_REQUIRE(count == stated && count >= data::kMinQuestions && count <= data::kMaxQuestions);
  } catch (const pc::RunEnd& end) {
    FUZZ_REQUIRE(stated < data::kMinQuestions || stated > data::kMaxQuestions);
    FUZZ_REQUIRE(end.status == pc::kFileErrorStatus && !end.report.empty());
  }
  const int held =
      size < data::kCountSize ? 0 : static_cast<int>((size - data::kCountSize) / kRecordSize);
  const data::QuestionRecord blank = data::BlankQuestion();
  for (const int number : {0, 1, held, held + 1, stated}) {
    for (const int question_count : {stated, 600}) {
      const data::QuestionRecord r = data::ReadQuestion(con, number, question_count);
      CheckWidths(r);
      if (number >= 1 && number <= question_count && number <= held) {
        const std::span<const std::uint8_t, kRecordSize> raw(bytes + data::RecordOffset(number),
                                                             kRecordSize);
        // Its fields have their widths, so its bytes are the record's only when it is that record.
        const auto encoded = data::EncodeRecord(r);
        FUZZ_REQUIRE(std::equal(encoded.begin(), encoded.end(), raw.begin()));
      } else {
        FUZZ_REQUIRE(SameRecord(r, blank));
      }
    }
  }
  return 0;
}
