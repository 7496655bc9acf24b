// End to end in tmux: the real game is ended by SIGINT, SIGTERM or SIGHUP at the title, in the name
// editor, in the spinner and in the answer wait, and by a fatal error; each time the shell gets
// the exit status the signal means and its terminal back as it was (line editing and echo, the
// same stty settings, the primary screen, the cursor shown, normal cursor keys). Every step waits
// for the screen it expects, with a generous limit. While the window is too small or the game is
// suspended, the countdown stands still; a screen the game ends on stays behind as text. Skipped
// where tmux is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/game_folder.h"
#include "support/game_pty.h"
#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
namespace gf = game_folder;

using Ran = testing_support::CommandRun;
using testing_support::RunCommand;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Tmux : public testing_support::TmuxSession {
 public:
  explicit Tmux(const std::string& environment)
      : testing_support::TmuxSession("tmux-256color", environment, "game", game_pty::kLimit) {}

  // The game, as a child of the pane's shell; -1 when it is not running.
  pid_t GamePid() { return ChildNamed("quillmar"); }
};

enum class Place { kTitle, kNameEditor, kSpinner, kAnswerWait };

std::string PlaceName(Place place) {
  switch (place) {
    case Place::kTitle:
      return "Title";
    case Place::kNameEditor:
      return "NameEditor";
    case Place::kSpinner:
      return "Spinner";
    case Place::kAnswerWait:
      return "AnswerWait";
  }
  return "";
}

constexpr const char* kTitleMarker = "THE TITLE OF THE SIGNAL TESTS";

