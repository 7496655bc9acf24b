#include "data/question_order.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "data/question_bank.h"
#include "hosts/headless/headless_pc.h"
#include "pc/files.h"
#include "support/fault_plan.h"
#include "support/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BankHead(int count) {
  // Only the count is read when the order is prepared.
  return {static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>((count >> 8) & 0xFF)};
}

Bytes OrderBytes(const std::vector<float>& entries) {
  Bytes bytes;
  for (float f : entries) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

std::vector<float> Reversed(int count) {
  std::vector<float> entries;
  for (int n = count; n >= 1; --n) entries.push_back(static_cast<float>(n));
  return entries;
}

std::vector<float> Decode(const std::string& bytes) {
  std::vector<float> entries;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | static_cast<std::uint8_t>(bytes[i + b]);
    entries.push_back(std::bit_cast<float>(bits));
  }
  return entries;
}

bool HoldsPermutation(const std::vector<float>& entries, int count) {
  std::set<float> seen(entries.begin(), entries.begin() + count);
  return static_cast<int>(seen.size()) == count && *seen.begin() == 1.0f &&
         *seen.rbegin() == static_cast<float>(count);
}

class QuestionOrderTest : public ::testing::Test {
 protected:
  void Install(int count, std::int16_t saved, const Bytes& order) {
    folder.Write("QUILLMAR.ANS", BankHead(count));
    folder.Write("QUILLMAR.QUE", order);
    const auto s = static_cast<std::uint16_t>(saved);
    folder.Write("QUILLMAR.CFG", Bytes{static_cast<std::uint8_t>(s & 0xFF),
                                       static_cast<std::uint8_t>(s >> 8), 'x', 'y'});
    random.FixSeed(12345);
  }
  void Prepare() {
    data::LoadCursor(con, q);
    // Whatever row 25 showed must come back after the message.
    con.PrintAt("Sound ON ", 25, 71, 15);
    pc.OnWait([this](hosts::HeadlessPc& p) { rows_seen.push_back(p.Row(25)); });
    data::PrepareQuestionOrder(con, q, random);
  }
  bool ShowedShuffling() const {
    for (const std::string& row : rows_seen) {
      if (row.rfind("Shuffling questions ", 0) == 0) return true;
    }
    return false;
  }

  testing_support::TempFolder folder;
  hosts::HeadlessPc pc{folder.path()};
  console::Console con{pc.machine()};
  data::QuestionOrder q;
  data::Random random;
  std::vector<std::string> rows_seen;
};

TEST_F(QuestionOrderTest, ResumesOnlyWhileMoreThanFortyQuestionsRemain) {
  struct Case {
    int count;
    std::int16_t saved;
    bool resumes;
  };
  const Case cases[] = {{100, 59, true},    {100, 60, false}, {100, 1, true},    {100, 0, false},
                        {100, -1, false},   {300, 259, true}, {300, 260, false}, {40, 1, false},
                        {40, 0, false},     {600, 559, true}, {600, 560, false}, {100, 100, false},
                        {100, 30000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " questions, saved " << c.saved);
    const Bytes order = OrderBytes(Reversed(c.count));
    Install(c.count, c.saved, order);
    const std::string cfg_before = folder.Read("QUILLMAR.CFG");
    rows_seen.clear();
    Prepare();
    EXPECT_EQ(q.count, c.count);
    if (c.resumes) {
      EXPECT_EQ(q.cursor, c.saved);
      EXPECT_EQ(q.Current(), c.count + 1 - c.saved);  // the reversed order
      EXPECT_EQ(folder.Read("QUILLMAR.QUE"), std::string(order.begin(), order.end()));
      EXPECT_EQ(folder.Read("QUILLMAR.CFG"), cfg_before);
      EXPECT_FALSE(ShowedShuffling());
    } else {
      EXPECT_EQ(q.cursor, 1);
      const auto stored = Decode(folder.Read("QUILLMAR.QUE"));
      ASSERT_EQ(stored.size(), static_cast<std::size_t>(c.count));
      EXPECT_TRUE(HoldsPermutation(stored, c.count));
      EXPECT_EQ(q.Current(), static_cast<int>(stored[0]));  // the new order's first entry
      EXPECT_EQ(folder.Read("QUILLMAR.CFG"), std::string("\x01\x00xy", 4));
      EXPECT_TRUE(ShowedShuffling());
    }
    EXPECT_EQ(pc.Row(25).substr(70, 9), "Sound ON ");
  }
}

