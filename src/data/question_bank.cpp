// The question bank is read one record at a time, straight from the file at the record's offset,
// and opened afresh for every question so that nothing is cached between turns.
#include "data/question_bank.h"

#include <algorithm>
#include <cstring>

#include "pc/files.h"

namespace data {
namespace {

constexpr int kLetterOffset = 3 * kQuestionLineWidth + 4 * kAnswerWidth;  // 204

std::string Field(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset,
                     static_cast<std::size_t>(width));
}

void PutField(std::span<std::uint8_t> out, std::size_t offset, const std::string& text, int width) {
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(width));
  // One copy of the bytes, not one step per character and type.
  std::memcpy(out.data() + offset, text.data(), n);
  std::memset(out.data() + offset + n, ' ', static_cast<std::size_t>(width) - n);
}

std::int16_t Int16At(std::span<const std::uint8_t> bytes) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
}

}  // namespace

QuestionRecord BlankQuestion() {
  QuestionRecord record;
  for (std::string& line : record.lines) line.assign(kQuestionLineWidth, ' ');
  for (std::string& answer : record.answers) answer.assign(kAnswerWidth, ' ');
  record.letter = ' ';
  return record;
}

std::array<std::uint8_t, kRecordSize> EncodeRecord(const QuestionRecord& record) {
  std::array<std::uint8_t, kRecordSize> bytes{};
  for (std::size_t i = 0; i < record.lines.size(); ++i) {
    PutField(bytes, i * kQuestionLineWidth, record.lines[i], kQuestionLineWidth);
  }
  for (std::size_t i = 0; i < record.answers.size(); ++i) {
    PutField(bytes, 3 * kQuestionLineWidth + i * kAnswerWidth, record.answers[i], kAnswerWidth);
  }
  bytes[kLetterOffset] = static_cast<std::uint8_t>(record.letter);
  return bytes;
}

QuestionRecord DecodeRecord(std::span<const std::uint8_t, kRecordSize> bytes) {
  QuestionRecord record;
  for (std::size_t i = 0; i < record.lines.size(); ++i) {
    record.lines[i] = Field(bytes, i * kQuestionLineWidth, kQuestionLineWidth);
  }
  for (std::size_t i = 0; i < record.answers.size(); ++i) {
    record.answers[i] = Field(bytes, 3 * kQuestionLineWidth + i * kAnswerWidth, kAnswerWidth);
  }
  record.letter = static_cast<char>(bytes[kLetterOffset]);
  return record;
}

std::vector<std::uint8_t> EncodeBank(std::span<const QuestionRecord> records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kCountSize + records.size() * kRecordSize);
  const auto count = static_cast<std::uint16_t>(records.size());
  bytes.push_back(static_cast<std::uint8_t>(count & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(count >> 8));
  for (const QuestionRecord& record : records) {
    const auto encoded = EncodeRecord(record);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  }
  return bytes;
}

std::int16_t ReadQuestionCount(console::Console& con) {
  if (!con.FileExists(kBankFile)) throw MissingDataFile{std::string(kBankFile)};
  const pc::Dos& dos = con.machine().dos;
  const std::int16_t count = Int16At(pc::ReadAt(dos, kBankFile, 0, kCountSize));
  // The order holds at most 600 numbers and a full game asks 40 in a row; a bank outside that
  // range cannot be played, and going on would index past the order.
  if (count < kMinQuestions || count > kMaxQuestions) {
    throw pc::RunEnd{pc::kFileErrorStatus, "quillmar: " + dos.PathOf(kBankFile).string() +
                                               " holds " + std::to_string(count) +
                                               " questions; the game needs " +
                                               std::to_string(kMinQuestions) + " to " +
                                               std::to_string(kMaxQuestions) + ".\n"};
  }
  return count;
}

QuestionRecord ReadQuestion(console::Console& con, int number, int question_count) {
  if (!con.FileExists(kBankFile)) throw MissingDataFile{std::string(kBankFile)};
  // Only the order's numbers are ever asked for; anything else is refused without reading.
  if (number < 1 || number > question_count) return BlankQuestion();
  std::size_t got = 0;
  const std::vector<std::uint8_t> bytes =
      pc::ReadAt(con.machine().dos, kBankFile, RecordOffset(number), kRecordSize, &got);
  // A bank cut short would give zero bytes where the letter should be; a record the file does not
  // hold whole is shown as blank instead.
  if (got < kRecordSize) return BlankQuestion();
  return DecodeRecord(std::span<const std::uint8_t, kRecordSize>(bytes.data(), kRecordSize));
}

}  // namespace data
