// The real game in a window on its own X server: the window shows exactly the renderer's picture
// of video memory, blinks at the VGA's rate, keeps the PC's 4:3 when resized or full screen, ends
// with the hang-up status on the close button, and makes letters by the BIOS Caps Lock rule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "e2e/short_game.h"
#include "hosts/window/picture_fit.h"
#include "support/temp_folder.h"
#include "window_xvfb.h"

namespace {

namespace fs = std::filesystem;
using window_xvfb::Presented;
using window_xvfb::WindowGame;

bool AtTitle(const Presented& p) {
  return p.RowHas(24, "Press any key");
}
bool AtSoundQuestion(const Presented& p) {
  return p.RowHas(3, "Do you want the sound on (Y/N)?");
}
bool AtPlayerCount(const Presented& p) {
  return p.RowHas(3, "How many players (1-4)?");
}
bool AtNameEditor(const Presented& p) {
  return p.RowHas(3, "Player #1");
}
bool AtTurnPrompt(const Presented& p) {
  return p.RowHas(3, ", hit any key to start spinner.");
}
bool AtSpinner(const Presented& p) {
  return p.RowHas(3, "Hit any key to stop spinner.");
}
// The four answers alone, before the question's lines.
bool AtPreview(const Presented& p) {
  return p.RowHas(7, "Answer ") && !p.RowHas(14, "Question ");
}
bool AtFreshBar(const Presented& p) {
  for (int row = 3; row <= 22; ++row) {
    if (p.page[pc::CellOffset(row, 10)] != 219) return false;
  }
  return p.RowHas(14, "Question ");
}
bool Correct(const Presented& p) {
  return p.RowHas(3, "CORRECT");
}
bool AtF5Offer(const Presented& p) {
  return p.RowHas(8, "F5 for correct answer");
}
bool Scored(const Presented& p) {
  return Correct(p) || AtF5Offer(p);
}

// The answer key of the question on the screen, from its first answer ("Answer nA"): question n's
// answer is "ABCD"[(n - 1) % 4].
std::string AnswerOf(const Presented& p) {
  const std::string row = p.Row(7);
  const std::size_t at = row.find("Answer ");
  const int n = at == std::string::npos ? 0 : std::atoi(row.c_str() + at + 7);
  return n > 0 ? std::string(1, static_cast<char>(short_game::LetterOf(n) - 'A' + 'a')) : "x";
}

class WindowGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = window_xvfb::MissingTools()) GTEST_SKIP() << *missing;
    x_ = std::make_unique<window_xvfb::Xvfb>(1600, 1200);
    ASSERT_TRUE(x_->running()) << "Xvfb did not start";
    short_game::SetUpFolder(folder_.path());
    // The supplied title and playing field, so that the pictures compared are the game's own.
    for (const char* picture : {"QUILLMAR.OPN", "QUILLMAR.SCR"}) {
      fs::copy_file(fs::path("data") / picture, folder_ / picture,
                    fs::copy_options::overwrite_existing);
    }
  }
  void Start() {
    game_ = std::make_unique<WindowGame>(*x_, folder_.path());
    ASSERT_TRUE(game_->started()) << "no window; the game said: "
                                  << short_game::ReadFile(game_->trace() / "output.log");
  }
  // From the title to the first turn's prompt, one player.
  void ToFirstTurn() {
    ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
    game_->Key("space");
    ASSERT_TRUE(game_->WaitForPrompt(AtSoundQuestion));
    game_->Key("n");
    ASSERT_TRUE(game_->WaitForPrompt(AtPlayerCount));
    game_->Key("1");
    ASSERT_TRUE(game_->WaitFor(AtNameEditor));
    game_->Key("a n n Return");
  }
  // From a turn prompt to the spinner's stop.
  void Spin() {
    ASSERT_TRUE(game_->WaitForPrompt(AtTurnPrompt));
    game_->Key("space");
    ASSERT_TRUE(game_->WaitFor(AtSpinner));
    game_->Key("space");
  }
  // The window as a shot equals the renderer's picture of the screen it showed.
  void ExpectExactPicture(const std::string& what) {
    window_xvfb::Image shot;
    Presented before, after;
    ASSERT_TRUE(game_->ShotBetween(shot, before, after)) << what;
    const auto differences = std::min(
        window_xvfb::Differences(shot, window_xvfb::Expected(before, shot.width, shot.height)),
        window_xvfb::Differences(shot, window_xvfb::Expected(after, shot.width, shot.height)));
    EXPECT_EQ(differences, 0u) << what << ": " << shot.width << " x " << shot.height;
  }
  // After an answer: whether it scored (true) or brought the F5 offer (false).
  bool ScoredRight() {
    EXPECT_TRUE(game_->WaitFor(Scored));
    const auto last = game_->Last();
    return last && Correct(*last);
  }

  testing_support::TempFolder folder_;
  std::unique_ptr<window_xvfb::Xvfb> x_;
  std::unique_ptr<WindowGame> game_;
};

