#include "data/high_scores.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/cp437.h"
#include "pc/files.h"
#include "support/fault_plan.h"
#include "support/temp_folder.h"

namespace {

using data::HighScoreTable;
using data::ScoreEntry;
using Players = std::array<ScoreEntry, 4>;

std::string Names(const HighScoreTable& table) {
  std::string out;
  for (const ScoreEntry& e : table) out += e.name + "=" + std::to_string(e.score) + " ";
  return out;
}

HighScoreTable Stored(std::initializer_list<ScoreEntry> entries) {
  HighScoreTable t;
  std::copy(entries.begin(), entries.end(), t.begin());
  return t;
}

TEST(MergeHighScores, CandidatesAndRanksFollowTheExchangeSort) {
  struct Case {
    const char* what;
    HighScoreTable stored;
    Players players;
    const char* expected;
  };
  const HighScoreTable a_to_e =
      Stored({{"A", 900}, {"B", 800}, {"C", 700}, {"D", 600}, {"E", 500}});
  const Case cases[] = {
      {"first update ever", {}, {{{"JO", 1200}}}, "JO=1200 =0 =0 =0 =0 "},
      {"a score equal to the lowest never enters",
       a_to_e,
       {{{"P1", 500}, {"P2", 650}, {"P3", 2000}, {"P4", 950}}},
       "P3=2000 P4=950 A=900 B=800 C=700 "},
      {"two players tied with a stored score",
       a_to_e,
       {{{"P1", 600}, {"P2", 600}}},
       "A=900 B=800 C=700 D=600 P1=600 "},
      {"equal old entries: the last two stay",
       Stored({{"A", 500}, {"B", 500}, {"C", 500}, {"D", 500}, {"E", 500}}),
       {{{"P1", 700}, {"P2", 600}, {"P3", 700}}},
       "P1=700 P3=700 P2=600 D=500 E=500 "},
      {"nobody scored", a_to_e, {}, "A=900 B=800 C=700 D=600 E=500 "},
      {"negative scores beat nothing",
       Stored({{"A", 10}}),
       {{{"P1", -5}, {"P2", 3}}},
       "A=10 P2=3 =0 =0 =0 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(data::MergeHighScores(c.stored, c.players)), c.expected) << c.what;
  }
}

TEST(ParseHighScores, ADamagedFileGivesEmptyEntriesNeverAnError) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"as written", "JO\r\n 1200 \r\nSMITH,J\r\n-5 \r\n\r\n 0 \r\n\r\n 0 \r\n\r\n 0 \r\n",
       "JO=1200 SMITH,J=-5 =0 =0 =0 "},
      {"empty file", "", "=0 =0 =0 =0 =0 "},
      {"ends after three lines", "A\r\n 10 \r\nB\r\n", "A=10 =0 =0 =0 =0 "},
      {"extra lines", "A\r\n1\r\nB\r\n2\r\nC\r\n3\r\nD\r\n4\r\nE\r\n5\r\nF\r\n6\r\n",
       "A=1 B=2 C=3 D=4 E=5 "},
      {"line feeds only, no final end", "A\n7\nB\n8", "A=7 B=8 =0 =0 =0 "},
      {"leading blanks go, trailing stay", "   JO  \r\n 5\r\n", "JO  =5 =0 =0 =0 =0 "},
      {"quotes and commas are part of the name", "\"X\", Y\r\n 1 \r\n", "\"X\", Y=1 =0 =0 =0 =0 "},
      {"scores that are no whole 16-bit number",
       "A\r\nabc\r\nB\r\n70000\r\nC\r\n-40000\r\nD\r\n12.5\r\nE\r\n\r\n", "=0 =0 =0 =0 =0 "},
      {"a bad entry spoils only itself", "A\r\nx\r\nB\r\n +32767 \r\nC\r\n-32768\r\n",
       "=0 B=32767 C=-32768 =0 =0 "},
      {"Ctrl+Z ends the text",
       "A\r\n 9 \r\n\x1a"
       "B\r\n 8 \r\n",
       "A=9 =0 =0 =0 =0 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Names(data::ParseHighScores(c.text)), c.expected) << c.what;
  }
}

class HighScoresTest : public ::testing::Test {
 protected:
  void Update(Players players) { data::UpdateHighScores(con, players); }
  std::string File() const { return folder.Read("QUILLMAR.WIN"); }
  // `n` cells of a row from `column` on, as UTF-8.
  std::string Cells(int row, int column, int n) const {
    std::string bytes;
    for (int c = column; c < column + n; ++c) bytes += static_cast<char>(pc.CharAt(row, c));
    return pc::Cp437ToUtf8(bytes);
  }

  testing_support::TempFolder folder;
  hosts::HeadlessPc pc{folder.path()};
  console::Console con{pc.machine()};
};

TEST_F(HighScoresTest, TheFirstUpdateEverShowsAndWritesOneEntry) {
  Update({{{"JO", 1200}}});
  EXPECT_EQ(Cells(2, 30, 2), "JO");
  EXPECT_EQ(Cells(2, 45, 6), " 1,200");
  for (int row = 3; row <= 6; ++row) {
    EXPECT_EQ(Cells(row, 29, 23), std::string(23, ' ')) << row;
  }
  const std::string file = File();
  EXPECT_EQ(
      file, "JO\r\n 1200 \r\n" + [] {
        std::string rest;
        for (int i = 0; i < 4; ++i) rest += "\r\n 0 \r\n";
        return rest;
      }());
  EXPECT_EQ(file.size(), 40u);
}

