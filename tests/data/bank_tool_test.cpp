// quillmar-bank as its users run it: the program, its files, its messages and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/question_bank.h"
#include "support/game_files.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using data::QuestionRecord;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
  long max_rss_kb = 0;
};

std::string ToolPath() {
#ifdef QUILLMAR_BANK_TOOL
  return QUILLMAR_BANK_TOOL;
#else
  const char* dir = std::getenv("QUILLMAR_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/tools/quillmar-bank/quillmar-bank";
#endif
}

// Question n of a made-up bank; the correct letter goes round A, B, C, D.
std::string Block(int n) {
  const char letter = "ABCD"[n % 4];
  std::string text = "# Fact: question " + std::to_string(n) + " is made up.\n";
  text += "Q: Which answer is right for made-up question number " + std::to_string(n) + "?\n";
  for (char a : std::string("ABCD")) {
    text += std::string(a == letter ? "*" : "") + a + ": Answer " + a + " to " + std::to_string(n) +
            "\n";
  }
  return text + "\n";
}

std::string Bank(int count, int first = 1) {
  std::string text;
  for (int n = first; n < first + count; ++n) text += Block(n);
  return text;
}

std::vector<QuestionRecord> Records(const std::string& bytes) {
  std::vector<QuestionRecord> records;
  for (std::size_t at = 2; at + data::kRecordSize <= bytes.size(); at += data::kRecordSize) {
    records.push_back(data::DecodeRecord(std::span<const std::uint8_t, data::kRecordSize>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
        static_cast<std::size_t>(data::kRecordSize))));
  }
  return records;
}

using testing_support::Padded;

class BankToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(ToolPath())) << ToolPath() << " is not built";
  }

  ToolRun Tool(const std::vector<std::string>& args, const std::string& stdout_path = {}) {
    std::vector<std::string> all = {ToolPath()};
    all.insert(all.end(), args.begin(), args.end());
    const testing_support::ProgramRun run =
        testing_support::RunProgram(all, folder.path(), stdout_path);
    return {run.status, run.out, run.err, run.max_rss_kb};
  }

  bool Exists(std::string_view name) const { return std::filesystem::exists(folder / name); }

  testing_support::TempFolder folder;
};

TEST_F(BankToolTest, BuildDumpBuildGivesTheSameBytes) {
  // The writers' features together: comments, both question forms, accents, quotes, CR LF.
  std::string text = Bank(38);
  text +=
      "# Fact: a comment right above.\r\n"
      "Q: Who kicked the \"Hail Mary\" into folklore, and where did Müller's é land?\r\n"
      "A:   Roger Staubach   \r\n"
      "B: Drew Pearson\r\n"
      "*C: Éric Cantoña\r\n"
      "D: Back\\slash\r\n"
      "\r\n"
      "Q1: Line one kept as written\n"
      "Q3: the middle one left blank\n"
      "A: 1\n"
      "B: 2\n"
      "C: 3\n"
      "*D: 4\n";
  folder.Write("bank.txt", text);
  ToolRun built = Tool({"build", "bank.txt", "-o", "ONE.ANS"});
  ASSERT_EQ(built.status, 0) << built.err;
  ASSERT_EQ(Tool({"dump", "ONE.ANS", "-o", "dump.txt"}).status, 0);
  ASSERT_EQ(Tool({"build", "dump.txt", "-o", "TWO.ANS"}).status, 0);
  EXPECT_EQ(folder.Read("ONE.ANS"), folder.Read("TWO.ANS"));
  EXPECT_EQ(folder.Read("ONE.ANS").size(), 2u + 40u * 205u);

  // The dump reads like what a person writes.
  const std::string dump = folder.Read("dump.txt");
  EXPECT_NE(dump.find("*C: Éric Cantoña\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Q1: Line one kept as written\nQ3: the middle one left blank\n"),
            std::string::npos);
  EXPECT_EQ(dump.find("="), std::string::npos);

  const auto records = Records(folder.Read("ONE.ANS"));
  const QuestionRecord& q39 = records[38];
  EXPECT_EQ(q39.lines[0], Padded("Who kicked the \"Hail Mary\" into", 36));
  EXPECT_EQ(q39.lines[1], Padded("folklore, and where did M\x81ller's \x82", 36));
  EXPECT_EQ(q39.lines[2], Padded("land?", 36));
  EXPECT_EQ(q39.answers[0], Padded("Roger Staubach", 24));
  EXPECT_EQ(q39.answers[2], Padded("\x90ric Canto\xA4"
                                   "a",
                                   24));
  EXPECT_EQ(q39.letter, 'C');
  EXPECT_EQ(records[39].lines[1], std::string(36, ' '));
  EXPECT_EQ(records[39].letter, 'D');
}

