// The bank check's patterns: numeric ranks, answers given away by the question, and levels.
#include "bank_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank_text.h"

namespace {

using tools::bank::CheckBank;
using tools::bank::GiveAwayWord;
using tools::bank::NumericRank;
using tools::bank::ParsedBank;
using tools::bank::Problem;
using tools::bank::ReadLevels;
using tools::bank::SourceTexts;
using tools::bank::Summary;

// One question block; `right` (0 to 3) is the marked answer.
std::string Block(const std::string& question, const std::vector<std::string>& answers, int right,
                  const std::string& comments = "") {
  std::string text = comments + "Q: " + question + "\n";
  for (int a = 0; a < 4; ++a) {
    text += std::string(a == right ? "*" : "") + "ABCD"[a] + ": " +
            answers[static_cast<std::size_t>(a)] + "\n";
  }
  return text + "\n";
}

ParsedBank Parse(const std::string& text, const std::string& file = "t.txt") {
  ParsedBank bank;
  tools::bank::ParseBankText(text, file, bank);
  EXPECT_TRUE(bank.errors.empty()) << (bank.errors.empty() ? "" : bank.errors[0].Text());
  return bank;
}

std::string All(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) text += p.Text() + "\n";
  return text;
}

TEST(BankCheckTest, RanksTheCorrectNumberAmongTheFour) {
  struct Case {
    std::vector<std::string> answers;
    int right;
    int rank;  // -1: not a numeric question
  };
  const std::vector<Case> cases = {
      {{"1967", "1970", "1958", "1972"}, 0, 1},
      {{"1967", "1970", "1958", "1972"}, 3, 3},
      {{"1967", "1970", "1958", "1972"}, 2, 0},
      // Scores by the first number, then the second.
      {{"35-10", "35-7", "27-24", "42-10"}, 0, 2},
      // Words around the numbers, with plurals and ordinals, alike.
      {{"1 yard", "10 yards", "5 yards", "15 yards"}, 1, 2},
      {{"1st", "2nd", "3rd", "4th"}, 3, 3},
      {{"1,000 yards", "999 yards", "1,500 yards", "2,000 yards"}, 0, 1},
      {{"22.5 sacks", "23 sacks", "20 sacks", "22 sacks"}, 0, 2},
      {{"1960s", "1970s", "1980s", "1990s"}, 1, 1},
      // Not numbers alike: other words, a number missing, two of equal value.
      {{"53 players", "45 coaches", "40 players", "60 players"}, 0, -1},
      {{"1967", "1970", "never", "1972"}, 0, -1},
      {{"7", "7 points", "6", "8"}, 0, -1},
      {{"Super Bowl 50", "Super Bowl 40", "Answer 3", "Super Bowl 1"}, 0, -1},
      {{"Packers", "Bears", "Lions", "Vikings"}, 0, -1},
  };
  for (const Case& c : cases) {
    const auto bank = Parse(Block("How many?", c.answers, c.right));
    ASSERT_EQ(bank.questions.size(), 1u);
    const auto rank = NumericRank(bank.questions[0].record);
    EXPECT_EQ(rank.value_or(-1), c.rank) << c.answers[0] << " / " << c.answers[1];
  }
}

TEST(BankCheckTest, FindsTheOnlyAnswerThatEchoesTheQuestion) {
  struct Case {
    std::string question;
    std::vector<std::string> answers;
    int right;
    std::string word;
  };
  const std::vector<Case> cases = {
      {"Which team plays its home games in Green Bay?",
       {"Chicago Bears", "Green Bay Packers", "Detroit Lions", "Minnesota Vikings"},
       1,
       "green"},
      // Case and a plural do not hide it.
      {"Which BEAR mascot roams Soldier Field?",
       {"Staley Da Bears", "Blitz", "Rowdy", "Poe"},
       0,
       "bear"},
      // A wrong answer sharing a word makes it no give-away.
      {"Which bowl game is the oldest?",
       {"Rose Bowl", "Orange Bowl", "Sugar Bowl", "Cotton Bowl"},
       0,
       ""},
      {"Who won the Rose Bowl of 1902?",
       {"Michigan", "Rose Hulman", "Stanford", "Rose State"},
       0,
       ""},
      // Words of three letters or fewer are too common to count.
      {"Which NFL team won in the AFL?", {"Jets", "NFL Bears", "Colts", "Rams"}, 1, ""},
  };
  for (const Case& c : cases) {
    const auto bank = Parse(Block(c.question, c.answers, c.right));
    ASSERT_EQ(bank.questions.size(), 1u);
    EXPECT_EQ(GiveAwayWord(bank.questions[0].record), c.word) << c.question;
  }
}

