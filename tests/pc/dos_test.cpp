// Where an installed game finds its folder: the environment variable, the current directory when it
// is a game folder, the player's own folder under the XDG data home, and the current directory as
// the last resort. Each case runs in a temporary tree with its own HOME and working directory.
#include "pc/dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

enum class Where { kQuillmarDir, kCurrent, kDataHome, kHomeDefault };

struct FolderCase {
  const char* name;
  std::optional<std::string> quillmar_dir;  // "@" stands for the tree's own named folder
  const char* file_in_current;              // a file put in the current directory, or nullptr
  std::optional<std::string> data_home;     // "@" stands for the tree's data home
  bool data_home_folder_exists;             // <data home>/quillmar
  bool home_default_exists;                 // ~/.local/share/quillmar
  Where expected;
};

class GameFolderTest : public ::testing::TestWithParam<FolderCase> {
 protected:
  GameFolderTest() : saved_cwd_(fs::current_path()) {
    for (const char* sub : {"home", "data", "work", "named"}) fs::create_directories(tree_ / sub);
  }
  ~GameFolderTest() override { fs::current_path(saved_cwd_); }

  fs::path Expected(const FolderCase& c) const {
    switch (c.expected) {
      case Where::kQuillmarDir:
        return *Resolve(c.quillmar_dir, tree_ / "named");
      case Where::kCurrent:
        return fs::canonical(tree_ / "work");
      case Where::kDataHome:
        return tree_ / "data" / "quillmar";
      case Where::kHomeDefault:
        return tree_ / "home" / ".local" / "share" / "quillmar";
    }
    return {};
  }

  std::optional<std::string> Resolve(const std::optional<std::string>& value,
                                     const fs::path& own) const {
    if (value && *value == "@") return own.string();
    return value;
  }

  TempFolder tree_;
  fs::path saved_cwd_;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
  *os << c.name;
}

