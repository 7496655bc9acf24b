// The help pages: each page's box, title, body and footer, the screen put back cell for cell, and
// F1 starting the manual (or nothing, when there is no page to show).
#include "console/trivhelp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/cp437.h"
#include "support/temp_folder.h"

namespace {

using testing_support::TempFolder;

// MANPATH pointed at a folder of the test's own, so that pages installed on the machine running
// the tests do not change what F1 does.
class ScopedManpath {
 public:
  explicit ScopedManpath(const std::filesystem::path& path) {
    if (const char* old = std::getenv("MANPATH")) old_ = old;
    setenv("MANPATH", path.c_str(), 1);
  }
  ~ScopedManpath() {
    if (old_) {
      setenv("MANPATH", old_->c_str(), 1);
    } else {
      unsetenv("MANPATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

class HelpTest : public ::testing::Test {
 protected:
  HelpTest() : manpath_(man_.path()), pc_(folder_.path()), con_(pc_.machine()) {
    // Every cell different from its neighbours, so a misplaced restore shows.
    auto& page = pc_.machine().video.page0;
    for (std::size_t i = 0; i < page.size(); i += 2) {
      page[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
      page[i + 1] = static_cast<std::uint8_t>(1 + (i / 2) % 127);
    }
    before_ = page;
    // The page as it stood while ShowHelp waited for its key.
    pc_.OnWait([this](hosts::HeadlessPc& pc) { shown_ = pc.machine().video.page0; });
  }

  std::string ShownCells(int row, int column, std::size_t count) const {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
      bytes += static_cast<char>(shown_[pc::CellOffset(row, column + static_cast<int>(k))]);
    }
    return pc::Cp437ToUtf8(bytes);
  }
  std::uint8_t ShownAttr(int row, int column) const {
    return shown_[pc::CellOffset(row, column) + 1];
  }
  std::uint8_t ShownChar(int row, int column) const { return shown_[pc::CellOffset(row, column)]; }

  TempFolder folder_;
  TempFolder man_;
  ScopedManpath manpath_;
  hosts::HeadlessPc pc_;
  console::Console con_;
  pc::ScreenImage before_{};
  pc::ScreenImage shown_{};
};

struct PageCase {
  int topic;
  std::string title;
  int title_column;
  int last;                                       // the box covers rows 1 to last + 2
  std::vector<std::pair<int, std::string>> body;  // some body lines and their rows
};

class HelpPageTest : public HelpTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(HelpPageTest, DrawsThePageAndPutsTheScreenBack) {
  const PageCase& p = GetParam();
  pc_.Queue("x");
  console::ShowHelp(con_, p.topic);

  const int bottom = p.last + 2;
  EXPECT_EQ(ShownChar(1, 1), 218);
  EXPECT_EQ(ShownChar(1, 80), 191);
  EXPECT_EQ(ShownChar(bottom, 1), 192);
  EXPECT_EQ(ShownChar(bottom, 80), 217);
  EXPECT_EQ(ShownChar(bottom - 1, 1), 179);
  EXPECT_EQ(ShownCells(1, p.title_column, p.title.size()), p.title);
  EXPECT_EQ(ShownChar(1, p.title_column - 1), 196) << "the title stands on the frame line";
  EXPECT_EQ(ShownCells(bottom, 15, 48), "F1 for on-line Manual or any other key to return");
  EXPECT_EQ(ShownCells(2, 2, 78), std::string(78, ' ')) << "line 2 is empty on every page";
  for (const auto& [row, text] : p.body) {
    EXPECT_EQ(ShownCells(row, 3, text.size()), text) << "row " << row;
  }
  for (int r = 1; r <= bottom; ++r) {
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(ShownAttr(r, c), 112) << r << "," << c;
  }
  // Below the box the screen was left alone.
  for (int r = bottom + 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(ShownChar(r, c), before_[pc::CellOffset(r, c)]) << r << "," << c;
    }
  }

  EXPECT_EQ(pc_.machine().video.page0, before_);
  EXPECT_EQ(pc_.machine().video.colour, 112);
  EXPECT_TRUE(pc_.ProgramsRun().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Topics, HelpPageTest,
    ::testing::Values(
        PageCase{1,
                 "Sound help",
                 35,
                 7,
                 {{3, "If you wish to turn the sound off, hit the N key."},
                  {5, "To continue the sound prompts, hit the Y key."},
                  {7, "(esc) to exit the program."}}},
        PageCase{
            2,
            "Number of players help",
            29,
            7,
            {{5, "high scores.  Hit the 1 through 4 key for the number of players you wish."}}},
        PageCase{3, "Player name help", 32, 7, {{5, "charcters long."}}},
        PageCase{4,
                 "Spinner help",
                 34,
                 8,
                 {{6, "then stop the spinner.  The idea is to land on 1000 or 750 if you can."},
                  {8, "F2 to turn the sound off, and (esc) to leave the program."}}},
        PageCase{
            5, "Play again help", 32, 5, {{5, "now hit the N key or (esc) to begin to exit."}}},
        PageCase{6, "Exit to DOS help", 32, 5, {{5, "play more, hit the N key."}}},
        PageCase{
            7,
            "Starting the game",
            32,
            21,
            {{3, "The object of the game is to accumulate the most points in each 10 round"},
             {11, "current player will start with for this round."},
             {12, "The four available answers for the next question will appear in the middle"},
             {21, "From anywhere in the program, ESC exits and F1 brings up help."}}},
        // Topics outside 1-7 show the first page.
        PageCase{0, "Sound help", 35, 7, {{7, "(esc) to exit the program."}}},
        PageCase{8, "Sound help", 35, 7, {{7, "(esc) to exit the program."}}},
        PageCase{255, "Sound help", 35, 7, {{7, "(esc) to exit the program."}}}),
    [](const auto& info) { return "Topic" + std::to_string(info.param.topic); });

TEST_F(HelpTest, AShortPageAfterTheLongOneShowsOnlyItsOwnLines) {
  pc_.Queue("xy");
  console::ShowHelp(con_, 7);
  console::ShowHelp(con_, 3);
  EXPECT_EQ(ShownChar(9, 1), 192);
  EXPECT_EQ(ShownCells(3, 3, 20), "Enter the first name");
  EXPECT_EQ(ShownCells(4, 2, 78), std::string(78, ' '));
  EXPECT_EQ(ShownChar(10, 1), before_[pc::CellOffset(10, 1)]);
  EXPECT_EQ(pc_.machine().video.page0, before_);
}

TEST_F(HelpTest, KeysTypedBeforeThePageDoNotCloseIt) {
  pc_.machine().keyboard.Press(pc::CharKey('a'));
  pc_.PressAt(0, pc::CharKey('b'));
  pc_.Queue("z");
  console::ShowHelp(con_, 1);
  EXPECT_EQ(pc_.QueuedKeys(), 0u) << "the page waited for the fresh key";
  EXPECT_EQ(ShownCells(1, 35, 10), "Sound help");
}

TEST_F(HelpTest, F1WithThePageBesideTheDataShowsItWithManAndClosesThePage) {
  folder_.Write("quillmar.6", ".TH QUILLMAR 6\n");
  pc_.QueueF(1);
  console::ShowHelp(con_, 4);  // no further key: the page closes when the manual ends
  ASSERT_EQ(pc_.ProgramsRun().size(), 1u);
  const std::vector<std::string> expected = {"man", "-l", (folder_ / "quillmar.6").string()};
  EXPECT_EQ(pc_.ProgramsRun()[0], expected);
  EXPECT_EQ(pc_.machine().video.page0, before_);
}

TEST_F(HelpTest, F1PrefersTheInstalledPage) {
  folder_.Write("quillmar.6", ".TH QUILLMAR 6\n");
  std::filesystem::create_directories(man_ / "man6");
  man_.Write("man6/quillmar.6.gz", "not really compressed");
  pc_.QueueF(1);
  console::ShowHelp(con_, 7);
  ASSERT_EQ(pc_.ProgramsRun().size(), 1u);
  EXPECT_EQ(pc_.ProgramsRun()[0], (std::vector<std::string>{"man", "6", "quillmar"}));
}

TEST_F(HelpTest, F1WithoutAnyPageJustClosesThePage) {
  pc_.QueueF(1);
  console::ShowHelp(con_, 2);
  EXPECT_TRUE(pc_.ProgramsRun().empty());
  EXPECT_EQ(pc_.machine().video.page0, before_);
}

TEST_F(HelpTest, AManualThatCannotStartLeavesTheScreenAsItWas) {
  folder_.Write("quillmar.6", ".TH QUILLMAR 6\n");
  pc_.SetProgramStatus(-1);  // no man on this system
  pc_.QueueF(1);
  console::ShowHelp(con_, 6);
  EXPECT_EQ(pc_.ProgramsRun().size(), 1u);
  EXPECT_EQ(pc_.machine().video.page0, before_);
}

}  // namespace