// 40 made-up questions, the last `numeric` of them with numbers for answers whose correct one is
// of rank `ranks[i % ranks.size()]`.
std::string NumericBank(int numeric, const std::vector<int>& ranks) {
  std::string text;
  for (int n = 0; n < 40; ++n) {
    const int letter = n % 4;
    if (n < 40 - numeric) {
      text += Block("Made-up question " + std::to_string(n) + "?",
                    {"Alpha", "Bravo", "Charlie", "Delta"}, letter);
      continue;
    }
    // Values by letter 10, 20, 30, 40 moved so that the correct letter holds the wanted rank.
    const int rank = ranks[static_cast<std::size_t>(n) % ranks.size()];
    std::vector<std::string> answers(4);
    int other = 0;
    for (int a = 0; a < 4; ++a) {
      if (a == letter) {
        answers[static_cast<std::size_t>(a)] = std::to_string(10 * (rank + 1)) + " yards";
      } else {
        if (other == rank) ++other;
        answers[static_cast<std::size_t>(a)] = std::to_string(10 * (other + 1)) + " yards";
        ++other;
      }
    }
    text += Block("How far, number " + std::to_string(n) + "?", answers, letter);
  }
  return text;
}

TEST(BankCheckTest, WarnsWhenOneRankIsRightTooOften) {
  const auto even = Parse(NumericBank(20, {0, 1, 2, 3}));
  EXPECT_EQ(All(CheckBank(even.questions, "t.txt")), "");

  // Seven of twenty middle values: 35% is still allowed, eight are not.
  const auto edge =
      Parse(NumericBank(20, {1, 1, 1, 1, 0, 0, 0, 2, 2, 2, 3, 3, 3, 1, 1, 1, 0, 2, 3, 0}));
  EXPECT_EQ(All(CheckBank(edge.questions, "t.txt")), "");
  const auto middle = Parse(NumericBank(20, {1, 2}));
  const std::string problems = All(CheckBank(middle.questions, "t.txt"));
  EXPECT_NE(problems.find("of the 20 questions with numbers for answers, the correct one is too "
                          "often of one rank among the four (lowest 0, second 10, third 10, "
                          "highest 0); none should be right in more than 7"),
            std::string::npos)
      << problems;
}

TEST(BankCheckTest, ReadsOneLevelPerQuestionFromItsComments) {
  const std::string text =
      "# A header comment, about no question.\n\n" +
      Block("First?", {"a", "b", "c", "d"}, 0, "# Fact: one.\n# Level: 1\n") +   // lines 3-10
      Block("Second?", {"a", "b", "c", "d"}, 1, "# Level: 3\n# Fact: two.\n") +  // 11-18
      Block("Third?", {"a", "b", "c", "d"}, 2, "# Level: 4\n") +                 // 19-25
      Block("Fourth?", {"a", "b", "c", "d"}, 3, "# Level: 2\n# Level: 2\n") +    // 26-33
      Block("Fifth?", {"a", "b", "c", "d"}, 0) +                                 // 34-39
      "# Level: 1\n";                                                            // 40
  const auto bank = Parse(text);
  ASSERT_EQ(bank.questions.size(), 5u);
  const SourceTexts sources = {{"t.txt", text}};
  std::vector<Problem> problems;
  const std::vector<int> levels = ReadLevels(bank.questions, sources, problems);
  EXPECT_EQ(levels, (std::vector<int>{1, 3, 0, 2, 0}));
  EXPECT_EQ(All(problems),
            "t.txt:19: the level is \"4\"; it should be 1, 2 or 3\n"
            "t.txt:27: a second level for the question at line 28\n"
            "t.txt:40: a level with no question after it\n"
            "t.txt:34: the question has no \"# Level:\" line\n");

  // A bank without levels is not asked for them.
  const auto plain = Parse(Block("Only?", {"a", "b", "c", "d"}, 0));
  problems.clear();
  ReadLevels(plain.questions, {{"t.txt", Block("Only?", {"a", "b", "c", "d"}, 0)}}, problems);
  EXPECT_EQ(All(problems), "");
}

TEST(BankCheckTest, SummaryGivesTheSpreadsOverTheBankAndEachFile) {
  const std::string one = Block("Year?", {"1967", "1970", "1958", "1972"}, 3, "# Level: 1\n") +
                          Block("Who?", {"Ann", "Bob", "Cy", "Di"}, 0, "# Level: 2\n");
  const std::string two = Block("Score?", {"35-10", "35-7", "27-24", "42-10"}, 1, "# Level: 2\n");
  ParsedBank bank;
  tools::bank::ParseBankText(one, "dir/one.txt", bank);
  tools::bank::ParseBankText(two, "dir/two.txt", bank);
  ASSERT_EQ(bank.questions.size(), 3u);
  const SourceTexts sources = {{"dir/one.txt", one}, {"dir/two.txt", two}};
  const std::string summary = Summary(bank.questions, "the bank", 2, &sources);
  EXPECT_NE(summary.find("the bank: 3 questions; correct answers A 1, B 1, C 0, D 1; 2 problems\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("lowest 0 (0.0%)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("second 1 (50.0%)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("highest 1 (50.0%)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("of 2 with numbers for answers"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 1 (33.3%)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("2 2 (66.7%)"), std::string::npos) << summary;
  // One row per file, by its name without the folder.
  EXPECT_NE(summary.find("\n  one.txt "), std::string::npos) << summary;
  EXPECT_NE(summary.find("\n  two.txt "), std::string::npos) << summary;
}

}  // namespace
