// Where an installed game finds its folder: the environment variable, the current directory when it
// is a game folder, the player's own folder under the XDG data home, and the current directory as
// the last resort. Each case runs in a temporary tree with its own HOME and working directory.
#include "pc/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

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
