// Screen image files: loading with every way a file can be short or odd, the monochrome rule, and
// the two supplied pictures (built from assets/pictures by quillmar-screen) checked against what
// the game writes over them.
#include "data/screen_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/headless/headless_pc.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using testing_support::TempFolder;

std::string Header(int length, int marker = 0xFD, int segment = 0xB800, int offset = 0) {
  return {static_cast<char>(marker),       static_cast<char>(segment & 0xFF),
          static_cast<char>(segment >> 8), static_cast<char>(offset & 0xFF),
          static_cast<char>(offset >> 8),  static_cast<char>(length & 0xFF),
          static_cast<char>(length >> 8)};
}

// Image bytes that differ from cell to cell, never zero.
std::string Pattern(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>(1 + i % 251);
  return out;
}

class LoadTest : public ::testing::Test {
 protected:
  LoadTest() : pc_(folder_.path()), con_(pc_.machine()) {}

  pc::RunEnd LoadExpectingEnd(std::string_view name) {
    try {
      data::LoadScreenImage(con_, name, image_);
    } catch (const pc::RunEnd& end) {
      return end;
    }
    ADD_FAILURE() << "the run went on";
    return {};
  }

  TempFolder folder_;
  hosts::HeadlessPc pc_;
  console::Console con_;
  pc::ScreenImage image_{};
};

struct LoadCase {
  std::string name;
  std::string file;
  std::size_t loaded;  // image bytes that must come from the file; the rest stays zero
};