TEST_F(WindowGameTest, CapsLockOffPicturesAndTheLetterTypedBeforeCapsLockOn) {
  Start();
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  ExpectExactPicture("the title");
  ToFirstTurn();
  // A letter typed during the first preview comes before the game's first CapsLockOn: a small
  // letter, wrong, as on the PC.
  Spin();
  ASSERT_TRUE(game_->WaitFor(AtPreview));
  game_->Key(AnswerOf(*game_->Last()));
  EXPECT_FALSE(ScoredRight());
  ASSERT_TRUE(game_->WaitForPrompt(AtF5Offer));
  game_->Key("space");
  // The second turn: the question on screen, then the plain letter, a capital since CapsLockOn.
  Spin();
  ASSERT_TRUE(game_->WaitFor(AtFreshBar));
  ExpectExactPicture("a question turn");
  game_->Key(AnswerOf(*game_->Last()));
  EXPECT_TRUE(ScoredRight());
  // A hang-up at a prompt where nothing blinks (the game sleeps with no deadline) ends the run.
  ASSERT_TRUE(game_->WaitForPrompt(AtTurnPrompt, std::chrono::seconds(60)));
  ASSERT_EQ(kill(game_->pid(), SIGHUP), 0);
  EXPECT_EQ(game_->WaitForExit(), 128 + SIGHUP);
}

TEST_F(WindowGameTest, CapsLockOnFromTheStartGivesCapitalsAndShiftSmallLetters) {
  ASSERT_EQ(std::system(("DISPLAY=" + x_->display() + " xdotool key Caps_Lock").c_str()), 0);
  Start();
  ToFirstTurn();
  Spin();
  ASSERT_TRUE(game_->WaitFor(AtFreshBar));
  game_->Key(AnswerOf(*game_->Last()));
  EXPECT_TRUE(ScoredRight()) << "plain letter with Caps Lock on";
  ASSERT_TRUE(game_->WaitForPrompt(AtTurnPrompt, std::chrono::seconds(60)));
  Spin();
  ASSERT_TRUE(game_->WaitFor(AtFreshBar));
  game_->Key("shift+" + AnswerOf(*game_->Last()));
  EXPECT_FALSE(ScoredRight()) << "Shift with Caps Lock on gives a small letter";
}

TEST_F(WindowGameTest, AnInstallationErrorStandsUntilAKey) {
  fs::remove(folder_ / "QUILLMAR.ANS");
  Start();
  // The bank is first read after the title.
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  game_->Key("space");
  ASSERT_TRUE(game_->WaitFor(
      [](const Presented& p) { return p.RowHas(2, "QUILLMAR has not been properly installed."); }));
  // The run is over, but the window goes on showing the box as the PC left it.
  ExpectExactPicture("the installation error");
  game_->Key("space");
  EXPECT_EQ(game_->WaitForExit(), 0) << short_game::ReadFile(game_->trace() / "output.log");
}

TEST_F(WindowGameTest, WithoutATerminalADisplayGetsTheWindowUnlessTheTerminalIsChosen) {
  {
    WindowGame chosen_by_the_game(*x_, folder_.path(), "");
    EXPECT_TRUE(chosen_by_the_game.started());
    EXPECT_TRUE(chosen_by_the_game.WaitForPrompt(AtTitle));
  }
  testing_support::TempFolder elsewhere;  // a trace of its own
  WindowGame terminal(*x_, elsewhere.path(), "terminal");
  EXPECT_FALSE(terminal.started());
  EXPECT_EQ(terminal.WaitForExit(), 1);  // standard input is no terminal
}