TEST_F(QuestionOrderTest, TheShuffleMessageBlinksAloneOnRowTwentyFiveThenGoes) {
  Install(100, 0, {});
  const std::string before = pc.Attributes(25);
  std::string shown_attributes;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    if (p.Row(25).rfind("Shuffling", 0) == 0) shown_attributes = p.Attributes(25);
  });
  data::LoadCursor(con, q);
  data::PrepareQuestionOrder(con, q, random);
  // Blinking white (foreground 31: attribute 8F hex) for the text, the rest of the row blanks in
  // yellow on black.
  ASSERT_FALSE(shown_attributes.empty());
  std::string blinking_white;
  for (int i = 0; i < 19; ++i) blinking_white += "8F";
  EXPECT_EQ(shown_attributes.substr(0, 2 * 19), blinking_white);
  EXPECT_EQ(shown_attributes.substr(2 * 19, 2), "0E");
  EXPECT_EQ(pc.Attributes(25), before);
  EXPECT_EQ(pc.machine().video.colour, 15);
}

TEST_F(QuestionOrderTest, AFreshInstallationBuildsACompleteOrder) {
  Install(40, 0, {});
  folder.Write("QUILLMAR.CFG", Bytes{0, 0});
  Prepare();
  EXPECT_TRUE(HoldsPermutation(Decode(folder.Read("QUILLMAR.QUE")), 40));
  EXPECT_EQ(folder.Read("QUILLMAR.QUE").size(), 160u);
  EXPECT_EQ(folder.Read("QUILLMAR.CFG"), std::string("\x01\x00", 2));
}

TEST_F(QuestionOrderTest, BytesPastTheOrderAndTheCursorAreKept) {
  Bytes order = OrderBytes(Reversed(50));
  const std::string tail = "bytes that belong to somebody else";
  order.insert(order.end(), tail.begin(), tail.end());
  Install(50, 0, order);
  Prepare();
  const std::string que = folder.Read("QUILLMAR.QUE");
  ASSERT_EQ(que.size(), 200 + tail.size());
  EXPECT_TRUE(HoldsPermutation(Decode(que.substr(0, 200)), 50));
  EXPECT_EQ(que.substr(200), tail);
  EXPECT_EQ(folder.Read("QUILLMAR.CFG").substr(2), "xy");
}

TEST_F(QuestionOrderTest, AStoredOrderThatIsNoPermutationIsRebuilt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<float> entries;  // of a 50-question order; the saved cursor 5 would resume
  };
  std::vector<Case> cases;
  auto with = [](std::size_t at, float value) {
    auto e = Reversed(50);
    e[at] = value;
    return e;
  };
  auto short_file = Reversed(50);
  short_file.pop_back();
  cases.push_back({"short file", short_file});
  cases.push_back({"all zeros", std::vector<float>(50, 0.0f)});
  cases.push_back({"a duplicate", with(10, 50.0f)});
  cases.push_back({"zero", with(3, 0.0f)});
  cases.push_back({"past the count", with(3, 51.0f)});
  cases.push_back({"negative", with(3, -1.0f)});
  cases.push_back({"not whole", with(3, 2.5f)});
  cases.push_back({"NaN", with(3, nan)});
  cases.push_back({"infinity", with(3, inf)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(50, 5, OrderBytes(c.entries));
    Prepare();
    EXPECT_EQ(q.cursor, 1);
    EXPECT_TRUE(data::IsPermutation(q));
    EXPECT_TRUE(HoldsPermutation(Decode(folder.Read("QUILLMAR.QUE")), 50));
  }
}