class LoadCaseTest : public LoadTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCaseTest, LoadsWhatTheLengthAnnounces) {
  folder_.Write("QUILLMAR.SCR", GetParam().file);
  data::LoadScreenImage(con_, "QUILLMAR.SCR", image_);
  const std::string expected = Pattern(GetParam().loaded);
  for (std::size_t i = 0; i < image_.size(); ++i) {
    const auto want = i < expected.size() ? static_cast<std::uint8_t>(expected[i]) : 0;
    ASSERT_EQ(image_[i], want) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadCaseTest,
    ::testing::Values(
        LoadCase{"Usual", Header(4000) + Pattern(4000), 4000},
        LoadCase{"OddHeaderFields", Header(4000, 0x00, 0x1234, 0xBEEF) + Pattern(4000), 4000},
        LoadCase{"BytesAfterTheImage", Header(4000) + Pattern(4000) + "extra", 4000},
        LoadCase{"LengthAboveTheScreen", Header(5000) + Pattern(5000), 4000},
        LoadCase{"LengthAboveTheScreenFileStopsAtIt", Header(4100) + Pattern(4000), 4000},
        LoadCase{"HalfAScreen", Header(2000) + Pattern(4000), 2000},
        LoadCase{"Nothing", Header(0) + Pattern(4000), 0},
        LoadCase{"NothingAndNoImage", Header(0), 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(LoadTest, HalfAScreenFillsRowsOneToTwelveAndHalfOfThirteen) {
  folder_.Write("QUILLMAR.OPN", Header(2000) + std::string(2000, 'x'));
  data::LoadScreenImage(con_, "QUILLMAR.OPN", image_);
  EXPECT_EQ(image_[pc::CellOffset(13, 40)], 'x');
  EXPECT_EQ(image_[pc::CellOffset(13, 41)], 0);
}

TEST_F(LoadTest, AMissingFileEndsTheRunWithFileNotFound) {
  const pc::RunEnd end = LoadExpectingEnd("QUILLMAR.OPN");
  EXPECT_NE(end.status, 0);
  EXPECT_NE(end.report.find("File not found"), std::string::npos) << end.report;
  EXPECT_NE(end.report.find("QUILLMAR.OPN"), std::string::npos) << end.report;
}

TEST_F(LoadTest, AFolderOfThatNameCountsAsMissing) {
  std::filesystem::create_directory(folder_ / "QUILLMAR.SCR");
  EXPECT_NE(LoadExpectingEnd("QUILLMAR.SCR").report.find("File not found"), std::string::npos);
}

TEST_F(LoadTest, AShortFileEndsTheRunWithBadFileMode) {
  for (const std::string& file : {std::string(), Header(4000).substr(0, 5),
                                  Header(4000) + Pattern(3000), Header(2000) + Pattern(1999)}) {
    folder_.Write("QUILLMAR.SCR", file);
    const pc::RunEnd end = LoadExpectingEnd("QUILLMAR.SCR");
    EXPECT_NE(end.status, 0);
    EXPECT_NE(end.report.find("Bad file mode"), std::string::npos) << file.size() << " bytes";
    EXPECT_NE(end.report.find("QUILLMAR.SCR"), std::string::npos);
  }
}

TEST(MonoConvert, FollowsTheRuleForEveryAttribute) {
  struct Case {
    int before, after;
  };
  const Case cases[] = {{30, 15},   {31, 15}, {23, 7},    {79, 15}, {156, 143},
                        {112, 112}, {24, 24}, {120, 120}, {0, 0},   {7, 7}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image = {'A', static_cast<std::uint8_t>(c.before)};
    data::MonoConvert(image, 1);
    EXPECT_EQ(image[1], c.after) << "attribute " << c.before;
    EXPECT_EQ(image[0], 'A');
  }
  // Converting twice changes nothing more.
  for (int a = 0; a < 256; ++a) {
    std::vector<std::uint8_t> once = {' ', static_cast<std::uint8_t>(a)};
    data::MonoConvert(once, 1);
    std::vector<std::uint8_t> twice = once;
    data::MonoConvert(twice, 1);
    EXPECT_EQ(once, twice) << a;
  }
}

TEST(MonoConvert, TouchesOnlyTheCellsCounted) {
  std::vector<std::uint8_t> image = {'a', 30, 'b', 30, 'c', 30};
  data::MonoConvert(image, 0);
  EXPECT_EQ(image, (std::vector<std::uint8_t>{'a', 30, 'b', 30, 'c', 30}));
  data::MonoConvert(image, 2);
  EXPECT_EQ(image, (std::vector<std::uint8_t>{'a', 15, 'b', 15, 'c', 30}));
}

// ---- The supplied pictures ----

std::filesystem::path BinaryDir() {
  const char* dir = std::getenv("QUILLMAR_BINARY_DIR");
  return dir ? dir : ".";
}
std::filesystem::path SourceDir() {
  const char* dir = std::getenv("QUILLMAR_SOURCE_DIR");
  return dir ? dir : ".";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RunTool(const std::vector<std::string>& argv) {
  return testing_support::RunProgram(argv, std::filesystem::current_path()).status;
}

class SuppliedPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_.machine().dos = pc::Dos(BinaryDir() / "data");
    ASSERT_TRUE(std::filesystem::exists(BinaryDir() / "data" / "QUILLMAR.SCR"))
        << "the build makes the pictures";
    data::LoadScreenImage(con_, "QUILLMAR.SCR", field_);
    data::LoadScreenImage(con_, "QUILLMAR.OPN", title_);
  }
  std::uint8_t Char(const pc::ScreenImage& s, int r, int c) { return s[pc::CellOffset(r, c)]; }
  std::uint8_t Attr(const pc::ScreenImage& s, int r, int c) { return s[pc::CellOffset(r, c) + 1]; }
  void ExpectPlainBlack(int row, int first, int last) {
    for (int c = first; c <= last; ++c) {
      EXPECT_EQ(Char(field_, row, c), ' ') << row << "," << c;
      EXPECT_EQ(Attr(field_, row, c), 0) << row << "," << c;
    }
  }

  hosts::HeadlessPc pc_;
  console::Console con_{pc_.machine()};
  pc::ScreenImage field_{};
  pc::ScreenImage title_{};
};

TEST_F(SuppliedPictureTest, ThePlayingFieldLeavesTheGamesAreasPlain) {
  for (int row : {3, 7, 8, 9, 10, 14, 15, 16, 20}) ExpectPlainBlack(row, 19, 58);
  ExpectPlainBlack(21, 19, 56);
  for (int row = 3; row <= 22; ++row) ExpectPlainBlack(row, 10, 10);
  ExpectPlainBlack(25, 1, 9);
  ExpectPlainBlack(25, 71, 79);
  for (int c = 34; c <= 53; ++c) {
    EXPECT_EQ(Char(field_, 24, c), 178);
    EXPECT_EQ(Attr(field_, 24, c), 0x4C) << "the InfoBar as each turn draws it";
  }
}

TEST_F(SuppliedPictureTest, ThePlayingFieldShowsTheSpinnerUnlit) {
  const char* slots[] = {" 100", " 250", " 100", " 500", " 100", " 750", " 250", " 100", "1000",
                         " 100", " 500", " 100", " 250", " 100", " 750", " 100", " 500", " 250"};
  for (int slot = 1; slot <= 18; ++slot) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Char(field_, slot + 3, 68 + k), slots[slot - 1][k]) << "slot " << slot;
      EXPECT_EQ(Attr(field_, slot + 3, 68 + k), 7) << "slot " << slot;
    }
  }
}

TEST_F(SuppliedPictureTest, TheTitleNamesTheKeys) {
  std::string row24;
  for (int c = 1; c <= 80; ++c) row24 += static_cast<char>(Char(title_, 24, c));
  EXPECT_NE(row24.find("Press any key"), std::string::npos) << row24;
  EXPECT_NE(row24.find("F1"), std::string::npos) << row24;
}