// F1 on a help page: the manual in a terminal window of its own, the page closing when that ends;
// without a terminal program the game says why on stderr and the page just closes.
TEST_F(WindowGameTest, TheManualOpensInATerminalWindowOrTheGameSaysWhyNot) {
  fs::copy_file(fs::path(std::getenv("QUILLMAR_SOURCE_DIR")) / "man" / "quillmar.6",
                folder_ / "quillmar.6");
  const testing_support::TempFolder bin;
  const fs::path asked = bin.path() / "asked";
  {
    std::ofstream script(bin.path() / "x-terminal-emulator");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << asked.string() << "\n";
  }
  fs::permissions(bin.path() / "x-terminal-emulator", fs::perms::owner_all);
  const auto help_and_manual = [&](const std::vector<std::string>& environment) {
    game_ = std::make_unique<WindowGame>(*x_, folder_.path(), "window", environment);
    ASSERT_TRUE(game_->started());
    ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
    game_->Key("F1");
    ASSERT_TRUE(
        game_->WaitForPrompt([](const Presented& p) { return p.RowHas(1, "Starting the game"); }));
    game_->Key("F1");
    ASSERT_TRUE(game_->WaitForPrompt(
        [](const Presented& p) { return AtTitle(p) && !p.RowHas(1, "Starting the game"); }));
  };

  help_and_manual({"PATH=" + bin.path().string() + ":/usr/bin:/bin"});
  // The installed page where there is one, else the folder's copy.
  const std::string command = short_game::ReadFile(asked);
  EXPECT_TRUE(command == "-e\nman\n6\nquillmar\n" ||
              command == "-e\nman\n-l\n" + (folder_ / "quillmar.6").string() + "\n")
      << command;
  game_.reset();
  fs::remove_all(folder_ / "trace");  // the next game's screens alone

  const testing_support::TempFolder empty;
  help_and_manual({"PATH=" + empty.path().string()});
  EXPECT_NE(short_game::ReadFile(game_->trace() / "output.log")
                .find("the manual needs a terminal window (x-terminal-emulator)"),
            std::string::npos);
}

TEST_F(WindowGameTest, TheDisplayGoingAwayEndsTheRunAsAHangUp) {
  Start();
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  x_->Stop();
  EXPECT_EQ(game_->WaitForExit(), 128 + SIGHUP);
}

// Another program keeps the folder's lock while the start saves its new order: the window says
// that the game waits, and Esc stops the wait, ending the run as a failure with nothing written.
TEST_F(WindowGameTest, AHeldLockIsToldAndEscStopsTheWait) {
  short_game::WriteFile(folder_ / "QUILLMAR.CFG",
                        short_game::CursorBytes(0));  // the start shuffles
  const std::string order = short_game::ReadFile(folder_ / "QUILLMAR.QUE");
  const int held = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Start();
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  game_->Key("space");
  EXPECT_TRUE(game_->WaitFor([](const Presented& p) {
    return p.RowHas(25, "Waiting for another game to save in this folder");
  }));
  game_->Key("Escape");
  EXPECT_EQ(game_->WaitForExit(), 1);
  ::close(held);
  EXPECT_EQ(short_game::ReadFile(folder_ / "QUILLMAR.QUE"), order);
  EXPECT_EQ(short_game::ReadFile(folder_ / "QUILLMAR.CFG"), short_game::CursorBytes(0));
}

TEST_F(WindowGameTest, AnotherClientDestroyingTheWindowEndsTheRunAsAHangUp) {
  Start();
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  ASSERT_TRUE(game_->Destroy());
  EXPECT_EQ(game_->WaitForExit(), 128 + SIGHUP);
}

// The presents logged while one screen stood: time (ms) and cursor phase.
std::vector<std::pair<double, int>> CursorPresents(const fs::path& log, std::uint32_t from) {
  std::ifstream in(log);
  std::vector<std::pair<double, int>> out;
  std::string word;
  std::uint32_t number;
  long long nanos;
  int text, cursor;
  while (in >> word >> number >> nanos >> text >> cursor) {
    if (number > from) out.push_back({static_cast<double>(nanos) / 1e6, cursor});
  }
  return out;
}