TEST_F(HighScoresTest, TheBoxHasItsFrameTitleAndColours) {
  folder.Write("QUILLMAR.WIN", "GHOST\r\n 0 \r\nPAD     \r\n 300 \r\n");
  Update({});
  // Double frame, black on light grey, the title over the middle of its top line.
  EXPECT_EQ(Cells(1, 28, 25), "╔ High Scores to date. ═╗");
  EXPECT_EQ(
      Cells(7, 28, 25), "╚" + [] {
        std::string s;
        for (int i = 0; i < 23; ++i) s += "═";
        return s;
      }() + "╝");
  for (int row = 1; row <= 7; ++row) {
    for (int col = 28; col <= 52; ++col) ASSERT_EQ(pc.AttrAt(row, col), 112) << row << "," << col;
  }
  // PAD (300) ranks first; GHOST has a name but score 0 and is not shown.
  EXPECT_EQ(Cells(2, 30, 21), "PAD               300");
  EXPECT_EQ(Cells(3, 29, 23), std::string(23, ' '));
  EXPECT_EQ(pc.machine().video.colour, 0x70);  // 0 on 7 is left behind
  // The name written keeps its trailing blanks.
  EXPECT_EQ(File().substr(0, 15), "PAD     \r\n 300 ");
}

TEST_F(HighScoresTest, ACommaInANameSurvivesTheRoundTrip) {
  Update({{{"SMITH,J", 450}}});
  Update({{{"X", 100}}});
  EXPECT_EQ(Names(data::ParseHighScores(File())), "SMITH,J=450 X=100 =0 =0 =0 ");
}

TEST_F(HighScoresTest, AnUnchangedTableIsStillRewritten) {
  const std::string written =
      "A\r\n 900 \r\nB\r\n 800 \r\nC\r\n 700 \r\nD\r\n 600 \r\nE\r\n 500 \r\n";
  folder.Write("QUILLMAR.WIN", "A\n900\nB\n800\nC\n700\nD\n600\nE\n500\n");
  Update({{{"P1", 100}}});
  EXPECT_EQ(File(), written);
}

TEST_F(HighScoresTest, ANameFromADamagedFileStaysInsideTheBox) {
  folder.Write("QUILLMAR.WIN", std::string(60, 'N') + "\r\n 5 \r\n");
  Update({});
  EXPECT_EQ(Cells(2, 30, 21), std::string(15, 'N') + "     5");
  EXPECT_EQ(Cells(2, 52, 1), "║");
}

TEST_F(HighScoresTest, TheTableIsReplacedThroughASyncedTemporaryFile) {
  testing_support::FaultPlan log;
  pc.machine().dos.file_faults = &log;
  folder.Write("QUILLMAR.WIN.tmp", "left by a run that was cut off");
  Update({{{"JO", 10}}});
  std::vector<std::string> steps;
  for (const auto& [step, path] : log.steps()) {
    steps.push_back(std::string(pc::StepName(step)) + " " + testing_support::StepFileName(path));
  }
  const std::string lock = folder.path().filename().string();
  const std::vector<std::string> expected = {"open " + lock,
                                             "lock " + lock,
                                             "open QUILLMAR.WIN.tmp",
                                             "write QUILLMAR.WIN.tmp",
                                             "sync QUILLMAR.WIN.tmp",
                                             "close QUILLMAR.WIN.tmp",
                                             "rename QUILLMAR.WIN",
                                             "open " + folder.path().filename().string(),
                                             "sync " + folder.path().filename().string(),
                                             "close " + folder.path().filename().string()};
  EXPECT_EQ(steps, expected);
  // The stale file was removed under the lock; the new one was renamed.
  EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
  EXPECT_EQ(File().substr(0, 4), "JO\r\n");
}

TEST_F(HighScoresTest, AFailedWriteKeepsTheOldTableAndEndsTheRun) {
  const std::string old_table = "OLD\r\n 777 \r\n";
  struct Case {
    pc::FileStep step;
    int error;
    int occurrence;
    const char* message;
  };
  const Case cases[] = {
      // The first open is the folder's for its lock, the second the read.
      {pc::FileStep::kOpen, EROFS, 3, "Read-only file system"},
      {pc::FileStep::kWrite, ENOSPC, 1, "No space left on device"},
      {pc::FileStep::kSync, EIO, 1, "Input/output error"},
      {pc::FileStep::kClose, EDQUOT, 2, "Disk quota exceeded"},
      {pc::FileStep::kRename, EACCES, 1, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pc::StepName(c.step));
    folder.Write("QUILLMAR.WIN", old_table);
    testing_support::FaultPlan fail(c.step, c.error, c.occurrence);
    pc.machine().dos.file_faults = &fail;
    try {
      Update({{{"NEW", 5000}}});
      ADD_FAILURE() << "the failure was reported as success";
    } catch (const pc::RunEnd& end) {
      EXPECT_NE(end.status, 0);
      EXPECT_NE(end.report.find("QUILLMAR.WIN"), std::string::npos) << end.report;
      EXPECT_NE(end.report.find(c.message), std::string::npos) << end.report;
    }
    EXPECT_TRUE(fail.fired());
    EXPECT_EQ(File(), old_table);
    EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
  }
}

TEST_F(HighScoresTest, AFolderInTheWayIsAFailureNotASuccess) {
  // No mocked step here: the rename really fails.
  std::filesystem::create_directory(folder / "QUILLMAR.WIN");
  std::filesystem::create_directory(folder / "QUILLMAR.WIN" / "inside");
  EXPECT_THROW(Update({{{"JO", 10}}}), pc::RunEnd);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "QUILLMAR.WIN"));
  EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
}

}  // namespace
