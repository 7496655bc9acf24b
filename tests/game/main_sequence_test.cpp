// The start of a run on the headless PC: the command line, the pictures, the title screen and its
// help, the playing field, the early ways out (command-line error, installation error, fatal
// picture errors, the farewell) and the two small helpers FindPattern and JoinArguments.
#include "game/main_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "pc/cp437.h"
#include "support/order_file.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

constexpr int kPictureAttribute = 0x1E;  // yellow on blue

// A picture whose every cell shows `glyph` in yellow on blue.
std::string PictureFile(char glyph) {
  std::string out = {'\xFD', '\x00', '\xB8', '\x00', '\x00', '\xA0', '\x0F'};
  for (int i = 0; i < 2000; ++i) {
    out += glyph;
    out += static_cast<char>(kPictureAttribute);
  }
  return out;
}

std::string BankFile(int count) {
  std::string out = {static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
  for (int n = 0; n < count; ++n) out += std::string(204, 'q') + "A";
  return out;
}

struct Outcome {
  bool stalled = false;  // waited for a key no script gives
  std::optional<pc::RunEnd> end;
};

class StartTest : public ::testing::Test {
 protected:
  StartTest() : pc_(folder_.path()), g_(pc_.machine()) {
    folder_.Write("QUILLMAR.SCR", PictureFile('S'));
    folder_.Write("QUILLMAR.OPN", PictureFile('O'));
    folder_.Write("QUILLMAR.CFG", std::string(2, '\0'));
    folder_.Write("QUILLMAR.ANS", BankFile(60));
    folder_.Write("QUILLMAR.QUE", "");
    pc_.OnWait([this](hosts::HeadlessPc& pc) { screens_.push_back(pc.machine().video.page0); });
  }

  Outcome Start(std::string_view command_line) {
    Outcome o;
    try {
      game::RunQuillmar(g_, command_line);
    } catch (const hosts::HeadlessStall&) {
      o.stalled = true;
    } catch (const pc::RunEnd& end) {
      o.end = end;
    }
    return o;
  }

  // The first screen seen at a wait that `test` accepts.
  std::optional<pc::ScreenImage> FirstScreen(
      const std::function<bool(const pc::ScreenImage&)>& test) const {
    for (const auto& s : screens_) {
      if (test(s)) return s;
    }
    return std::nullopt;
  }

  static std::string Cells(const pc::ScreenImage& s, int row, int column, std::size_t count) {
    std::string bytes;
    for (std::size_t k = 0; k < count; ++k) {
      bytes += static_cast<char>(s[pc::CellOffset(row, column + static_cast<int>(k))]);
    }
    return pc::Cp437ToUtf8(bytes);
  }
  static bool IsTitle(const pc::ScreenImage& s) { return s[pc::CellOffset(12, 40)] == 'O'; }
  static bool IsField(const pc::ScreenImage& s) { return s[pc::CellOffset(12, 40)] == 'S'; }
  const pc::ScreenImage& Screen() { return pc_.machine().video.page0; }
  void RemoveTheGameFiles() const {
    for (const char* name :
         {"QUILLMAR.SCR", "QUILLMAR.OPN", "QUILLMAR.CFG", "QUILLMAR.ANS", "QUILLMAR.QUE"}) {
      std::filesystem::remove(folder_ / name);
    }
  }

  TempFolder folder_;
  hosts::HeadlessPc pc_;
  game::GameState g_;
  std::vector<pc::ScreenImage> screens_;
};

// ---- The command line ----

struct LineCase {
  std::string line;
  std::string sound_mode;
  std::string name;
  bool mono;
};

class CommandLineTest : public StartTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLineTest, SetsTheRunUpAndShowsTheTitle) {
  const LineCase& c = GetParam();
  const Outcome o = Start(c.line);
  ASSERT_TRUE(o.stalled) << "the title waits for a key";
  EXPECT_EQ(g_.sound_mode, c.sound_mode);
  EXPECT_EQ(g_.players[0].name, c.name);
  EXPECT_EQ(g_.mono_display, c.mono);
  EXPECT_TRUE(IsTitle(Screen()));
  EXPECT_EQ(Screen()[pc::CellOffset(5, 5) + 1], c.mono ? 0x0F : kPictureAttribute);
  EXPECT_EQ(g_.game_screen[pc::CellOffset(5, 5) + 1], c.mono ? 0x0F : kPictureAttribute);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"", "Y", "", false}, LineCase{"nosound", "", "", false},
        LineCase{"  NoSound", "", "", false}, LineCase{"NOSOUND SOMESOUND", "O", "", false},
        LineCase{"somesound nosound", "O", "", false}, LineCase{"nosoundnocolor", "", "", true},
        LineCase{"xxNOCOLORxx", "Y", "", true}, LineCase{"P:JO", "Y", "JO", false},
        LineCase{"p:jo", "Y", "JO", false}, LineCase{"P:ABCDEFGH", "Y", "ABCDEFGH", false},
        LineCase{"nosound P:jo", "", "JO", false}, LineCase{"P:NOCOLOR", "Y", "NOCOLOR", true},
        LineCase{"P:P:JO", "Y", "P:JO", false}, LineCase{"P:A P:B", "Y", "A P:B", false},
        LineCase{"P:NOSOUND", "", "NOSOUND", false}, LineCase{"P:", "Y", "", false},
        LineCase{"P: jo ", "Y", " JO ", false}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

