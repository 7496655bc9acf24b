#include "data/question_bank.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/files.h"
#include "support/fault_plan.h"
#include "support/game_files.h"
#include "support/temp_folder.h"

namespace {

using data::QuestionRecord;

QuestionRecord MakeQuestion(int n) {
  QuestionRecord r;
  const std::string tag = std::to_string(n);
  r.lines = {"Question " + tag + " line one", "line two", "line three"};
  r.answers = {"Answer A" + tag, "Answer B" + tag, "Answer C" + tag, "Answer D" + tag};
  r.letter = "ABCD"[n % 4];
  return r;
}

std::vector<std::uint8_t> Bank(int count) {
  std::vector<QuestionRecord> records;
  for (int n = 1; n <= count; ++n) records.push_back(MakeQuestion(n));
  return data::EncodeBank(records);
}

using testing_support::Padded;

class QuestionBankTest : public ::testing::Test {
 protected:
  testing_support::TempFolder folder;
  hosts::HeadlessPc pc{folder.path()};
  console::Console con{pc.machine()};
};

TEST_F(QuestionBankTest, FieldsComeFromTheirByteOffsets) {
  // Every byte of the file is distinct from its neighbours' fields, so an off-by-one shows.
  std::vector<std::uint8_t> bytes(2 + 2 * 205);
  bytes[0] = 2;
  for (std::size_t i = 2; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>('!' + (i % 90));
  folder.Write("QUILLMAR.ANS", bytes);
  auto text = [&](std::size_t offset, std::size_t width) {
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + width));
  };
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const std::size_t base = 2 + 205 * static_cast<std::size_t>(n - 1);
    const QuestionRecord r = data::ReadQuestion(con, n, 2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.lines[i], text(base + 36 * i, 36));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.answers[i], text(base + 108 + 24 * i, 24));
    EXPECT_EQ(r.letter, static_cast<char>(bytes[base + 204]));
  }
  // Question 1 begins at offset 2 and ends with its letter at 206; question 2 begins at 207.
  EXPECT_EQ(data::ReadQuestion(con, 1, 2).lines[0][0], static_cast<char>(bytes[2]));
  EXPECT_EQ(data::ReadQuestion(con, 1, 2).letter, static_cast<char>(bytes[206]));
  EXPECT_EQ(data::ReadQuestion(con, 2, 2).lines[0][0], static_cast<char>(bytes[207]));
}

TEST_F(QuestionBankTest, ShortTextsArriveAtTheirFullWidth) {
  folder.Write("QUILLMAR.ANS", Bank(40));
  const QuestionRecord r = data::ReadQuestion(con, 7, 40);
  EXPECT_EQ(r.lines[0], Padded("Question 7 line one", 36));
  EXPECT_EQ(r.answers[2], Padded("Answer C7", 24));
  EXPECT_EQ(r.letter, 'D');
}