TEST_F(SuppliedPictureTest, DecompileGivesBackTheSourceText) {
  const auto tool = BinaryDir() / "tools" / "quillmar-screen" / "quillmar-screen";
  TempFolder out;
  for (const auto& [file, source] :
       {std::pair{"QUILLMAR.SCR", "playing-field.txt"}, std::pair{"QUILLMAR.OPN", "title.txt"}}) {
    const auto text = out / (std::string(file) + ".txt");
    ASSERT_EQ(RunTool({tool.string(), "decompile", (BinaryDir() / "data" / file).string(),
                       text.string()}),
              0);
    EXPECT_EQ(ReadFile(text), ReadFile(SourceDir() / "assets" / "pictures" / source)) << file;
  }
}

TEST(ScreenTool, RoundTripsAnyFileExactly) {
  const auto tool = BinaryDir() / "tools" / "quillmar-screen" / "quillmar-screen";
  TempFolder work;
  std::string bytes = Header(1234, 0xFD, 0xB000, 0x0042);
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>((i * 7919) % 256);  // every byte value
  bytes += "tail";
  work.Write("in.scr", bytes);
  ASSERT_EQ(
      RunTool({tool.string(), "decompile", (work / "in.scr").string(), (work / "in.txt").string()}),
      0);
  ASSERT_EQ(
      RunTool({tool.string(), "compile", (work / "in.txt").string(), (work / "out.scr").string()}),
      0);
  EXPECT_EQ(work.Read("out.scr"), bytes);

  // A broken text is refused with its line number.
  std::string text = work.Read("in.txt");
  text.replace(text.find("\nforeground\n") + 12, 1, "?");
  work.Write("bad.txt", text);
  EXPECT_NE(
      RunTool({tool.string(), "compile", (work / "bad.txt").string(), (work / "bad.scr").string()}),
      0);
  EXPECT_FALSE(std::filesystem::exists(work / "bad.scr"));
}

// What quillmar-screen refuses, and where its output goes.
TEST(ScreenTool, RefusesWhatIsNoScreenImageAndReportsFailedWrites) {
  const std::string tool =
      std::filesystem::absolute(BinaryDir() / "tools" / "quillmar-screen" / "quillmar-screen")
          .string();
  TempFolder work;
  const auto run = [&](std::vector<std::string> args, const std::string& out = {}) {
    args.insert(args.begin(), tool);
    return testing_support::RunProgram(args, work.path(), out);
  };
  work.Write("good.scr", Header(4000) + Pattern(4000));
  work.Write("no-marker.scr", Header(4000, 0x00) + Pattern(4000));
  ASSERT_EQ(mkfifo((work / "pipe.scr").c_str(), 0644), 0);
  {
    std::ofstream zeros(work / "zeros.scr", std::ios::binary);
    const std::string mb(1 << 20, '\0');
    for (int i = 0; i < 64; ++i) zeros << mb;
  }
  struct Case {
    const char* file;
    const char* words;
  };
  for (const Case& c : {Case{"no-marker.scr", "not a screen image file"},
                        Case{"/dev/zero", "a device, not a regular file"},
                        Case{"pipe.scr", "a FIFO, not a regular file"},
                        Case{"zeros.scr", "larger than a screen image file can be"}}) {
    SCOPED_TRACE(c.file);
    const auto r = run({"decompile", c.file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quillmar-screen: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
#if !defined(__SANITIZE_ADDRESS__)  // whose bookkeeping takes far more memory than the tool
    EXPECT_LT(r.max_rss_kb, 32 * 1024) << "read further than a picture can be";
#endif
  }
  // show and png refuse what decompile refuses, instead of drawing whatever the bytes say.
  for (const char* command : {"show", "png"}) {
    std::vector<std::string> args = {command, "no-marker.scr"};
    if (std::string_view(command) == "png") args.push_back("out.png");
    const auto r = run(args);
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("not a screen image file"), std::string::npos) << command << ": " << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(work / "out.png"));
  const auto to_full = run({"decompile", "good.scr", "-o", "/dev/full"});
  EXPECT_EQ(to_full.status, 1);
  EXPECT_NE(to_full.err.find("No space left on device"), std::string::npos) << to_full.err;
  const auto stdout_full = run({"decompile", "good.scr"}, "/dev/full");
  EXPECT_EQ(stdout_full.status, 1);
  EXPECT_NE(stdout_full.err.find("the standard output"), std::string::npos) << stdout_full.err;
  // Not a terminal: the characters alone, no escape sequences.
  const auto shown = run({"show", "good.scr"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), 25);
  EXPECT_EQ(run({"show", "--frob", "good.scr"}).status, 2);
  EXPECT_EQ(run({"--version"}).out.rfind("quillmar-screen ", 0), 0u);
}

}  // namespace
