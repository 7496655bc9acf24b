// The bank as a spreadsheet: export-csv, import-csv and template-csv, their faults by row and
// column, and the round trip through a real spreadsheet program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bank_text.h"
#include "csv_bank.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using tools::bank::CsvImport;
using tools::bank::ImportCsv;
using tools::bank::Problem;

std::string ToolPath() {
#ifdef QUILLMAR_BANK_TOOL
  return QUILLMAR_BANK_TOOL;
#else
  const char* dir = std::getenv("QUILLMAR_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/tools/quillmar-bank/quillmar-bank";
#endif
}

std::string All(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) text += p.Text() + "\n";
  return text;
}

// A bank in the form import-csv writes, holding what a spreadsheet is most likely to change:
// separators and quotes in cells, numbers that are not written as a spreadsheet writes them,
// text that starts like a formula, letters beyond ASCII, a question given as three exact lines.
constexpr std::string_view kCanonical =
    "# Topic: Championship games\n"
    "# Fact: Super Bowl I, January 15, 1967: Green Bay 35, Kansas City 10; \"the first\".\n"
    "# Source: Pro Football Hall of Fame; \"Super Bowl I\" box score\n"
    "# Level: 1\n"
    "Q: Who won \"the first\" Super Bowl; and by how much, Green Bay or Kansas City?\n"
    "A: Kansas City, 35-10\n"
    "*B: Green Bay, 35-10\n"
    "C: Neither; it was a tie\n"
    "D: \"Nobody\"\n"
    "\n"
    "# Fact: Numbers a spreadsheet reads as numbers.\n"
    "# Level: 2\n"
    "Q: Which of these looks most like a number?\n"
    "A: 007\n"
    "B: 1e5\n"
    "*C: 3.50\n"
    "D: 1,000\n"
    "\n"
    "# Fact: More of them, and formulas.\n"
    "Q: Which one starts like a formula?\n"
    "*A: =SUM(A1:A2)\n"
    "B: -3\n"
    "C: +3\n"
    "D: 'Bama\n"
    "\n"
    "# Topic: Names\n"
    "# Level: 3\n"
    "Q1: Line one stays a line\n"
    "Q3: and the third one too\n"
    "A: Éric Cantoña\n"
    "B: Müller\n"
    "C: 1967\n"
    "*D: 22½ yards\n"
    "\n"
    "Q: A question with no comments at all, and whole numbers?\n"
    "A: 0\n"
    "B: 10\n"
    "C: 2.5\n"
    "*D: @home\n";

class BankCsvTest : public ::testing::Test {
 protected:
  testing_support::ProgramRun Tool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {ToolPath()};
    all.insert(all.end(), args.begin(), args.end());
    return testing_support::RunProgram(all, folder.path());
  }
  testing_support::TempFolder folder;
};