TEST_F(QuestionOrderTest, MissingFilesAreTestedInTheOrderCfgAnsQue) {
  auto missing = [&](auto&& step) -> std::string {
    try {
      step();
    } catch (const data::MissingDataFile& m) {
      return m.name;
    }
    return "";
  };
  EXPECT_EQ(missing([&] { data::LoadCursor(con, q); }), "QUILLMAR.CFG");
  EXPECT_EQ(missing([&] { data::PrepareQuestionOrder(con, q, random); }), "QUILLMAR.ANS");
  folder.Write("QUILLMAR.ANS", BankHead(50));
  EXPECT_EQ(missing([&] { data::PrepareQuestionOrder(con, q, random); }), "QUILLMAR.QUE");
}

TEST_F(QuestionOrderTest, TheCursorIsTwoLittleEndianBytes) {
  struct Case {
    Bytes cfg;
    std::int16_t saved;
  };
  const Case cases[] = {
      {{0x2C, 0x01}, 300}, {{0xFF, 0xFF}, -1}, {{5}, 5}, {{}, 0}, {{0x00, 0x80, 9, 9}, -32768}};
  for (const Case& c : cases) {
    folder.Write("QUILLMAR.CFG", c.cfg);
    data::LoadCursor(con, q);
    EXPECT_EQ(q.saved_cursor, c.saved);
  }
  folder.Write("QUILLMAR.CFG", Bytes{9, 9, 9, 9});
  q.cursor = 0x0102;
  data::SaveCursor(con, q);
  EXPECT_EQ(folder.Read("QUILLMAR.CFG"), std::string("\x02\x01\x09\x09", 4));
  // A file gone since start-up is made anew, holding just the cursor.
  std::filesystem::remove(folder / "QUILLMAR.CFG");
  data::SaveCursor(con, q);
  EXPECT_EQ(folder.Read("QUILLMAR.CFG"), std::string("\x02\x01", 2));
}

TEST_F(QuestionOrderTest, EachRewriteIsOneWriteThenASyncUnderTheFoldersLock) {
  Install(60, 0, OrderBytes(Reversed(60)));
  testing_support::FaultPlan log;
  pc.machine().dos.file_faults = &log;
  Prepare();
  std::vector<std::string> writes;
  for (const auto& [step, path] : log.steps()) {
    if (step == pc::FileStep::kWrite || step == pc::FileStep::kSync ||
        step == pc::FileStep::kClose) {
      writes.push_back(std::string(pc::StepName(step)) + " " + testing_support::StepFileName(path));
    } else if (step == pc::FileStep::kLock) {
      writes.push_back(path == folder.path() ? "lock the folder" : "lock " + path.string());
    }
  }
  // The order first, then the cursor, both under one lock, each synced before it is closed.
  const std::vector<std::string> expected = {
      "close QUILLMAR.CFG",                        // LoadCursor's read
      "close QUILLMAR.ANS", "close QUILLMAR.QUE",  // the reads of Prepare
      "lock the folder",    "write QUILLMAR.QUE", "sync QUILLMAR.QUE", "close QUILLMAR.QUE",
      "write QUILLMAR.CFG", "sync QUILLMAR.CFG",  "close QUILLMAR.CFG"};
  EXPECT_EQ(writes, expected);
}

TEST_F(QuestionOrderTest, AFailedRewriteEndsTheRunNamingTheFile) {
  struct Case {
    pc::FileStep step;
    int occurrence;  // of that step during Prepare
    const char* file;
    const char* error_text;
  };
  const Case cases[] = {
      // After two reads and the folder's open for its lock.
      {pc::FileStep::kOpen, 4, "QUILLMAR.QUE", "Read-only file system"},
      {pc::FileStep::kWrite, 1, "QUILLMAR.QUE", "No space left on device"},
      {pc::FileStep::kSync, 1, "QUILLMAR.QUE", "Input/output error"},
      {pc::FileStep::kClose, 3, "QUILLMAR.QUE", "Input/output error"},
      {pc::FileStep::kWrite, 2, "QUILLMAR.CFG", "No space left on device"},
      {pc::FileStep::kSync, 2, "QUILLMAR.CFG", "Input/output error"},
  };
  const int errors[] = {EROFS, ENOSPC, EIO, EIO, ENOSPC, EIO};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << pc::StepName(c.step) << " " << c.file);
    Install(60, 0, OrderBytes(Reversed(60)));
    data::LoadCursor(con, q);
    testing_support::FaultPlan fail(c.step, errors[i], c.occurrence);
    pc.machine().dos.file_faults = &fail;
    try {
      data::PrepareQuestionOrder(con, q, random);
      ADD_FAILURE() << "the failure was not reported";
    } catch (const pc::RunEnd& end) {
      EXPECT_NE(end.status, 0);
      EXPECT_NE(end.report.find(c.file), std::string::npos) << end.report;
      EXPECT_NE(end.report.find(c.error_text), std::string::npos) << end.report;
    }
    EXPECT_TRUE(fail.fired());
    pc.machine().dos.file_faults = nullptr;
  }
}