TEST_F(WindowGameTest, BlinksAtTheVgaRateKeepsTheAspectAndClosesAsAHangUp) {
  window_xvfb::FullScreenManager manager(x_->display());
  ASSERT_TRUE(manager.running());
  Start();
  EXPECT_EQ(game_->IconSize(), (std::pair<long, long>{48, 48})) << "the football icon";
  const std::string folder_before = short_game::ReadFile(folder_ / "QUILLMAR.WIN") +
                                    short_game::ReadFile(folder_ / "QUILLMAR.QUE");
  ASSERT_TRUE(game_->WaitForPrompt(AtTitle));
  game_->Key("space");
  ASSERT_TRUE(game_->WaitForPrompt(AtSoundQuestion));
  game_->Key("n");
  ASSERT_TRUE(game_->WaitForPrompt(AtPlayerCount));
  game_->Key("1");
  ASSERT_TRUE(game_->WaitFor(AtNameEditor));

  // The cursor of the name editor blinks: phases alternate every 8 frames of 70 Hz (114 ms).
  const std::uint32_t first = game_->Last()->number;
  // The screen file of a present is in place just before its line in the log: wait for the lines.
  const fs::path log = game_->trace() / "presents.log";
  ASSERT_TRUE(
      game_->WaitFor([&](const Presented&) { return CursorPresents(log, first).size() >= 12; }));
  const auto presents = CursorPresents(log, first);
  ASSERT_GE(presents.size(), 12u);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < presents.size(); ++i) {
    EXPECT_NE(presents[i].second, presents[i - 1].second) << "present " << i;
    gaps.push_back(presents[i].first - presents[i - 1].first);
  }
  std::sort(gaps.begin(), gaps.end());
  EXPECT_NEAR(gaps[gaps.size() / 2], 8000.0 / 70, 15.0) << "median gap, ms";

  // Resized, and full screen with Alt+Enter: the picture keeps 4:3, pixel for pixel.
  ASSERT_TRUE(game_->Resize(1000, 600));
  ASSERT_TRUE(game_->WaitFor([&](const Presented&) {
    const auto shot = game_->Shot();
    return shot && shot->width == 1000 && shot->height == 600;
  }));
  ExpectExactPicture("resized to 1000 x 600");
  game_->Key("alt+Return");
  ASSERT_TRUE(game_->WaitFor([&](const Presented&) {
    const auto shot = game_->Shot();
    return shot && shot->width == 1600 && shot->height == 1200;
  }));
  ExpectExactPicture("full screen");

  // The close button: the hang-up status, every file whole and no temporary file left.
  ASSERT_TRUE(game_->Close());
  EXPECT_EQ(game_->WaitForExit(), 128 + SIGHUP);
  EXPECT_EQ(short_game::ReadFile(folder_ / "QUILLMAR.WIN") +
                short_game::ReadFile(folder_ / "QUILLMAR.QUE"),
            folder_before);
  EXPECT_EQ(short_game::ReadFile(folder_ / "QUILLMAR.CFG").size(), 2u);
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.starts_with("QUILLMAR.") || name == "trace") << name;
  }
}

TEST(PictureFit, FourByThreeAtWholeScalesOrLetterboxed) {
  const struct {
    int width, height;
    hosts::PictureRect rect;
  } cases[] = {
      {720, 540, {0, 0, 720, 540}},      // the first window
      {1000, 600, {140, 30, 720, 540}},  // between scales: the whole one, centred
      {1600, 1200, {80, 60, 1440, 1080}},
      {3840, 2160, {480, 0, 2880, 2160}},  // a 4K screen: scale 4
      {640, 480, {0, 0, 640, 480}},        // too small for scale 1: the largest 4:3
      {400, 400, {0, 50, 400, 300}},
      {800, 300, {200, 0, 400, 300}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hosts::FitPicture(c.width, c.height), c.rect) << c.width << " x " << c.height;
  }
  // Scaling by whole numbers repeats every pixel exactly.
  std::vector<std::uint8_t> image(720 * 400 * 3);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 % 251);
  std::vector<std::uint8_t> scaled;
  hosts::ScalePicture(image, 1440, 800, scaled);
  for (int y : {0, 1, 2, 799}) {
    for (int x : {0, 1, 2, 1439}) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(scaled[(static_cast<std::size_t>(y) * 1440 + x) * 3 + c],
                  image[(static_cast<std::size_t>(y / 2) * 720 + x / 2) * 3 + c]);
      }
    }
  }
}

}  // namespace