TEST_P(GameFolderTest, ChoosesTheFirstPlaceThatApplies) {
  const FolderCase& c = GetParam();
  const ScopedEnv home("HOME", (tree_ / "home").string());
  const ScopedEnv dir("QUILLMAR_DIR", Resolve(c.quillmar_dir, tree_ / "named"));
  const ScopedEnv data("XDG_DATA_HOME", Resolve(c.data_home, tree_ / "data"));
  if (c.file_in_current) tree_.Write(std::string("work/") + c.file_in_current, "x");
  if (c.data_home_folder_exists) fs::create_directories(tree_ / "data" / "quillmar");
  if (c.home_default_exists) fs::create_directories(tree_ / "home" / ".local/share/quillmar");
  fs::current_path(tree_ / "work");

  EXPECT_EQ(pc::Dos::GameFolderFromEnvironment(), Expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Places, GameFolderTest,
    ::testing::Values(
        // QUILLMAR_DIR wins over everything, even a folder that does not exist.
        FolderCase{"NamedFolder", "@", "QUILLMAR.ANS", std::nullopt, false, true,
                   Where::kQuillmarDir},
        FolderCase{"NamedFolderThatIsMissing", "/nonexistent/quillmar", nullptr, std::nullopt,
                   false, true, Where::kQuillmarDir},
        // An empty QUILLMAR_DIR counts as unset.
        FolderCase{"EmptyNameIsUnset", "", nullptr, std::nullopt, false, true, Where::kHomeDefault},
        // Any one of the game's files makes the current directory the game folder.
        FolderCase{"CurrentWithTheBank", std::nullopt, "QUILLMAR.ANS", std::nullopt, false, true,
                   Where::kCurrent},
        FolderCase{"CurrentWithTheCursorOnly", std::nullopt, "QUILLMAR.CFG", "@", true, true,
                   Where::kCurrent},
        FolderCase{"CurrentWithAPicture", std::nullopt, "QUILLMAR.SCR", std::nullopt, false, true,
                   Where::kCurrent},
        // The high scores alone do not: the game writes them wherever it played.
        FolderCase{"HighScoresAloneDoNotCount", std::nullopt, "QUILLMAR.WIN", std::nullopt, false,
                   true, Where::kHomeDefault},
        FolderCase{"NamesAreCaseSensitive", std::nullopt, "quillmar.ans", std::nullopt, false, true,
                   Where::kHomeDefault},
        FolderCase{"DataHomeFolder", std::nullopt, nullptr, "@", true, true, Where::kDataHome},
        // With XDG_DATA_HOME set the default place is not looked at.
        FolderCase{"DataHomeSetButNoFolder", std::nullopt, nullptr, "@", false, true,
                   Where::kCurrent},
        // A relative XDG_DATA_HOME is ignored, as if unset.
        FolderCase{"RelativeDataHomeIgnored", std::nullopt, nullptr, "data", false, true,
                   Where::kHomeDefault},
        FolderCase{"EmptyDataHomeIgnored", std::nullopt, nullptr, "", false, true,
                   Where::kHomeDefault},
        FolderCase{"NothingAnywhere", std::nullopt, nullptr, std::nullopt, false, false,
                   Where::kCurrent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerFolder, FollowsXdgDataHomeThenHome) {
  {
    const ScopedEnv home("HOME", "/home/jo");
    const ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(pc::Dos::PlayerFolder(), fs::path("/home/jo/.local/share/quillmar"));
    EXPECT_EQ(pc::Dos::PlayerFolderName(), "~/.local/share/quillmar");
  }
  {
    const ScopedEnv home("HOME", "/home/jo");
    const ScopedEnv data("XDG_DATA_HOME", "/srv/games");
    EXPECT_EQ(pc::Dos::PlayerFolder(), fs::path("/srv/games/quillmar"));
    EXPECT_EQ(pc::Dos::PlayerFolderName(), "$XDG_DATA_HOME/quillmar");
  }
  {
    const ScopedEnv home("HOME", std::nullopt);
    const ScopedEnv data("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(pc::Dos::PlayerFolder(), fs::path());
    EXPECT_EQ(pc::Dos::PlayerFolderName(), "~/.local/share/quillmar");
  }
}

}  // namespace

// PathOf puts the path together as one string; it must name what folder / name names.
TEST(DosPathOf, NamesWhatFolderSlashNameNames) {
  for (const char* folder : {"", "/", "/games", "/games/", "games", ".", "a/b/../c"}) {
    for (const char* name : {"QUILLMAR.ANS", "man/quillmar.6", "/elsewhere/QUILLMAR.WIN", ""}) {
      const pc::Dos dos(folder);
      EXPECT_EQ(dos.PathOf(name), std::filesystem::path(folder) / name)
          << "folder \"" << folder << "\", name \"" << name << "\"";
      EXPECT_EQ(dos.PathOf(name).native(), (std::filesystem::path(folder) / name).native());
    }
  }
}

// ---- Setting up a game folder from the supplied data ----
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;
namespace fs = std::filesystem;

// A supplied file of the form the game reads, holding `text`: a picture's header and its 4000
// bytes, a bank of 40 records, a manual page as it is.
std::string Form(std::string_view name, std::string_view text) {
  std::string bytes;
  std::size_t size = text.size();
  if (name == "QUILLMAR.SCR" || name == "QUILLMAR.OPN") {
    bytes = std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7);
    size = 4000;
  } else if (name == "QUILLMAR.ANS") {
    bytes = std::string("\x28\x00", 2);
    size = 40 * 205;
  }
  std::string body(text);
  body.resize(std::max(size, body.size()), ' ');
  return bytes + body;
}

// A supplied-data folder with small stand-ins for the pictures, the bank and the manual page.
class SetUpTest : public ::testing::Test {
 protected:
  SetUpTest() {
    for (const char* name : {"QUILLMAR.SCR", "QUILLMAR.OPN", "QUILLMAR.ANS", "quillmar.6"})
      Put(std::string("supplied/") + name, Form(name, std::string("supplied ") + name));
  }
  // A file of the tree, its folders made as needed.
  void Put(const std::string& name, std::string_view bytes) const {
    fs::create_directories((tree_ / name).parent_path());
    tree_.Write(name, bytes);
  }
  fs::path Supplied() const { return tree_ / "supplied"; }
  // An upgrade: a supplied file with new bytes, dated later than every copy made so far.
  void Upgrade(std::string_view name, std::string_view text) const {
    Put("supplied/" + std::string(name), Form(name, text));
    fs::last_write_time(Supplied() / name,
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
  }
  fs::path Folder() const { return tree_ / "home/.local/share/quillmar"; }
  std::string InFolder(std::string_view name) const {
    return tree_.Read("home/.local/share/quillmar/" + std::string(name));
  }
  void PutInFolder(std::string_view name, std::string_view bytes) const {
    Put("home/.local/share/quillmar/" + std::string(name), bytes);
  }
  static std::string Actions(const pc::SetUpResult& result) {
    std::string out;
    for (const pc::SetUpStep& step : result.steps) {
      static const char* const kNames[] = {"supplied", "unchanged", "fresh",
                                           "kept",     "no-bank",   "shared"};
      out += std::string(kNames[step.action]) + " " + step.name + "; ";
    }
    return out;
  }

  TempFolder tree_;
};

TEST_F(SetUpTest, FillsANewFolderThenKeepsThePlayersFiles) {
  pc::SetUpResult first = pc::Dos::SetUpFolder(Folder(), Supplied(), {});
  ASSERT_FALSE(first.error) << first.error->Message();
  EXPECT_EQ(InFolder("QUILLMAR.SCR"), Form("QUILLMAR.SCR", "supplied QUILLMAR.SCR"));
  EXPECT_EQ(InFolder("quillmar.6"), Form("quillmar.6", "supplied quillmar.6"));
  EXPECT_EQ(InFolder("QUILLMAR.CFG"), std::string(2, '\0'));
  EXPECT_EQ(InFolder("QUILLMAR.QUE"), "");
  EXPECT_FALSE(fs::exists(Folder() / "QUILLMAR.WIN")) << "the game makes the high scores";

  // The player has played; then a newer bank is installed.
  PutInFolder("QUILLMAR.CFG", std::string("\x07\x00rest", 6));
  PutInFolder("QUILLMAR.QUE", "order");
  PutInFolder("QUILLMAR.WIN", "scores");
  PutInFolder("QUILLMAR.WRX", "relaxed scores");
  Put("supplied/QUILLMAR.ANS", Form("QUILLMAR.ANS", "a newer bank"));
  pc::SetUpResult second = pc::Dos::SetUpFolder(Folder(), Supplied(), {});
  ASSERT_FALSE(second.error) << second.error->Message();
  EXPECT_EQ(Actions(second),
            "unchanged QUILLMAR.SCR; unchanged QUILLMAR.OPN; supplied QUILLMAR.ANS; "
            "unchanged quillmar.6; kept QUILLMAR.CFG; kept QUILLMAR.QUE; kept QUILLMAR.WIN; "
            "kept QUILLMAR.WRX; ");
  EXPECT_EQ(InFolder("QUILLMAR.WRX"), "relaxed scores");
  EXPECT_EQ(InFolder("QUILLMAR.ANS"), Form("QUILLMAR.ANS", "a newer bank"));
  EXPECT_EQ(InFolder("QUILLMAR.CFG"), std::string("\x07\x00rest", 6));
  EXPECT_EQ(InFolder("QUILLMAR.QUE"), "order");
  EXPECT_EQ(InFolder("QUILLMAR.WIN"), "scores");
}

TEST_F(SetUpTest, ResetStartsAFreshOrderAndForgetsTheScores) {
  PutInFolder("QUILLMAR.CFG", "\x07\x00");
  PutInFolder("QUILLMAR.QUE", "order");
  PutInFolder("QUILLMAR.WIN", "scores");
  PutInFolder("QUILLMAR.WRX", "relaxed scores");
  pc::FolderSetUp how;
  how.reset = true;
  pc::SetUpResult result = pc::Dos::SetUpFolder(Folder(), Supplied(), how);
  ASSERT_FALSE(result.error) << result.error->Message();
  EXPECT_EQ(InFolder("QUILLMAR.CFG"), std::string(2, '\0'));
  EXPECT_EQ(InFolder("QUILLMAR.QUE"), "");
  EXPECT_EQ(InFolder("QUILLMAR.WIN"), "");
  EXPECT_EQ(InFolder("QUILLMAR.WRX"), "");
}

TEST_F(SetUpTest, RefreshingReplacesOnlyCopiesOlderThanTheInstalledFiles) {
  ASSERT_FALSE(pc::Dos::SetUpFolder(Folder(), Supplied(), {}).error);
  fs::remove(Folder() / "QUILLMAR.CFG");
  PutInFolder("QUILLMAR.ANS", "the player's own questions");  // made after the installation
  Upgrade("QUILLMAR.SCR", "a newer picture");
  const auto opn_time = fs::last_write_time(Folder() / "QUILLMAR.OPN");

  pc::FolderSetUp how;
  how.refresh_only = true;
  pc::SetUpResult result = pc::Dos::SetUpFolder(Folder(), Supplied(), how);
  ASSERT_FALSE(result.error) << result.error->Message();
  EXPECT_EQ(InFolder("QUILLMAR.SCR"), Form("QUILLMAR.SCR", "a newer picture"));
  EXPECT_EQ(fs::last_write_time(Folder() / "QUILLMAR.SCR"),
            fs::last_write_time(Supplied() / "QUILLMAR.SCR"))
      << "the copy does not carry the installed file's time";
  EXPECT_EQ(InFolder("QUILLMAR.ANS"), "the player's own questions");
  EXPECT_EQ(fs::last_write_time(Folder() / "QUILLMAR.OPN"), opn_time) << "rewritten unchanged";
  EXPECT_FALSE(fs::exists(Folder() / "QUILLMAR.CFG")) << "refreshing makes none of the player's";

  // A later upgrade of the bank replaces the player's bank after all.
  Upgrade("QUILLMAR.ANS", "the next version's bank");
  result = pc::Dos::SetUpFolder(Folder(), Supplied(), how);
  ASSERT_FALSE(result.error) << result.error->Message();
  EXPECT_EQ(InFolder("QUILLMAR.ANS"), Form("QUILLMAR.ANS", "the next version's bank"));
}

TEST_F(SetUpTest, MissingPicturesLeaveTheFolderUnmadeAMissingBankIsANote) {
  fs::remove(Supplied() / "QUILLMAR.OPN");
  pc::SetUpResult result = pc::Dos::SetUpFolder(Folder(), Supplied(), {});
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->path, Supplied() / "QUILLMAR.OPN");
  EXPECT_FALSE(fs::exists(Folder()));

  Put("supplied/QUILLMAR.OPN", Form("QUILLMAR.OPN", "title"));
  fs::remove(Supplied() / "QUILLMAR.ANS");
  result = pc::Dos::SetUpFolder(Folder(), Supplied(), {});
  ASSERT_FALSE(result.error) << result.error->Message();
  EXPECT_NE(Actions(result).find("no-bank QUILLMAR.ANS"), std::string::npos) << Actions(result);
  EXPECT_FALSE(fs::exists(Folder() / "QUILLMAR.ANS"));
}

// Supplied files are copied whole, and only when the game can read them: anything else fails
// before the folder is made.
TEST_F(SetUpTest, SuppliedFilesTheGameCannotReadAreRefused) {
  struct Bad {
    const char* name;
    std::string bytes;
    const char* said;
  };
  const std::string picture = Form("QUILLMAR.SCR", "");
  const Bad bad[] = {
      {"QUILLMAR.SCR", picture.substr(0, 3000), "not a screen image"},
      {"QUILLMAR.OPN", "", "not a screen image"},
      {"QUILLMAR.ANS", std::string("\x28\x00", 2) + std::string(205 * 39, 'q'), "cut short"},
      {"QUILLMAR.ANS", std::string("\x05\x00", 2) + std::string(205 * 5, 'q'), "40 to 600"},
      {"QUILLMAR.ANS", Form("QUILLMAR.ANS", "") + std::string((16 << 20), 'x'), "16 MiB"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.said);
    const std::string good = tree_.Read(std::string("supplied/") + b.name);
    Put(std::string("supplied/") + b.name, b.bytes);
    const pc::SetUpResult result = pc::Dos::SetUpFolder(Folder(), Supplied(), {});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->path, Supplied() / b.name);
    EXPECT_NE(result.error->Message().find(b.said), std::string::npos) << result.error->Message();
    EXPECT_FALSE(fs::exists(Folder()));
    Put(std::string("supplied/") + b.name, good);
  }
}

// A neighbour who may write the folder plants a link where the set-up writes: at one of the
// files' names (a case each), and at every name a temporary copy had in earlier versions. The
// files outside stay as they were; a link in place of a file is refused, not followed.
class PlantedLinkTest : public SetUpTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlantedLinkTest, NothingOutsideTheFolderChanges) {
  const std::string planted = GetParam();
  const std::vector<std::string> names = {"QUILLMAR.SCR", "QUILLMAR.OPN", "QUILLMAR.ANS",
                                          "quillmar.6",   "QUILLMAR.CFG", "QUILLMAR.QUE",
                                          "QUILLMAR.WIN"};
  fs::create_directories(Folder());
  std::vector<fs::path> targets;
  auto plant = [&](const std::string& link) {
    const fs::path target = tree_ / ("outside/" + link);
    Put("outside/" + link, "outside " + link);
    fs::create_symlink(target, Folder() / link);
    targets.push_back(target);
  };
  for (const std::string& name : names) plant("." + name + ".new");
  if (planted != "none") plant(planted);