TEST_F(QuestionBankTest, NumbersOutsideTheBankAndMissingRecordsGiveBlankFields) {
  struct Case {
    const char* what;
    int file_records;  // records actually in the file
    int number;
    int count;            // QuestionCount the caller believes
    std::size_t cut = 0;  // bytes taken off the end of the file
  };
  const Case cases[] = {
      {"number 0", 3, 0, 3},
      {"negative number", 3, -1, 3},
      {"number past the count", 3, 4, 3},
      {"record wholly beyond the end", 2, 3, 3},
      {"record partly beyond the end", 3, 3, 3, 1},
      {"record cut in its question", 3, 3, 3, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = Bank(c.file_records);
    bytes.resize(bytes.size() - c.cut);
    folder.Write("QUILLMAR.ANS", bytes);
    const QuestionRecord r = data::ReadQuestion(con, c.number, c.count);
    const QuestionRecord blank = data::BlankQuestion();
    EXPECT_EQ(r.lines, blank.lines);
    EXPECT_EQ(r.answers, blank.answers);
    EXPECT_EQ(r.letter, ' ');
  }
}

TEST_F(QuestionBankTest, AMissingBankIsAnInstallationError) {
  try {
    data::ReadQuestion(con, 1, 40);
    FAIL() << "no exception";
  } catch (const data::MissingDataFile& missing) {
    EXPECT_EQ(missing.name, "QUILLMAR.ANS");
  }
  EXPECT_THROW(data::ReadQuestionCount(con), data::MissingDataFile);
}

TEST_F(QuestionBankTest, ReadingNeverWritesTheBank) {
  const auto bytes = Bank(40);
  folder.Write("QUILLMAR.ANS", bytes);
  testing_support::FaultPlan log;
  pc.machine().dos.file_faults = &log;
  for (int n = 1; n <= 40; ++n) data::ReadQuestion(con, n, 40);
  EXPECT_EQ(data::ReadQuestionCount(con), 40);
  for (const auto& [step, path] : log.steps()) {
    EXPECT_TRUE(step == pc::FileStep::kOpen || step == pc::FileStep::kRead ||
                step == pc::FileStep::kClose)
        << pc::StepName(step);
  }
  EXPECT_EQ(folder.Read("QUILLMAR.ANS"), std::string(bytes.begin(), bytes.end()));
}

TEST_F(QuestionBankTest, CountsOutsideFortyToSixHundredEndTheRunNamingFileAndCount) {
  struct Case {
    std::vector<std::uint8_t> head;
    const char* shown;  // the count in the report; nullptr for a playable bank
  };
  const Case cases[] = {
      {{40, 0}, nullptr},   {{0x58, 0x02}, nullptr},  // 600
      {{39, 0}, "39"},      {{0x59, 0x02}, "601"},
      {{0xFB, 0xFF}, "-5"}, {{}, "0"},  // an empty file reads as count 0
      {{7}, "7"},                       // one byte: the high byte reads as zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown ? c.shown : "playable");
    folder.Write("QUILLMAR.ANS", c.head);
    if (!c.shown) {
      EXPECT_EQ(data::ReadQuestionCount(con), c.head[0] | (c.head[1] << 8));
      continue;
    }
    try {
      data::ReadQuestionCount(con);
      FAIL() << "no fatal report";
    } catch (const pc::RunEnd& end) {
      EXPECT_NE(end.status, 0);
      EXPECT_NE(end.report.find("QUILLMAR.ANS"), std::string::npos) << end.report;
      EXPECT_NE(end.report.find(std::string(" ") + c.shown + " questions"), std::string::npos)
          << end.report;
    }
  }
}

TEST_F(QuestionBankTest, AReadErrorEndsTheRunWithAReport) {
  folder.Write("QUILLMAR.ANS", Bank(40));
  testing_support::FaultPlan fail(pc::FileStep::kRead, EIO);
  pc.machine().dos.file_faults = &fail;
  try {
    data::ReadQuestion(con, 3, 40);
    FAIL() << "no fatal report";
  } catch (const pc::RunEnd& end) {
    EXPECT_NE(end.status, 0);
    EXPECT_NE(end.report.find("QUILLMAR.ANS"), std::string::npos);
    EXPECT_NE(end.report.find("Input/output error"), std::string::npos) << end.report;
  }
}

TEST(QuestionRecordCodec, PadsCutsAndKeepsTheLetterAsStored) {
  QuestionRecord r;
  r.lines = {"short", std::string(40, 'x'), ""};
  r.answers = {"a", "b", "c", std::string(30, 'd')};
  r.letter = 'b';
  const auto bytes = data::EncodeRecord(r);
  const QuestionRecord back = data::DecodeRecord(bytes);
  EXPECT_EQ(back.lines[0], Padded("short", 36));
  EXPECT_EQ(back.lines[1], std::string(36, 'x'));
  EXPECT_EQ(back.lines[2], std::string(36, ' '));
  EXPECT_EQ(back.answers[3], std::string(24, 'd'));
  EXPECT_EQ(back.letter, 'b');
  EXPECT_EQ(data::EncodeRecord(back), bytes);

  const auto bank = data::EncodeBank(std::vector<QuestionRecord>(300, back));
  ASSERT_EQ(bank.size(), 2u + 300u * 205u);
  EXPECT_EQ(bank[0], 300 & 0xFF);
  EXPECT_EQ(bank[1], 300 >> 8);
}

}  // namespace