TEST_F(BankCsvTest, ExportAndImportGiveTheTextBackByteForByte) {
  folder.Write("bank.txt", kCanonical);
  const auto exported = Tool({"export-csv", "bank.txt", "-o", "bank.csv"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string csv = folder.Read("bank.csv");
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(csv.find("Question,A,B,C,D,Right,Level,Topic,Fact,Source\r\n"), std::string::npos);
  // What a spreadsheet would change is kept as text by a "'" in front.
  for (const char* cell : {",'007,'1e5,'3.50,\"'1,000\",C,", ",'=SUM(A1:A2),'-3,'+3,''Bama,A,",
                           "\"Line one stays a line\n\nand the third one too\""}) {
    EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
  }
  const auto imported = Tool({"import-csv", "bank.csv", "-o", "again.txt"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "quillmar-bank: imported 5 questions from bank.csv\n");
  EXPECT_EQ(folder.Read("again.txt"), kCanonical);

  // A bank file goes out as its questions, with no comments to give.
  ASSERT_EQ(Tool({"build", "--any-count", "bank.txt", "-o", "BANK.ANS"}).status, 0);
  ASSERT_EQ(Tool({"export-csv", "BANK.ANS", "-o", "file.csv"}).status, 0);
  ASSERT_EQ(Tool({"import-csv", "file.csv", "-o", "file.txt"}).status, 0);
  ASSERT_EQ(Tool({"build", "--any-count", "file.txt", "-o", "AGAIN.ANS"}).status, 0);
  EXPECT_EQ(folder.Read("AGAIN.ANS"), folder.Read("BANK.ANS"));
}

TEST_F(BankCsvTest, ReadsWhatOtherSpreadsheetsWrite) {
  // Semicolons, LF line ends, no byte order mark, the columns in another order and some left
  // out, names in any case, quotes only where needed, empty rows.
  const std::string csv =
      "right;QUESTION;a;b;c;d\n"
      "b;Who won Super Bowl I?;Kansas City;Green Bay;Oakland;\"New York; Jets\"\n"
      ";;;;;\n"
      "\n";
  const CsvImport result = ImportCsv(csv, "other.csv");
  EXPECT_EQ(All(result.errors), "");
  EXPECT_EQ(result.text,
            "Q: Who won Super Bowl I?\nA: Kansas City\n*B: Green Bay\nC: Oakland\nD: New York; "
            "Jets\n");
}

TEST_F(BankCsvTest, NamesTheRowAndColumnOfEveryFault) {
  const std::string long_question(130, 'x');
  const std::string csv =
      "Question,A,B,C,D,Right,Level,Topic,Fact,Source\r\n"                       // 1
      "Fine?,a,b,c,d,A,1,,,\r\n"                                                 // 2
      ",a,b,c,d,A,,,,\r\n"                                                       // 3
      "Too long for an answer?,a,An answer that is far too long,c,d,E,4,,,\r\n"  // 4
      "\"one\ntwo\nthree\nfour\",a,b,c,d,A,,,,\r\n"                              // 5
      "Curly \xE2\x80\x9Cquotes\xE2\x80\x9D?,a,,c,d,B,,,\"two\nlines\",\r\n"     // 6
      "Extra?,a,b,c,d,C,,,,,stray\r\n"                                           // 7
      "word " +
      long_question +
      " end,a,b,c,d,D,,,,\r\n"          // 8
      "Fine again?,a,b,c,d,d,3,,,\r\n"  // 9
      "\"unclosed,a,b,c,d,A,,,,\r\n";   // 10
  const CsvImport result = ImportCsv(csv, "bad.csv");
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(All(result.errors),
            "bad.csv:10: column A: the quoted cell that starts here has no closing quote\n");

  const CsvImport faults = ImportCsv(csv.substr(0, csv.rfind("\"unclosed")), "bad.csv");
  EXPECT_EQ(faults.imported, 0);
  EXPECT_EQ(All(faults.errors),
            "bad.csv:3: column A (Question): the question is empty\n"
            "bad.csv:4: column C (B): is 30 characters long; 24 at most\n"
            "bad.csv:4: column F (Right): \"E\" is not the letter of an answer (A, B, C or D)\n"
            "bad.csv:4: column G (Level): \"4\" is no level; 1, 2, 3 or empty\n"
            "bad.csv:5: column A (Question): holds 4 lines; a question has 3 at most\n"
            "bad.csv:6: column A (Question): holds \"\xE2\x80\x9C\" (U+201C), which code page 437 "
            "does not have; write it another way\n"
            "bad.csv:6: column C (B): the answer is empty\n"
            "bad.csv:6: column I (Fact): holds a line break; a comment is one line\n"
            "bad.csv:7: column K: a cell outside the named columns\n"
            "bad.csv:8: column A (Question): the word \"" +
                long_question + "\" is longer than a line of 36 characters\n");

  // The first row names the columns.
  EXPECT_EQ(All(ImportCsv("Fine?,a,b,c,d,A\r\n", "x.csv").errors),
            "x.csv:1: column A: \"Fine?\" is no column of a bank (Question, A, B, C, D, Right, "
            "Level, Topic, Fact, Source)\n"
            "x.csv:1: column F: a second \"A\" column\n"
            "x.csv:1: the first row names no \"Question\" column; it holds the columns' names\n"
            "x.csv:1: the first row names no \"Right\" column; it holds the columns' names\n");
  EXPECT_NE(All(ImportCsv("Question,A,B,C,D,Right\r\n\"x\"y,a,b,c,d,A\r\n", "q.csv").errors)
                .find("q.csv:2: column A: text after the closing quote"),
            std::string::npos);
  // Bounded: a cell past its limit, a row past the bank's.
  const std::string huge = "Question,A,B,C,D,Right\r\n" + std::string(5000, 'q') + ",a,b,c,d,A\r\n";
  EXPECT_NE(All(ImportCsv(huge, "h.csv").errors).find("h.csv:2: column A: longer than 4000 bytes"),
            std::string::npos);
  std::string rows = "Question,A,B,C,D,Right\n";
  for (int i = 0; i < 32800; ++i) rows += "q,a,b,c,d,A\n";
  EXPECT_NE(
      All(ImportCsv(rows, "r.csv").errors).find("r.csv:32769: more than 32767 rows of questions"),
      std::string::npos);
}

TEST_F(BankCsvTest, TheTemplateImportsAsOneQuestionAndExportRefusesWhatItCannotKeep) {
  ASSERT_EQ(Tool({"template-csv", "-o", "template.csv"}).status, 0);
  const auto imported = Tool({"import-csv", "template.csv"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("# Topic: Championship games\n"), std::string::npos);
  EXPECT_NE(imported.out.find("*B: Green Bay Packers\n"), std::string::npos) << imported.out;

  folder.Write("exact.txt", "Q1= \"  indented\"\nA: a\n*B: b\nC: c\nD: d\n");
  const auto refused = Tool({"export-csv", "exact.txt", "-o", "exact.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("quillmar-bank: exact.txt:1: the question holds what only the exact "
                             "form of the text can say"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "exact.csv"));

  folder.Write("bad.csv", "Question,A,B,C,D,Right\r\nq?,a,b,c,d,X\r\n");
  const auto bad = Tool({"import-csv", "bad.csv", "-o", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "quillmar-bank: bad.csv:2: column F (Right): \"X\" is not the letter of an answer (A, "
            "B, C or D)\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "bad.txt"));
}

// The whole supplied bank and the bank above, opened and saved by LibreOffice as a user would,
// come back as the same text.
TEST_F(BankCsvTest, ASpreadsheetProgramOpensAndSavesTheBankAsItIs) {
  const std::string soffice = "/usr/bin/soffice";
  if (!std::filesystem::exists(soffice)) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const char* source_dir = std::getenv("QUILLMAR_SOURCE_DIR");
  ASSERT_NE(source_dir, nullptr);
  std::vector<std::string> sources;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(source_dir) / "assets" / "bank")) {
    if (entry.path().extension() == ".txt") sources.push_back(entry.path().string());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  folder.Write("small.txt", kCanonical);
  std::filesystem::create_directory(folder / "saved");
  for (const std::string& name : {std::string("supplied"), std::string("small")}) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"export-csv"};
    if (name == "small") {
      args.push_back("small.txt");
    } else {
      args.insert(args.end(), sources.begin(), sources.end());
    }
    args.insert(args.end(), {"-o", name + ".csv"});
    ASSERT_EQ(Tool(args).status, 0);
    ASSERT_EQ(Tool({"import-csv", name + ".csv", "-o", name + "-direct.txt"}).status, 0);
    // A profile of its own, so that the test runs beside other LibreOffice programs.
    const auto converted = testing_support::RunProgram(
        {soffice, "-env:UserInstallation=file://" + (folder / "profile").string(), "--headless",
         "--convert-to", "csv", "--outdir", "saved", name + ".csv"},
        folder.path());
    ASSERT_EQ(converted.status, 0) << converted.err << converted.out;
    ASSERT_TRUE(std::filesystem::exists(folder / "saved" / (name + ".csv"))) << converted.out;
    const auto imported = Tool({"import-csv", "saved/" + name + ".csv", "-o", name + "-saved.txt"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(folder.Read(name + "-saved.txt"), folder.Read(name + "-direct.txt"));
  }
  EXPECT_EQ(folder.Read("small-saved.txt"), kCanonical);
  // The supplied bank comes back as the questions it is made of.
  std::vector<std::string> build = {"build"};
  build.insert(build.end(), sources.begin(), sources.end());
  build.insert(build.end(), {"-o", "SUPPLIED.ANS"});
  ASSERT_EQ(Tool(build).status, 0);
  ASSERT_EQ(Tool({"build", "supplied-saved.txt", "-o", "SAVED.ANS"}).status, 0);
  EXPECT_EQ(folder.Read("SAVED.ANS"), folder.Read("SUPPLIED.ANS"));
}

}  // namespace