TEST_F(StartTest, AMonochromeAdapterConvertsBothPictures) {
  pc_.SetMonochrome(true);
  ASSERT_TRUE(Start("").stalled);
  EXPECT_TRUE(g_.mono_display);
  EXPECT_EQ(g_.opening_screen[pc::CellOffset(1, 1) + 1], 0x0F);
  EXPECT_EQ(g_.game_screen[pc::CellOffset(25, 80) + 1], 0x0F);
}

TEST_F(StartTest, ANameOfNineCharactersShowsTheCommandLineError) {
  for (const char* line : {"P:ABCDEFGHI", "P:JO NOSOUND"}) {
    // Before any file is read: an empty folder changes nothing.
    TempFolder empty;
    hosts::HeadlessPc pc(empty.path());
    game::GameState g(pc.machine());
    pc.machine().video.cursor = {};
    try {
      game::RunQuillmar(g, line);
      FAIL() << "the run went on";
    } catch (const pc::RunEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(pc.Row(1).substr(0, 46), "Incorrect command line paramenter.  Try again.") << line;
    EXPECT_EQ(pc.AttrAt(1, 1), 7);
    EXPECT_EQ(pc.Row(2), std::string(80, ' '));
    EXPECT_EQ(pc.machine().video.cursor.row, 2);
    EXPECT_EQ(pc.machine().video.cursor.column, 1);
  }
}

// ---- The title screen and the playing field ----

TEST_F(StartTest, F1OnTheTitleShowsTheStartingPageAndReturnsToTheTitle) {
  pc_.QueueF(1);
  pc_.Queue("x");  // closes the help page
  ASSERT_TRUE(Start("").stalled);
  const auto help = FirstScreen(
      [](const pc::ScreenImage& s) { return Cells(s, 1, 32, 17) == "Starting the game"; });
  ASSERT_TRUE(help.has_value());
  EXPECT_EQ(Cells(*help, 23, 15, 2), "F1");
  EXPECT_TRUE(IsTitle(Screen())) << "back on the title, waiting again";
  EXPECT_EQ(Screen(), g_.opening_screen);
}

TEST_F(StartTest, KeysTypedWhileLoadingAreThrownAway) {
  pc_.PressAt(0, pc::CharKey('q'));
  ASSERT_TRUE(Start("").stalled);
  EXPECT_TRUE(IsTitle(Screen()));
}

TEST_F(StartTest, EscOnTheTitleOnlyDismissesItAndThePlayingFieldFollows) {
  // A stored order to resume, so nothing is shuffled over the field before the sound question.
  folder_.Write("QUILLMAR.CFG", std::string{'\x01', '\x00'});
  folder_.Write("QUILLMAR.QUE", testing_support::IdentityOrder(60));
  pc_.Queue("\x1b");
  const Outcome o = Start("");
  ASSERT_FALSE(o.end.has_value()) << o.end->report;
  const auto field = FirstScreen(IsField);
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(Cells(*field, 25, 71, 9), "Sound ON ");
  EXPECT_EQ((*field)[pc::CellOffset(25, 71) + 1], 15);
  for (int r = 4; r <= 24; ++r) {
    EXPECT_EQ(Cells(*field, r, 1, 80), std::string(80, 'S')) << "row " << r;
  }
  EXPECT_EQ(Cells(*field, 25, 1, 70), std::string(70, 'S'));
}

// ---- Missing and damaged files ----

struct FileCase {
  std::string name;
  std::string file;
  std::optional<std::string> content;  // nothing: the file is removed
  bool title_key;                      // the title must be passed before the file is needed
  int status;
  std::string words;  // in the report
};

class FileProblemTest : public StartTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileProblemTest, EndsTheRunAsThePartSays) {
  const FileCase& c = GetParam();
  if (c.content) {
    folder_.Write(c.file, *c.content);
  } else {
    std::filesystem::remove(folder_ / c.file);
  }
  if (c.title_key) pc_.Queue(" ");
  const Outcome o = Start("");
  ASSERT_TRUE(o.end.has_value()) << "the run must end";
  EXPECT_EQ(o.end->status, c.status);
  EXPECT_NE(o.end->report.find(c.words), std::string::npos) << o.end->report;
  EXPECT_NE(o.end->report.find(c.file), std::string::npos) << o.end->report;
  if (!c.title_key) {
    EXPECT_FALSE(FirstScreen(IsTitle).has_value()) << "before the title";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileProblemTest,
    ::testing::Values(
        FileCase{"FieldMissing", "QUILLMAR.SCR", std::nullopt, false, 1, "File not found"},
        FileCase{"TitleMissing", "QUILLMAR.OPN", std::nullopt, false, 1, "File not found"},
        FileCase{"FieldShort", "QUILLMAR.SCR", PictureFile('S').substr(0, 3000), false, 1,
                 "Bad file mode"},
        FileCase{"TitleHeaderOnly", "QUILLMAR.OPN", PictureFile('O').substr(0, 6), false, 1,
                 "Bad file mode"},
        FileCase{"ConfigMissing", "QUILLMAR.CFG", std::nullopt, false, 0, "not been properly"},
        FileCase{"BankMissing", "QUILLMAR.ANS", std::nullopt, true, 0, "not been properly"},
        FileCase{"OrderMissing", "QUILLMAR.QUE", std::nullopt, true, 0, "not been properly"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StartTest, TheInstallationErrorScreen) {
  const ScopedEnv home("HOME", "/home/jo");
  const ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  std::filesystem::remove(folder_ / "QUILLMAR.CFG");
  const Outcome o = Start("");
  ASSERT_TRUE(o.end.has_value());
  const auto& v = pc_.machine().video;
  EXPECT_EQ(v.Char(1, 17), 201);
  EXPECT_EQ(v.Char(7, 63), 188);
  EXPECT_EQ(v.Char(4, 17), 186);
  for (int r = 1; r <= 7; ++r) {
    for (int c = 17; c <= 63; ++c) ASSERT_EQ(v.Attr(r, c), 30) << r << "," << c;
  }
  EXPECT_EQ(v.Attr(8, 1), 14) << "cleared in 14 on 0";
  EXPECT_EQ(Cells(Screen(), 2, 19, 41), "QUILLMAR has not been properly installed.");
  EXPECT_EQ(Cells(Screen(), 3, 19, 38), "You must run Install from the original");
  EXPECT_EQ(Cells(Screen(), 4, 19, 40), "diskette.  Check your instruction manual");
  // Our two lines: where the game looks, and the command that sets the player's folder up. Row 6
  // is centred on column 40, halves to the even column: 45 characters start at column 18.
  EXPECT_EQ(Cells(Screen(), 5, 17, 47), "║ It looks in QUILLMAR_DIR, this folder, then ║");
  EXPECT_EQ(Cells(Screen(), 6, 17, 47), "║~/.local/share/quillmar: run quillmar-install║");
  EXPECT_EQ(v.cursor.row, 10);
  EXPECT_EQ(v.cursor.column, 1);
  EXPECT_EQ(v.colour, 15);
  EXPECT_EQ(o.end->status, 0);
  // Left behind on the terminal: the missing file, the folders by name, and both commands.
  const std::string& report = o.end->report;
  EXPECT_NE(report.find("QUILLMAR.CFG is missing in " + folder_.path().string()), std::string::npos)
      << report;
  EXPECT_NE(report.find("else in /home/jo/.local/share/quillmar."), std::string::npos) << report;
  EXPECT_NE(report.find("Set that folder up with:  quillmar-install\n"), std::string::npos);
  EXPECT_NE(report.find("or this one with:  quillmar-install " + folder_.path().string()),
            std::string::npos);
  EXPECT_NE(report.find("man 6 quillmar"), std::string::npos);
}

TEST_F(StartTest, TheInstallationErrorNamesTheXdgDataHomeWhenThatDecides) {
  const ScopedEnv data_home("XDG_DATA_HOME", folder_.path().parent_path().string());
  std::filesystem::remove(folder_ / "QUILLMAR.CFG");
  const Outcome o = Start("");
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(Cells(Screen(), 6, 18, 45), "$XDG_DATA_HOME/quillmar: run quillmar-install");
  EXPECT_NE(o.end->report.find("else in " + folder_.path().parent_path().string() + "/quillmar."),
            std::string::npos)
      << o.end->report;
}

TEST_F(StartTest, AFolderWithoutAnyGameFileShowsTheInstallationErrorBeforeThePictures) {
  RemoveTheGameFiles();
  folder_.Write("QUILLMAR.WIN", "JO\r\n 100 \r\n");  // scores alone make no installation
  const Outcome o = Start("nosound");
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(o.end->status, 0);
  EXPECT_EQ(Cells(Screen(), 2, 19, 41), "QUILLMAR has not been properly installed.");
  EXPECT_NE(o.end->report.find("installed in " + folder_.path().string() + "."), std::string::npos)
      << o.end->report;
  EXPECT_EQ(o.end->report.find("File not found"), std::string::npos);
}

TEST_F(StartTest, ATooLongNameIsReportedBeforeAnEmptyFolder) {
  RemoveTheGameFiles();
  const Outcome o = Start("P:ABCDEFGHI");
  ASSERT_TRUE(o.end.has_value());
  EXPECT_EQ(pc_.Row(1).substr(0, 46), "Incorrect command line paramenter.  Try again.");
}

// ---- The farewell ----

TEST_F(StartTest, QuitToFarewellShowsTheFarewellForAboutSixtyTicks) {
  std::optional<pc::RunEnd> end;
  try {
    game::QuitToFarewell(g_);
  } catch (const pc::RunEnd& e) {
    end = e;
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 0);
  EXPECT_GE(pc_.Tick(), 59);
  EXPECT_LE(pc_.Tick(), 61);
  const auto farewell = FirstScreen([](const pc::ScreenImage& s) {
    return Cells(s, 9, 25, 30) == "Thanks for Playing Quillmar 95";
  });
  ASSERT_TRUE(farewell.has_value());
  EXPECT_EQ(Cells(*farewell, 12, 14, 53), "For more information on trivia games for other teams,");
  EXPECT_EQ(Cells(*farewell, 20, 31, 20), "HOW 'BOUT THEM ZEPS?");
  for (int r = 1; r <= 20; ++r) ASSERT_EQ((*farewell)[pc::CellOffset(r, 1) + 1], 112) << r;
  for (int r = 21; r <= 25; ++r) {
    EXPECT_EQ(Cells(*farewell, r, 1, 80), std::string(80, ' '));
    EXPECT_EQ((*farewell)[pc::CellOffset(r, 80) + 1], 15);
  }
  // Afterwards a blank screen in 15 on 0, the cursor at the top left.
  std::string blank;
  for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
  EXPECT_EQ(pc_.Text(), blank);
  EXPECT_EQ(pc_.AttrAt(13, 40), 15);
  EXPECT_EQ(pc_.machine().video.cursor.row, 1);
  EXPECT_EQ(pc_.machine().video.cursor.column, 1);
}

TEST_F(StartTest, AKeyCutsTheFarewellShort) {
  pc_.Queue("x");
  EXPECT_THROW(game::QuitToFarewell(g_), pc::RunEnd);
  EXPECT_LE(pc_.Tick(), 2);
  EXPECT_EQ(pc_.QueuedKeys(), 0u) << "the key was used up";
}

// ---- Helpers ----

TEST(FindPattern, FindsTheFirstMatchFromTheStartWithQuestionMarksForAnyCharacter) {
  struct Case {
    int start;
    std::string text, pattern;
    int expected;
  };
  const Case cases[] = {
      {1, "ABC P:JO", "P:", 5}, {5, "ABC P:JO", "P:", 5}, {6, "ABC P:JO", "P:", 0},
      {3, "P:P:", "P:", 3},     {1, "ABC", "?C", 2},      {1, "ABC", "A?C", 1},
      {1, "AB", "ABC", 0},      {2, "ABC", "BCD", 0},     {1, "abc", "A", 0},
      {3, "ABC", "C", 3},       {0, "ABC", "A", 0},       {-1, "ABC", "A", 0},
      {1, "", "", 0},           {1, "", "A", 0},          {4, "ABC", "", 0},
      {2, "ABC", "", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(game::FindPattern(c.start, c.text, c.pattern), c.expected)
        << c.start << " \"" << c.text << "\" \"" << c.pattern << "\"";
  }
}

TEST(JoinArguments, JoinsWithSingleBlanks) {
  const char* none[] = {"quillmar"};
  const char* some[] = {"quillmar", "nosound", "P:JO BOB", "x"};
  EXPECT_EQ(game::JoinArguments(1, none), "");
  EXPECT_EQ(game::JoinArguments(4, some), "nosound P:JO BOB x");
}

}  // namespace