class GameInTmux : public testing::Test {
 protected:
  void SetUp() override {
    if (RunCommand({"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(game_pty::QuillmarPath())) {
      GTEST_SKIP() << "the game program is not built at " << game_pty::QuillmarPath();
    }
    const std::string marker = kTitleMarker;
    gf::Write(folder_ / "QUILLMAR.OPN",
              gf::Picture([&](int i) -> std::pair<std::uint8_t, std::uint8_t> {
                const int at = i - (11 * 80 + 20);
                if (at >= 0 && at < static_cast<int>(marker.size())) {
                  return {static_cast<std::uint8_t>(marker[static_cast<std::size_t>(at)]), 0x1E};
                }
                return {' ', 0x1E};
              }));
    gf::Write(folder_ / "QUILLMAR.SCR",
              gf::Picture([](int) -> std::pair<std::uint8_t, std::uint8_t> {
                return {' ', 0x07};
              }));
    std::vector<data::QuestionRecord> bank;
    for (int n = 1; n <= 60; ++n) bank.push_back(gf::PlainQuestion(n));
    gf::Write(folder_ / "QUILLMAR.ANS", gf::Bank(bank));
    gf::Write(folder_ / "QUILLMAR.QUE", testing_support::IdentityOrder(60));
    gf::Write(folder_ / "QUILLMAR.CFG", gf::Cursor(1));
  }

  // Starts the game from the pane's shell, after keeping the terminal's settings in `before`.
  bool StartGame(Tmux& tmux) {
    if (!tmux.WaitForText("$")) return false;  // the prompt (capture-pane drops trailing blanks)
    tmux.Line("stty -g > '" + (folder_ / "before").string() + "'; '" +
              game_pty::QuillmarPath().string() + "' NOSOUND");
    return tmux.WaitFor([&] { return tmux.GamePid() > 0; });
  }

  // A key for a prompt, once the game sleeps waiting for one (a prompt empties the keyboard as it
  // starts, so a key sent before could be lost).
  bool KeyWhenWaiting(Tmux& tmux, const std::string& key) {
    const pid_t game = tmux.GamePid();
    if (game <= 0 || !game_pty::WaitUntilSleepingForAKey(game)) return false;
    tmux.Keys(key);
    return true;
  }

  // Once the game has ended: its exit status as the shell saw it, and the terminal as the shell
  // needs it.
  void ExpectShellGotItsTerminalBack(Tmux& tmux, int expected_status) {
    ASSERT_TRUE(tmux.WaitFor([&] { return tmux.GamePid() < 0; })) << "the game is still running";
    EXPECT_EQ(tmux.Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0")
        << "alternate screen, cursor shown, application cursor keys";
    tmux.Line("echo status=$?; stty -g > '" + (folder_ / "after").string() +
              "'; stty -a; tput cnorm && echo tput=$((6 * 7))");
    // What the line prints, not the line itself as the shell echoes it.
    ASSERT_TRUE(tmux.WaitForText("tput=42")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_NE(screen.find("status=" + std::to_string(expected_status) + "\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find(" icanon"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" echo "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-echo "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-isig"), std::string::npos) << screen;
    const std::string before = ReadWhole(folder_ / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadWhole(folder_ / "after"), before) << "stty settings before and after the game";
  }

  testing_support::TempFolder folder_;
};

struct SignalCase {
  Place place;
  int signal;
};

class SignalEndsTheGame : public GameInTmux, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEndsTheGame, AndTheShellGetsItsTerminalBack) {
  const SignalCase c = GetParam();
  Tmux tmux("LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off QUILLMAR_DIR='" + folder_.path().string() + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(StartGame(tmux)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(kTitleMarker)) << tmux.Screen();
  if (c.place == Place::kTitle) {
    ASSERT_TRUE(game_pty::WaitUntilSleepingForAKey(tmux.GamePid()));
  } else {
    ASSERT_TRUE(KeyWhenWaiting(tmux, "Space"));
    ASSERT_TRUE(tmux.WaitForRow(3, "How many players (1-4)?")) << tmux.Screen();
    ASSERT_TRUE(KeyWhenWaiting(tmux, "1"));
    ASSERT_TRUE(tmux.WaitForRow(3, "Player #1")) << tmux.Screen();
    ASSERT_TRUE(game_pty::WaitUntilSleepingForAKey(tmux.GamePid()));
  }
  if (c.place == Place::kSpinner || c.place == Place::kAnswerWait) {
    tmux.Line("JO");
    ASSERT_TRUE(tmux.WaitForRow(3, "JO, hit any key to start spinner.")) << tmux.Screen();
    ASSERT_TRUE(KeyWhenWaiting(tmux, "Space"));
    ASSERT_TRUE(tmux.WaitForRow(3, "Hit any key to stop spinner.")) << tmux.Screen();
  }
  if (c.place == Place::kAnswerWait) {
    tmux.Keys("Space");
    // The question is out and the bar, in column 10 from row 3 to row 22, is counting down.
    ASSERT_TRUE(tmux.WaitFor([&] {
      return tmux.Row(14).find("Question 1") != std::string::npos &&
             tmux.Row(22).find("█") != std::string::npos;
    })) << tmux.Screen();
  }
  const pid_t game = tmux.GamePid();
  ASSERT_GT(game, 0);
  kill(game, c.signal);
  ExpectShellGotItsTerminalBack(tmux, 128 + c.signal);
}

std::vector<SignalCase> AllCases() {
  std::vector<SignalCase> cases;
  for (Place place : {Place::kTitle, Place::kNameEditor, Place::kSpinner, Place::kAnswerWait}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) cases.push_back({place, sig});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PlacesAndSignals, SignalEndsTheGame, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           const char* name = info.param.signal == SIGINT    ? "SIGINT"
                                              : info.param.signal == SIGTERM ? "SIGTERM"
                                                                             : "SIGHUP";
                           return PlaceName(info.param.place) + "_" + name;
                         });

// A picture missing: the run ends with its report, which the shell's screen shows once the game's
// screen is gone.
TEST_F(GameInTmux, AFatalErrorReportsAfterTheTerminalIsBack) {
  fs::remove(folder_ / "QUILLMAR.OPN");
  Tmux tmux("LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off QUILLMAR_DIR='" + folder_.path().string() + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Screen();
  // The long paths go into variables first, so that the line that starts the game is short and
  // "NOSOUND" stands whole on the screen however deep the checkout lies.
  tmux.Line("f='" + folder_.path().string() + "'; q='" + game_pty::QuillmarPath().string() + "'");
  tmux.Line("stty -g > \"$f/before\"; \"$q\" NOSOUND");
  ASSERT_TRUE(tmux.WaitForText("QUILLMAR.OPN: File not found")) << tmux.Screen();
  ExpectShellGotItsTerminalBack(tmux, 1);
  // The report sits below the line that started the game, on the shell's own screen.
  const std::string screen = tmux.Screen();
  EXPECT_LT(screen.find("NOSOUND"), screen.find("File not found")) << screen;
}

// The cells of the countdown bar (column 10, rows 3 to 22) that show time gone.
int ElapsedSteps(Tmux& tmux) {
  std::stringstream lines(tmux.Screen());
  std::string line;
  int elapsed = 0;
  for (int row = 1; row <= 22 && std::getline(lines, line); ++row) {
    if (row < 3) continue;
    // The tenth character of the row, counted in UTF-8 characters.
    std::size_t at = 0;
    for (int column = 1; column < 10 && at < line.size(); ++column) {
      do ++at;
      while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80);
    }
    if (line.compare(at, std::string("▓").size(), "▓") == 0) ++elapsed;
  }
  return elapsed;
}

TEST_F(GameInTmux, TheCountdownStandsWhileTheWindowIsTooSmallOrTheGameSuspended) {
  Tmux tmux("LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off QUILLMAR_DIR='" + folder_.path().string() + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(StartGame(tmux)) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitForText(kTitleMarker)) << tmux.Screen();
  ASSERT_TRUE(KeyWhenWaiting(tmux, "Space"));
  ASSERT_TRUE(tmux.WaitForRow(3, "How many players (1-4)?")) << tmux.Screen();
  ASSERT_TRUE(KeyWhenWaiting(tmux, "1"));
  ASSERT_TRUE(tmux.WaitForRow(3, "Player #1")) << tmux.Screen();
  ASSERT_TRUE(game_pty::WaitUntilSleepingForAKey(tmux.GamePid()));
  tmux.Line("JO");
  ASSERT_TRUE(tmux.WaitForRow(3, "JO, hit any key to start spinner.")) << tmux.Screen();
  ASSERT_TRUE(KeyWhenWaiting(tmux, "Space"));
  ASSERT_TRUE(tmux.WaitForRow(3, "Hit any key to stop spinner.")) << tmux.Screen();
  tmux.Keys("Space");
  ASSERT_TRUE(tmux.WaitFor([&] { return ElapsedSteps(tmux) >= 1; })) << tmux.Screen();

  // Each time the screen is away for longer than several steps of about a second.
  constexpr auto kAway = std::chrono::seconds(5);
  int before = ElapsedSteps(tmux);
  tmux.Command({"resize-window", "-t", "game", "-x", "60", "-y", "20"});
  ASSERT_TRUE(tmux.WaitForText("This one has 60 x 20.")) << tmux.Screen();
  std::this_thread::sleep_for(kAway);
  tmux.Command({"resize-window", "-t", "game", "-x", "80", "-y", "25"});
  ASSERT_TRUE(tmux.WaitForRow(14, "Question 1")) << tmux.Screen();
  int after = ElapsedSteps(tmux);
  EXPECT_LE(after, before + 1) << "the bar went on behind the message:\n" << tmux.Screen();

  before = after;
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Screen();
  std::this_thread::sleep_for(kAway);
  tmux.Line("fg");
  ASSERT_TRUE(tmux.WaitForRow(14, "Question 1")) << tmux.Screen();
  after = ElapsedSteps(tmux);
  EXPECT_LE(after, before + 1) << "the bar went on while the game was stopped:\n" << tmux.Screen();
  // And it goes on from there.
  EXPECT_TRUE(tmux.WaitFor([&] { return ElapsedSteps(tmux) > after; })) << tmux.Screen();
  kill(tmux.GamePid(), SIGTERM);
  ExpectShellGotItsTerminalBack(tmux, 128 + SIGTERM);
}

// An empty folder: the installation box is what the PC leaves on the screen, so its text stays on
// the shell's screen above the advice.
TEST_F(GameInTmux, TheInstallationBoxStaysOnTheScreenAfterTheRun) {
  testing_support::TempFolder empty;
  Tmux tmux("LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off QUILLMAR_DIR='" + empty.path().string() + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.WaitForText("$")) << tmux.Screen();
  tmux.Line("'" + game_pty::QuillmarPath().string() + "'; echo status=$?");
  ASSERT_TRUE(tmux.WaitForText("status=0")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  const std::size_t box = screen.find("║ QUILLMAR has not been properly installed.");
  ASSERT_NE(box, std::string::npos) << screen;
  EXPECT_LT(screen.find("╔═══"), box) << screen;
  EXPECT_LT(box, screen.find("╚═══")) << screen;
  EXPECT_LT(screen.find("╚═══"), screen.find("Set that folder up with:")) << screen;
}

}  // namespace