TEST(QuestionShuffle, GivesAPermutationForEveryBankSize) {
  data::Random random;
  random.FixSeed(7);
  for (int count : {1, 2, 40, 41, 599, 600}) {
    data::QuestionOrder q;
    q.count = static_cast<std::int16_t>(count);
    data::ShuffleOrder(q, random);
    EXPECT_TRUE(data::IsPermutation(q)) << count;
  }
}

TEST(QuestionShuffle, TheHighestNumberComesFirstHalfAsOftenAsAnyOther) {
  // Round half up of r * count: 1..count-1 each cover a whole unit, count only half of one.
  data::Random random;
  random.FixSeed(99);
  constexpr int kCount = 40;
  constexpr int kRuns = 20000;
  std::array<int, kCount + 1> first{};
  for (int run = 0; run < kRuns; ++run) {
    data::QuestionOrder q;
    q.count = kCount;
    data::ShuffleOrder(q, random);
    ++first[static_cast<std::size_t>(q.order[1])];
  }
  EXPECT_EQ(first[0], 0);
  double others = 0;
  for (int n = 1; n < kCount; ++n) others += first[static_cast<std::size_t>(n)];
  const double ratio = first[kCount] / (others / (kCount - 1));
  EXPECT_NEAR(ratio, 0.5, 0.1);
}

TEST(QuestionShuffle, AFixedSeedRepeatsAndTheTimeOfDayDoesNotOverrideIt) {
  auto shuffle = [](std::uint64_t seed) {
    hosts::HeadlessPc pc;
    data::Random random;
    random.FixSeed(seed);
    random.SeedFromTimeOfDay(pc.machine());
    data::QuestionOrder q;
    q.count = 100;
    data::ShuffleOrder(q, random);
    return q.order;
  };
  EXPECT_EQ(shuffle(5), shuffle(5));
  EXPECT_NE(shuffle(5), shuffle(6));
}

TEST(QuestionOrderCurrent, GivesZeroForAnythingButAQuestionNumber) {
  data::QuestionOrder q;
  q.count = 3;
  q.order[1] = 3;
  q.order[2] = 2.5f;
  q.order[3] = std::numeric_limits<float>::quiet_NaN();
  const std::pair<std::int16_t, int> cases[] = {{1, 3}, {2, 0}, {3, 0}, {0, 0}, {4, 0}, {-1, 0}};
  for (auto [cursor, number] : cases) {
    q.cursor = cursor;
    EXPECT_EQ(q.Current(), number) << cursor;
  }
}

TEST(FindValue, WalksAndComparesAsAsked) {
  const std::int16_t a[] = {5, 7, 9};
  struct Case {
    int count;
    std::int16_t value;
    int relation;
    int found;
  };
  const Case cases[] = {{0, 5, 0, -1},  {3, 7, 0, 1},   {3, 8, 1, 2},  {3, 8, -1, 0}, {3, 8, 0, -1},
                        {3, 10, 1, -1}, {3, 4, -1, -1}, {2, 9, 0, -1}, {-3, 5, 0, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 0, c.count, c.value, 0, c.relation),
              c.found)
        << c.count << " " << c.value << " " << c.relation;
  }
  // Walking down from the last element counts the steps back.
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 2, 3, 5, 1, 0), 2);
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 2, 3, 8, -7, -1), 1);
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 2, 3, 8, 1, 1), 0);
  // Neither direction reads past the array.
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 1, 100, 4, 1, -1), -1);
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 1, 100, 10, 0, 1), -1);
  EXPECT_EQ(data::FindValue(std::span<const std::int16_t>(a), 5, 2, 5, 0, 0), -1);

  const std::int32_t big[] = {-70000, 100000, 3};
  EXPECT_EQ(data::FindValue(std::span<const std::int32_t>(big), 0, 3, 100000, 0, 0), 1);
  EXPECT_EQ(data::FindValue(std::span<const std::int32_t>(big), 0, 3, -5, 0, -1), 0);
}