  pc::FolderSetUp how;
  how.reset = true;  // so that the player's files are written too
  pc::SetUpResult result = pc::Dos::SetUpFolder(Folder(), Supplied(), how);

  for (const fs::path& target : targets) {
    EXPECT_EQ(tree_.Read(fs::relative(target, tree_.path()).string()),
              "outside " + target.filename().string());
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tree_ / "outside"), fs::directory_iterator()),
            static_cast<long>(targets.size()))
      << "a file was made outside the folder";
  if (planted == "none") {
    EXPECT_FALSE(result.error) << result.error->Message();
  } else {
    ASSERT_TRUE(result.error) << "a link in place of " << planted << " was written through";
    EXPECT_EQ(result.error->path.filename(), planted);
    EXPECT_TRUE(fs::is_symlink(Folder() / planted));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedLinkTest,
                         ::testing::Values("none", "QUILLMAR.SCR", "QUILLMAR.OPN", "QUILLMAR.ANS",
                                           "quillmar.6", "QUILLMAR.CFG", "QUILLMAR.QUE",
                                           "QUILLMAR.WIN"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

// What the game does before it plays, for the player's own folder.
class PrepareTest : public SetUpTest {
 protected:
  PrepareTest()
      : saved_cwd_(fs::current_path()),
        home_("HOME", (tree_ / "home").string()),
        data_home_("XDG_DATA_HOME", std::nullopt),
        dir_("QUILLMAR_DIR", std::nullopt),
        supplied_("QUILLMAR_SUPPLIED_DATA", Supplied().string()) {
    fs::create_directories(tree_ / "work");
    fs::current_path(tree_ / "work");
  }
  ~PrepareTest() override { fs::current_path(saved_cwd_); }

  fs::path saved_cwd_;
  ScopedEnv home_, data_home_, dir_, supplied_;
};

TEST_F(PrepareTest, MakesTheOwnFolderOnTheFirstStart) {
  const pc::Dos::Prepared prepared = pc::Dos::PrepareGameFolder();
  ASSERT_FALSE(prepared.error) << prepared.error->Message();
  EXPECT_EQ(prepared.folder, Folder());
  EXPECT_EQ(InFolder("QUILLMAR.OPN"), Form("QUILLMAR.OPN", "supplied QUILLMAR.OPN"));
  EXPECT_EQ(InFolder("QUILLMAR.CFG"), std::string(2, '\0'));
  EXPECT_TRUE(fs::is_empty(tree_ / "work"));
}

TEST_F(PrepareTest, AfterAnUpgradeBringsTheSuppliedFilesUpToDateAndKeepsThePlayers) {
  ASSERT_FALSE(pc::Dos::SetUpFolder(Folder(), Supplied(), {}).error);
  PutInFolder("QUILLMAR.CFG", std::string("\x05\x00", 2));
  PutInFolder("QUILLMAR.QUE", "order");
  PutInFolder("QUILLMAR.WIN", "scores");
  Upgrade("QUILLMAR.SCR", "the new playing field");
  Upgrade("QUILLMAR.ANS", "the new bank");

  const pc::Dos::Prepared prepared = pc::Dos::PrepareGameFolder();
  ASSERT_FALSE(prepared.error) << prepared.error->Message();
  EXPECT_EQ(prepared.folder, Folder());
  EXPECT_EQ(InFolder("QUILLMAR.SCR"), Form("QUILLMAR.SCR", "the new playing field"));
  EXPECT_EQ(InFolder("QUILLMAR.ANS"), Form("QUILLMAR.ANS", "the new bank"));
  EXPECT_EQ(InFolder("QUILLMAR.CFG"), std::string("\x05\x00", 2));
  EXPECT_EQ(InFolder("QUILLMAR.QUE"), "order");
  EXPECT_EQ(InFolder("QUILLMAR.WIN"), "scores");
}

TEST_F(PrepareTest, AGameFolderHereOrNamedIsLeftAlone) {
  Put("work/QUILLMAR.ANS", "a bank here");
  EXPECT_EQ(pc::Dos::PrepareGameFolder().folder, fs::canonical(tree_ / "work"));
  {
    const ScopedEnv named("QUILLMAR_DIR", (tree_ / "named").string());
    fs::remove(tree_ / "work/QUILLMAR.ANS");
    EXPECT_EQ(pc::Dos::PrepareGameFolder().folder, tree_ / "named");
  }
  EXPECT_FALSE(fs::exists(Folder())) << "the own folder was made though the game plays elsewhere";
  EXPECT_FALSE(fs::exists(tree_ / "named"));
}

// A refresh that cannot replace a copy (here a link a neighbour put in its place; on a full disk
// the same) leaves that copy as it was and the game plays with the folder as it is.
TEST_F(PrepareTest, AFailedRefreshIsAWarningAndTheFolderPlays) {
  ASSERT_FALSE(pc::Dos::SetUpFolder(Folder(), Supplied(), {}).error);
  const std::string old_field = InFolder("QUILLMAR.SCR");
  Put("elsewhere/field", old_field);
  fs::remove(Folder() / "QUILLMAR.SCR");
  fs::create_symlink(tree_ / "elsewhere/field", Folder() / "QUILLMAR.SCR");
  Upgrade("QUILLMAR.SCR", "the new playing field");

  const pc::Dos::Prepared prepared = pc::Dos::PrepareGameFolder();
  EXPECT_FALSE(prepared.error) << prepared.error->Message();
  ASSERT_TRUE(prepared.refresh_failed);
  EXPECT_EQ(prepared.refresh_failed->path, Folder() / "QUILLMAR.SCR");
  EXPECT_EQ(prepared.folder, Folder());
  EXPECT_EQ(InFolder("QUILLMAR.SCR"), old_field);
}

TEST_F(PrepareTest, AFailedSetUpIsReported) {
  Put("home/.local", "a file where a folder must be");
  const pc::Dos::Prepared prepared = pc::Dos::PrepareGameFolder();
  ASSERT_TRUE(prepared.error);
  EXPECT_EQ(prepared.folder, fs::canonical(tree_ / "work"));
}

}  // namespace