TEST_F(BankToolTest, FieldsThePlainFormCannotHoldRoundTripExactly) {
  std::vector<QuestionRecord> records;
  QuestionRecord odd = data::BlankQuestion();
  odd.lines = {Padded("  leading blanks", 36), std::string("zero\0byte", 9) + std::string(27, '\0'),
               Padded("quote \" and back\\slash \xFF\x01\x1F\x7F", 36)};
  odd.answers = {Padded("  x", 24), std::string(24, '\0'), Padded("", 24), Padded("ok", 24)};
  odd.letter = 'b';
  records.push_back(odd);
  records.push_back(data::BlankQuestion());  // letter ' ', nothing else
  QuestionRecord wrapped_differently = data::BlankQuestion();
  wrapped_differently.lines = {Padded("Short", 36), Padded("lines that greedy wrapping", 36),
                               Padded("would join", 36)};
  wrapped_differently.answers = {Padded("a", 24), Padded("b", 24), Padded("c", 24),
                                 Padded("d", 24)};
  wrapped_differently.letter = 'A';
  records.push_back(wrapped_differently);
  const auto bytes = data::EncodeBank(records);
  folder.Write("ODD.ANS", bytes);

  ASSERT_EQ(Tool({"dump", "ODD.ANS", "-o", "odd.txt"}).status, 0);
  const ToolRun rebuilt = Tool({"build", "--any-count", "odd.txt", "-o", "AGAIN.ANS"});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err << folder.Read("odd.txt");
  EXPECT_EQ(folder.Read("AGAIN.ANS"), std::string(bytes.begin(), bytes.end()))
      << folder.Read("odd.txt");
  const std::string dump = folder.Read("odd.txt");
  EXPECT_NE(dump.find("Letter= \"b\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("Q1= \"  leading blanks\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("Q2: lines that greedy wrapping"), std::string::npos) << dump;
}

TEST_F(BankToolTest, ErrorsNameFileAndLineAndLeaveNoOutput) {
  const std::string good_answers = "*A: a\nB: b\nC: c\nD: d\n";
  struct Case {
    const char* what;
    std::string block;  // the 40th question
    int line;           // of the error, counted from the block's first line as 0
    const char* message;
  };
  const Case cases[] = {
      {"no blank line between questions", "Q: x\n" + good_answers + "Q: y\n" + good_answers, 5,
       "blank line missing"},
      {"nothing marked", "Q: x\nA: a\nB: b\nC: c\nD: d\n", 0, "no answer is marked correct"},
      {"two marked", "Q: x\n*A: a\n*B: b\nC: c\nD: d\n", 0, "A and B are both marked"},
      {"a word longer than a line", "Q: " + std::string(37, 'w') + "\n" + good_answers, 0,
       "longer than a line of 36"},
      {"too long to wrap",
       "Q: " + std::string(120, 'w').replace(30, 1, " ").replace(60, 1, " ").replace(90, 1, " ") +
           "\n" + good_answers,
       0, "needs 4 lines"},
      {"answer too wide", "Q: x\n*A: " + std::string(25, 'a') + "\nB: b\nC: c\nD: d\n", 1,
       "answer A is 25 characters long; 24 at most"},
      {"question line too wide", "Q1: " + std::string(37, 'q') + "\n" + good_answers, 0,
       "question line 1 is 37 characters long"},
      {"a letter code page 437 lacks", "Q: Łódź?\n" + good_answers, 0, "U+0141"},
      {"not UTF-8", "Q: caf\xE9?\n" + good_answers, 0, "not valid UTF-8"},
      {"a tab inside", "Q: x\n*A: a\tb\nB: b\nC: c\nD: d\n", 1, "tab"},
      {"an answer missing", "Q: x\n*A: a\nB: b\nD: d\n", 0, "lacks answer C"},
      {"answers out of order", "Q: x\n*A: a\nC: c\nB: b\nD: d\n", 3, "order A, B, C, D"},
      {"empty answer", "Q: x\n*A: a\nB:\nC: c\nD: d\n", 2, "answer B is empty"},
      {"both question forms", "Q: x\nQ2: y\n" + good_answers, 1, "not both"},
      {"no question", good_answers, 0, "no \"Q:\" line"},
      {"not a field", "Q: x\n" + good_answers + "E: e\n", 5, "found \"E: e\""},
      {"a bad escape", "Q1= \"a\\qb\"\n" + good_answers, 0, "unknown escape"},
      {"quotes missing", "Q1= abc\n" + good_answers, 0, "double quotes"},
      {"Letter= and a mark", "Q: x\n" + good_answers + "Letter= \"B\"\n", 0,
       "give the answer letter once"},
      {"a mark on the question", "*Q: x\n" + good_answers, 0, "only an answer can be marked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write("bank.txt", Bank(39) + c.block);
    folder.Write("KEEP.ANS", "old");
    const ToolRun run = Tool({"build", "bank.txt", "-o", "NEW.ANS"});
    EXPECT_EQ(run.status, 1);
    // Bank(39) takes seven lines a question.
    EXPECT_NE(run.err.find("bank.txt:" + std::to_string(39 * 7 + 1 + c.line) + ": "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("NEW.ANS"));
    EXPECT_FALSE(Exists("NEW.ANS.tmp"));
    // A failed build leaves a bank that was there alone.
    EXPECT_EQ(Tool({"build", "bank.txt", "-o", "KEEP.ANS"}).status, 1);
    EXPECT_EQ(folder.Read("KEEP.ANS"), "old");
  }
}

TEST_F(BankToolTest, TheBankMustHoldFortyToSixHundredQuestions) {
  struct Case {
    int count;
    std::vector<std::string> options;
    int status;
    bool written;
  };
  const Case cases[] = {{39, {}, 1, false},
                        {39, {"--skip-if-small"}, 0, false},
                        {40, {}, 0, true},
                        {600, {}, 0, true},
                        {601, {}, 1, false},
                        {601, {"--skip-if-small"}, 1, false},
                        {3, {"--any-count"}, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::filesystem::remove(folder / "OUT.ANS");
    folder.Write("bank.txt", Bank(c.count));
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"bank.txt", "-o", "OUT.ANS"});
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(Exists("OUT.ANS"), c.written);
    if (c.written) {
      EXPECT_EQ(folder.Read("OUT.ANS").size(), 2u + 205u * static_cast<unsigned>(c.count));
    } else {
      EXPECT_NE(run.err.find(std::to_string(c.count) + " questions"), std::string::npos) << run.err;
    }
  }
  // The check before the build of the supplied bank leaves a small one alone in the same way.
  folder.Write("small.txt", Bank(39));
  const ToolRun small = Tool({"check", "--skip-if-small", "small.txt"});
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.err, "quillmar-bank: only 39 questions so far, 40 needed; not checked\n");
  EXPECT_EQ(Tool({"check", "small.txt"}).status, 1);
  EXPECT_EQ(Tool({"check", "--skip-if-small", "bank.txt"}).status, 0);  // 3 questions
  folder.Write("bank.txt", Bank(40));
  EXPECT_NE(Tool({"check", "--skip-if-small", "bank.txt"}).out.find("40 questions"),
            std::string::npos);
}

TEST_F(BankToolTest, SourcesAreJoinedInTheOrderGiven) {
  folder.Write("b.txt", Bank(20, 1));
  folder.Write("a.txt", Bank(20, 21));
  ASSERT_EQ(Tool({"build", "b.txt", "a.txt", "-o", "OUT.ANS"}).status, 0);
  const auto records = Records(folder.Read("OUT.ANS"));
  ASSERT_EQ(records.size(), 40u);
  EXPECT_NE(records[0].lines[1].find("number 1?"), std::string::npos) << records[0].lines[1];
  EXPECT_NE(records[20].lines[1].find("number 21?"), std::string::npos) << records[20].lines[1];
}

TEST_F(BankToolTest, CheckFindsWhatAPlayerWouldNotice) {
  folder.Write("good.txt", Bank(40));
  const ToolRun good = Tool({"check", "good.txt"});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("40 questions; correct answers A 10, B 10, C 10, D 10; no problems"),
            std::string::npos)
      << good.out;

  std::string text = Bank(38);
  // Line 267: the same question as question 1 but for case and blanks.
  text += "Q: which ANSWER is right for   made-up question number 1?\n*A: x\nB: y\nC: z\nD: w\n\n";
  // Line 273: two answers alike, at 274 and 276.
  text += "Q: Something new?\n*A: Bears\nB: Lions\nC: bears\nD: Rams\n";
  folder.Write("bad.txt", text);
  const ToolRun bad = Tool({"check", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  // Each problem is a message of the tool's; the summary is the report on the standard output.
  EXPECT_NE(bad.err.find("quillmar-bank: bad.txt:267: the same question as at line 2\n"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.err.find("quillmar-bank: bad.txt:276: answers A and C are the same\n"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("2 problems"), std::string::npos) << bad.out;

  std::string lopsided;
  for (int n = 0; n < 40; ++n) {
    lopsided += "Q: Question " + std::to_string(n) + "?\n*A: a\nB: b\nC: c\nD: d\n\n";
  }
  folder.Write("lopsided.txt", lopsided);
  const ToolRun uneven = Tool({"check", "lopsided.txt"});
  EXPECT_EQ(uneven.status, 1);
  EXPECT_NE(uneven.err.find("spread unevenly over the letters (A 40, B 0, C 0, D 0)"),
            std::string::npos)
      << uneven.err;

  // The bank file form: the count and the letters.
  std::vector<QuestionRecord> records(30, data::BlankQuestion());
  for (std::size_t i = 0; i < records.size(); ++i) {
    records[i].lines[0] = Padded("Q" + std::to_string(i), 36);
    records[i].answers = {Padded("a", 24), Padded("b", 24), Padded("c", 24), Padded("d", 24)};
    records[i].letter = "ABCD"[i % 4];
  }
  records[4].letter = 'd';
  const auto bytes = data::EncodeBank(records);
  folder.Write("SMALL.ANS", bytes);
  const ToolRun small = Tool({"check", "SMALL.ANS"});
  EXPECT_EQ(small.status, 1);
  EXPECT_NE(small.err.find("SMALL.ANS: holds 30 questions; the game needs 40 to 600"),
            std::string::npos)
      << small.err;
  EXPECT_NE(small.err.find("SMALL.ANS: question 5: the answer letter is \"d\""), std::string::npos)
      << small.err;
}

// The checks across questions, with the team table found beside the sources or named.
TEST_F(BankToolTest, CheckFindsGiveAwaysAcrossQuestionsAndFilesWithTheTeamTable) {
  std::string one = Bank(38);  // 38 blocks of 7 lines
  one +=
      "Q: Which Dallas linebacker was MVP of Super Bowl V?\n"  // line 267
      "*A: Chuck Howley\nB: Lee Roy Jordan\nC: Dave Edwards\nD: Bob Lilly\n\n";
  folder.Write("one.txt", one);
  folder.Write("two.txt",
               "Q: Which Raiders lineman played in Super Bowls II, XI and XV?\n"
               "A: Joe Greene\n*B: Gene Upshaw\nC: Forrest Gregg\nD: Bob Lilly\n\n"
               "Q: Which team did Chuck Howley play for?\n"  // line 7
               "*A: Dallas Cowboys\nB: Chicago Bears\nC: Detroit Lions\nD: Green Bay Packers\n");
  const ToolRun without = Tool({"check", "one.txt", "two.txt"});
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.err,
            "quillmar-bank: two.txt:7: the question names \"Chuck Howley\", the right answer of "
            "one.txt:267 (\"Which Dallas linebacker was MVP of Super Bowl V?\"); reword one of "
            "them\n");

  folder.Write("teams.list",
               "= Oakland Raiders: Raiders\n= Dallas Cowboys: Dallas, Cowboys\n"
               "Gene Upshaw: Oakland Raiders\nBob Lilly: Dallas Cowboys\n"
               "Chuck Howley: Dallas Cowboys\n");
  const ToolRun beside = Tool({"check", "one.txt", "two.txt"});
  EXPECT_EQ(beside.status, 1);
  EXPECT_NE(beside.err.find("quillmar-bank: two.txt:1: the question names \"Raiders\", and only "
                            "the right answer, \"Gene Upshaw\", belongs to the Oakland Raiders"),
            std::string::npos)
      << beside.err;
  // Two of the Dallas question's answers played for Dallas.
  EXPECT_EQ(beside.err.find("one.txt:267: the question names \"Dallas\""), std::string::npos)
      << beside.err;
  EXPECT_NE(beside.out.find("2 problems"), std::string::npos) << beside.out;

  folder.Write("other.list", "Gene Upshaw: Raiders\n");
  const ToolRun named = Tool({"check", "--teams=other.list", "one.txt", "two.txt"});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("quillmar-bank: other.list:1: the team \"Raiders\" has no "
                           "\"= Raiders:\" line"),
            std::string::npos)
      << named.err;
  const ToolRun missing = Tool({"check", "--teams=none.list", "one.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.list: No such file or directory"), std::string::npos)
      << missing.err;
}

TEST_F(BankToolTest, DumpRefusesABankItCannotGiveBackExactly) {
  auto bytes = data::EncodeBank(std::vector<QuestionRecord>(40, data::BlankQuestion()));
  bytes.pop_back();
  folder.Write("CUT.ANS", bytes);
  const ToolRun run = Tool({"dump", "CUT.ANS", "-o", "cut.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("CUT.ANS: holds 8201 bytes, but a bank of 40 questions has 8202"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(Exists("cut.txt"));
  const ToolRun missing = Tool({"dump", "NONE.ANS"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("NONE.ANS: No such file or directory"), std::string::npos)
      << missing.err;
}

TEST_F(BankToolTest, ImportsAnOpenTriviaDatabaseFile) {
  folder.Write("trivia.json", R"({
  "response_code": 0,
  "results": [
    {"type": "multiple", "difficulty": "easy", "category": "Sports",
     "question": "Which team won Super Bowl &quot;XLII&quot;?",
     "correct_answer": "New York Giants",
     "incorrect_answers": ["New England Patriots", "Green Bay Packers", "Dallas Cowboys"]},
    {"type": "boolean", "difficulty": "easy", "category": "Sports",
     "question": "The ball is round.", "correct_answer": "False", "incorrect_answers": ["True"]},
    {"type": "multiple", "difficulty": "hard", "category": "Sports",
     "question": "Who was named &#039;Mr. Irrelevant&#039; after Pel&eacute;&rsquo;s \u00e9 era?",
     "correct_answer": "Ryan Succop",
     "incorrect_answers": ["Jim Finn", "Chad Kelly", "Brock Purdy"]},
    {"type": "multiple", "difficulty": "medium", "category": "Sports",
     "question": "Which answer here is far too long to show?",
     "correct_answer": "An answer with more than twenty-four letters",
     "incorrect_answers": ["a", "b", "c"]},
    {"type": "multiple", "difficulty": "medium", "category": "Sports",
     "question": "Where is &Lstrok;&oacute;d&zacute; (&bogus;)?",
     "correct_answer": "Poland", "incorrect_answers": ["Spain", "Chile", "Japan"]},
    {"type": "multiple", "difficulty": "medium", "category": "Sports",
     "question": "Where is &Lstrok;&oacute;d&zacute;?",
     "correct_answer": "Poland", "incorrect_answers": ["Spain", "Chile", "Japan"]},
    {"type": "multiple", "difficulty": "medium", "category": "Sports",
     "question": "Which city is the Golden Gate in, &amp; why &#x263A;?",
     "correct_answer": "San Francisco", "incorrect_answers": ["Oakland", "San Jose", "Reno"]}
  ]
})");
  const ToolRun first = Tool({"import-opentdb", "trivia.json", "--seed", "42", "-o", "one.txt"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("imported 3 questions from trivia.json, skipped 4 (1 answer too long, "
                           "1 character outside code page 437, 1 not multiple choice, 1 unknown "
                           "HTML entity)"),
            std::string::npos)
      << first.err;
  ASSERT_EQ(Tool({"import-opentdb", "trivia.json", "--seed", "42", "-o", "two.txt"}).status, 0);
  const std::string text = folder.Read("one.txt");
  EXPECT_EQ(text, folder.Read("two.txt"));  // the same seed, the same letters
  EXPECT_NE(text.find("Q: Which team won Super Bowl \"XLII\"?\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Q: Who was named 'Mr. Irrelevant' after Pelé's é era?\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Q: Which city is the Golden Gate in, & why ☺?\n"), std::string::npos)
      << text;
  // The database's licence asks for its credit on every bank made from it.
  EXPECT_EQ(text.find("# Imported from trivia.json (Open Trivia Database).\n# The questions below "
                      "come from the Open Trivia Database (opentdb.com), licensed under the\n# "
                      "Creative Commons Attribution-ShareAlike 4.0 International licence (CC BY-SA "
                      "4.0,\n"),
            0u)
      << text;

  // The text builds, and each question's marked answer is the correct one.
  const ToolRun built = Tool({"build", "--any-count", "one.txt", "-o", "T.ANS"});
  ASSERT_EQ(built.status, 0) << built.err;
  const auto records = Records(folder.Read("T.ANS"));
  ASSERT_EQ(records.size(), 3u);
  const char* correct[] = {"New York Giants", "Ryan Succop", "San Francisco"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto letter = static_cast<std::size_t>(records[i].letter - 'A');
    ASSERT_LT(letter, 4u);
    EXPECT_EQ(records[i].answers[letter], Padded(correct[i], 24));
  }

  // Another seed moves at least one correct answer.
  ASSERT_EQ(Tool({"import-opentdb", "trivia.json", "--seed", "7", "-o", "three.txt"}).status, 0);
  ASSERT_EQ(Tool({"import-opentdb", "trivia.json", "--seed", "8", "-o", "four.txt"}).status, 0);
  EXPECT_TRUE(folder.Read("three.txt") != text || folder.Read("four.txt") != text);

  folder.Write("broken.json", "{\n  \"results\": [\n    {\"type\": \"multiple\",,}\n  ]\n}\n");
  const ToolRun broken = Tool({"import-opentdb", "broken.json", "-o", "five.txt"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken.json:3: "), std::string::npos) << broken.err;
  EXPECT_FALSE(Exists("five.txt"));
}

TEST_F(BankToolTest, ABadCommandLineSaysHowToUseTheTool) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"build", "x.txt"},
      {"build", "-o", "X.ANS"},
      {"dump"},
      {"import-opentdb", "x.json", "--seed", "abc"},
      {"build", "--fast", "x.txt", "-o", "X"}};
  for (const auto& args : cases) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("quillmar-bank: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("quillmar-bank --help"), std::string::npos) << run.err;
  }
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: quillmar-bank build"), std::string::npos);
  for (std::size_t start = 0, end; start < help.out.size(); start = end + 1) {
    end = help.out.find('\n', start);
    EXPECT_LE(end - start, 80u) << "a line of the help past 80 columns";
  }
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quillmar-bank ", 0), 0u) << version.out;
}

// Where the output goes: a device, a FIFO, a link the user named, a full standard output.
TEST_F(BankToolTest, OutputGoesWhereTheUserSaidOrFailsLoudly) {
  folder.Write("bank.txt", Bank(40));
  const ToolRun full = Tool({"build", "bank.txt", "-o", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  struct stat device;
  ASSERT_EQ(stat("/dev/full", &device), 0);
  EXPECT_TRUE(S_ISCHR(device.st_mode)) << "the device is still a device";

  const ToolRun stdout_full = Tool({"dump", "QUILLMAR.ANS"}, "/dev/full");
  EXPECT_EQ(stdout_full.status, 1);  // no bank yet: a failure either way
  ASSERT_EQ(Tool({"build", "bank.txt", "-o", "QUILLMAR.ANS"}).status, 0);
  const ToolRun dump_full = Tool({"dump", "QUILLMAR.ANS"}, "/dev/full");
  EXPECT_EQ(dump_full.status, 1);
  EXPECT_NE(dump_full.err.find("the standard output: No space left on device"), std::string::npos)
      << dump_full.err;

  // A link the user names is followed: its target is replaced, in the target's folder.
  std::filesystem::create_directory(folder / "elsewhere");
  folder.Write("elsewhere/real.txt", "old");
  std::filesystem::create_symlink("elsewhere/real.txt", folder / "link.txt");
  ASSERT_EQ(Tool({"dump", "QUILLMAR.ANS", "-o", "link.txt"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
  EXPECT_NE(folder.Read("elsewhere/real.txt").find("Which answer is right"), std::string::npos);
  // A link to a file not made yet, through another link: the file is made where the chain ends.
  std::filesystem::create_symlink("elsewhere/new.txt", folder / "to-new.txt");
  std::filesystem::create_symlink("to-new.txt", folder / "chain.txt");
  ASSERT_EQ(Tool({"dump", "QUILLMAR.ANS", "-o", "chain.txt"}).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "chain.txt"));
  EXPECT_EQ(folder.Read("elsewhere/new.txt"), folder.Read("elsewhere/real.txt"));

  // A FIFO is written as a stream, to whoever reads it.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
  std::string streamed;
  std::thread reader([&] { streamed = folder.Read("pipe"); });
  const ToolRun to_fifo = Tool({"dump", "QUILLMAR.ANS", "-o", "pipe"});
  reader.join();
  EXPECT_EQ(to_fifo.status, 0) << to_fifo.err;
  EXPECT_EQ(streamed, folder.Read("elsewhere/real.txt"));
  EXPECT_EQ(std::filesystem::status(folder / "pipe").type(), std::filesystem::file_type::fifo);
}

// The sanitizers' own bookkeeping takes far more memory than the programs do.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

// Inputs that never end or are far too large: refused at once, with little memory.
TEST_F(BankToolTest, EndlessAndHugeInputsAreRefusedQuickly) {
  ASSERT_EQ(mkfifo((folder / "pipe.json").c_str(), 0644), 0);
  {
    std::ofstream zeros(folder / "zeros.json", std::ios::binary);
    const std::string mb(1 << 20, '\0');
    for (int i = 0; i < 64; ++i) zeros << mb;
  }
  struct Case {
    std::string input;
    std::string words;
  };
  for (const Case& c :
       {Case{"/dev/zero", "a device, not a regular file"},
        Case{"pipe.json", "a FIFO, not a regular file"}, Case{"zeros.json", "can be (16 MB)"}}) {
    for (const char* command : {"import-opentdb", "dump", "check"}) {
      SCOPED_TRACE(std::string(command) + " " + c.input);
      const ToolRun run = Tool({command, c.input});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
      if (kMemoryMeasured) {
        EXPECT_LT(run.max_rss_kb, 64 * 1024) << "held more memory than the input limit allows";
      }
    }
  }
}

// A large export is read one question at a time: the memory held stays a small multiple of the
// file.
TEST_F(BankToolTest, ALargeImportHoldsLittleMoreThanItsFile) {
  if (!kMemoryMeasured) GTEST_SKIP() << "memory is not measured under the sanitizers";
  std::string json = "{\"response_code\": 0, \"results\": [";
  int n = 0;
  while (json.size() < (12u << 20)) {
    if (n > 0) json += ",";
    const std::string id = std::to_string(++n);
    json += "{\"type\": \"multiple\", \"category\": \"Sports\", \"question\": \"Who won cup " + id +
            "?\", \"correct_answer\": \"Club " + id + "\", \"incorrect_answers\": [\"A" + id +
            "\", \"B" + id + "\", \"C" + id + "\"]}";
  }
  json += "]}";
  folder.Write("big.json", json);
  const ToolRun run = Tool({"import-opentdb", "big.json", "--seed", "1", "-o", "big.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("imported " + std::to_string(n) + " questions"), std::string::npos)
      << run.err;
  const long file_kb = static_cast<long>(json.size() / 1024);
  EXPECT_LT(run.max_rss_kb, 5 * file_kb) << "the whole document held at once";
}

// Names and words of a message reach the terminal as text, never as its commands.
TEST_F(BankToolTest, MessagesShowControlBytesAsText) {
  const std::string name = "evil\x1b]0;owned\x07.txt";
  const ToolRun missing = Tool({"dump", name});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("evil\\x1B]0;owned\\x07.txt"), std::string::npos) << missing.err;
  folder.Write("long.txt", "Q: " + std::string(10 << 20, 'w') + "\n");
  const ToolRun long_word = Tool({"check", "long.txt"});
  EXPECT_EQ(long_word.status, 1);
  EXPECT_LT(long_word.err.size() + long_word.out.size(), 4096u) << "a word of 10 MB repeated";
}

}  // namespace