TEST(FindValue, RealsAreEqualByTheirBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float f[] = {-0.0f, 0.0f, nan, 2.5f};
  EXPECT_EQ(data::FindValue(std::span<const float>(f), 0, 4, 0.0f, 0, 0), 1);
  EXPECT_EQ(data::FindValue(std::span<const float>(f), 0, 4, -0.0f, 0, 0), 0);
  EXPECT_EQ(data::FindValue(std::span<const float>(f), 0, 4, nan, 0, 0), 2);
  EXPECT_EQ(data::FindValue(std::span<const float>(f), 0, 4, 1.0f, 0, 1), 3);
  const double d[] = {1.0, 0.1 + 0.2, 0.3};
  EXPECT_EQ(data::FindValue(std::span<const double>(d), 0, 3, 0.3, 0, 0), 2);
  EXPECT_EQ(data::FindValue(std::span<const double>(d), 0, 3, 0.3, 0, -1), 2);
}

TEST(FindValue, TheUntypedFormReadsEachElementType) {
  auto little = [](auto... values) {
    Bytes bytes;
    auto put = [&](auto v) {
      std::uint64_t bits;
      if constexpr (sizeof v == 8) bits = std::bit_cast<std::uint64_t>(v);
      if constexpr (sizeof v == 4) bits = std::bit_cast<std::uint32_t>(v);
      if constexpr (sizeof v == 2) bits = std::bit_cast<std::uint16_t>(v);
      for (std::size_t b = 0; b < sizeof v; ++b)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
    };
    (put(values), ...);
    return bytes;
  };
  struct Case {
    const char* what;
    Bytes memory;
    int element_type;
    std::size_t start;
    double value;
    int direction;
    int relation;
    int found;
  };
  const Case cases[] = {
      {"int16 equal", little(std::int16_t{5}, std::int16_t{-7}, std::int16_t{9}), -1, 0, -7, 0, 0,
       1},
      {"int16 not whole", little(std::int16_t{5}, std::int16_t{6}), -1, 0, 5.5, 0, 0, -1},
      {"int16 down, <=", little(std::int16_t{5}, std::int16_t{-7}, std::int16_t{9}), -1, 2, 6, 1,
       -1, 1},
      {"int32 equal", little(std::int32_t{1}, std::int32_t{-100000}), -2, 0, -100000, 0, 0, 1},
      {"int32 >=", little(std::int32_t{1}, std::int32_t{70000}), -2, 0, 40000, 0, 1, 1},
      {"single equal", little(1.0f, 2.0f, 3.0f), -3, 0, 3, 0, 0, 2},
      {"single rounded value", little(0.1f), -3, 0, 0.1, 0, 0, 0},
      {"single out of range", little(1.0f), -3, 0, 1e300, 0, 0, -1},
      {"single bound", little(1.0f, 2.0f), -3, 0, 1e300, 0, -1, 0},
      {"double, code -4", little(1.0, 0.1), -4, 0, 0.1, 0, 0, 1},
      {"double, any other code", little(1.0, 2.0), 7, 1, 1.5, 1, -1, 1},
      {"past the end", little(std::int16_t{1}), -1, 0, 9, 0, 0, -1},
      {"odd bytes ignored", Bytes{1, 0, 9}, -1, 0, 9, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        data::FindValue(c.memory, c.start, 5, c.value, c.direction, c.relation, c.element_type),
        c.found)
        << c.what;
  }
}

}  // namespace
