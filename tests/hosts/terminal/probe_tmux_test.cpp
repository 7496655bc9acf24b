// End to end: quillmar-probe in a detached tmux session of 80 x 25, driven with tmux send-keys and
// read back with capture-pane. Every step waits for the screen it expects (with a generous limit)
// rather than for a fixed time. Skipped where tmux is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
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

#include "support/temp_folder.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

using Ran = testing_support::CommandRun;
using testing_support::HaveTmux;

fs::path ProbePath() {
  if (const char* dir = std::getenv("QUILLMAR_BINARY_DIR")) {
    return fs::path(dir) / "apps/quillmar-probe";
  }
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "apps/quillmar-probe";
}

// One cell of a captured row: its character and the colours tmux reports for it.
struct StyledCell {
  std::string character;
  std::string foreground;  // the SGR parameters, "" for the default
  std::string background;
  bool bold = false;
  bool reverse = false;
};

std::vector<StyledCell> ParseStyledRow(const std::string& line) {
  std::vector<StyledCell> cells;
  StyledCell style;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find('m', i);
      std::vector<std::string> p;
      std::stringstream ss(line.substr(i + 2, end - i - 2));
      for (std::string item; std::getline(ss, item, ';');) p.push_back(item);
      if (p.empty()) p.push_back("0");
      for (std::size_t k = 0; k < p.size(); ++k) {
        const int v = std::atoi(p[k].c_str());
        if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == "5") {
          (v == 38 ? style.foreground : style.background) = std::to_string(v) + ";5;" + p[k + 2];
          k += 2;
        } else if (v == 0) {
          style = StyledCell{};
        } else if (v == 1) {
          style.bold = true;
        } else if (v == 22) {
          style.bold = false;
        } else if (v == 7) {
          style.reverse = true;
        } else if (v == 27) {
          style.reverse = false;
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
          style.foreground = p[k];
        } else if (v == 39) {
          style.foreground.clear();
        } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
          style.background = p[k];
        } else if (v == 49) {
          style.background.clear();
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    StyledCell cell = style;
    cell.character = line.substr(i, length);
    cells.push_back(cell);
    i += length;
  }
  return cells;
}

class TmuxSession : public testing_support::TmuxSession {
 public:
  // A shell in a new session, started with `environment` (NAME=value words).
  TmuxSession(const std::string& term, const std::string& environment)
      : testing_support::TmuxSession(term, environment, "probe") {
    Tmux({"set-option", "-g", "remain-on-exit", "on"});
  }

  Ran Tmux(std::vector<std::string> arguments) { return Command(std::move(arguments)); }
  std::vector<StyledCell> StyledRow(int row) { return ParseStyledRow(EscapedRow(row)); }

  // The probe, as a child of the pane's shell.
  pid_t ProbePid() { return ChildNamed("quillmar-probe"); }

  // Starts the probe from the shell and waits for its screen.
  bool StartProbe() {
    if (!WaitForText("$")) return false;  // the prompt (capture-pane drops trailing blanks)
    Line("'" + ProbePath().string() + "'");
    return WaitForText("Quillmar terminal probe");
  }

  // After the probe has ended: its exit status as the shell saw it, and whether the terminal is
  // back in the state the shell needs (line editing and echo on, primary screen, cursor shown).
  void ExpectShellGotASaneTerminal(int expected_status) {
    // Keys sent while the probe still reads would be its keys, not the shell's.
    ASSERT_TRUE(WaitFor([&] { return ProbePid() < 0; })) << "the probe is still running";
    Line("echo status=$?; stty -a");
    ASSERT_TRUE(WaitForText("status=")) << Screen();
    ASSERT_TRUE(WaitForText(" icanon")) << Screen();
    const std::string screen = Screen();
    if (expected_status >= 0) {
      EXPECT_NE(screen.find("status=" + std::to_string(expected_status)), std::string::npos)
          << screen;
    } else {
      EXPECT_EQ(screen.find("status=0"), std::string::npos) << screen;
    }
    EXPECT_EQ(screen.find("-icanon"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-echo "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("-isig"), std::string::npos) << screen;
    EXPECT_EQ(Format("#{alternate_on} #{cursor_flag}"), "0 1");
  }
};

class ProbeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(ProbePath())) GTEST_SKIP() << "quillmar-probe is not built at " << ProbePath();
  }
  testing_support::TempFolder folder_;
};

// Sends a key and waits for the probe to report it.
void ExpectKey(TmuxSession& tmux, const std::string& key, int count, int character, int scan) {
  tmux.Keys(key);
  const std::string report = "Key #" + std::to_string(count) + ": char " +
                             std::to_string(character) + " scan " + std::to_string(scan) + " ";
  EXPECT_TRUE(tmux.WaitForText(report)) << key << ": wanted \"" << report << "\" on\n"
                                        << tmux.Screen();
}

TEST_F(ProbeTest, KeysCharactersColoursAndBlinkingIn256Colours) {
  TmuxSession tmux("tmux-256color",
                   "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=wav:" + (folder_ / "probe.wav").string());
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();

  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("tmux-256color, 256 colours, UTF-8, 80 x 25"), std::string::npos) << screen;
  EXPECT_NE(screen.find("colour display (monitor code 7)"), std::string::npos);
  EXPECT_NE(tmux.Row(3).find("☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼"),
            std::string::npos);
  EXPECT_NE(tmux.Row(9).find("└ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬"), std::string::npos);
  EXPECT_NE(tmux.Row(13).find("┌───┐ ╔═══╗"), std::string::npos) << tmux.Row(13);
  EXPECT_NE(tmux.Row(17).find("╒═══╕ ╓───╖"), std::string::npos) << tmux.Row(17);

  // Colour table: background down from row 13, foreground across, the digit of foreground f in
  // column 7 + 3f. Brown (6) on black and bright white (15) on blue in the fixed cube colours.
  const std::vector<StyledCell> black_row = tmux.StyledRow(13);
  ASSERT_GT(black_row.size(), 52u);
  EXPECT_EQ(black_row[6 + 3 * 6].character, "6");
  EXPECT_EQ(black_row[6 + 3 * 6].foreground, "38;5;130");
  const std::vector<StyledCell> blue_row = tmux.StyledRow(14);
  ASSERT_GT(blue_row.size(), 52u);
  EXPECT_EQ(blue_row[6 + 3 * 0].foreground, "38;5;16") << "the cube's black, not the theme's";
  EXPECT_EQ(blue_row[6 + 3 * 15].character, "F");
  EXPECT_EQ(blue_row[6 + 3 * 15].foreground, "38;5;231");
  EXPECT_EQ(blue_row[6 + 3 * 15].background, "48;5;19");

  // The blinking cell comes and goes by itself.
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.Row(14).find("BLINK") != std::string::npos; }));
  EXPECT_TRUE(tmux.WaitFor([&] { return tmux.Row(14).find("BLINK") == std::string::npos; }));

  ExpectKey(tmux, "F1", 1, 0, 59);
  ExpectKey(tmux, "M-n", 2, 0, 49);
  ExpectKey(tmux, "C-Left", 3, 0, 115);
  ExpectKey(tmux, "BTab", 4, 0, 15);
  ExpectKey(tmux, "Escape", 5, 27, 1);
  ExpectKey(tmux, "a", 6, 97, 30);
  ExpectKey(tmux, "C-Right", 7, 0, 116);
  ExpectKey(tmux, "C-End", 8, 0, 117);
  ExpectKey(tmux, "F5", 9, 0, 63);
  ExpectKey(tmux, "M-c", 10, 0, 46);
  ExpectKey(tmux, "Z", 11, 90, 44);
  EXPECT_NE(tmux.Row(22).find("0/117 0/63 0/46 90/44"), std::string::npos) << tmux.Row(22);

  const pid_t probe = tmux.ProbePid();
  ASSERT_GT(probe, 0);
  kill(probe, SIGTERM);
  tmux.ExpectShellGotASaneTerminal(128 + SIGTERM);

#if QUILLMAR_HAVE_AUDIO
  // A tone sounded for every key, into the WAV file.
  std::ifstream wav(folder_ / "probe.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(wav)), {});
  ASSERT_GT(bytes.size(), 44u);
  int loudest = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
    const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8);
    loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  }
  EXPECT_GT(loudest, 5000);
#endif
}

TEST_F(ProbeTest, RawSequencesAndAnsiColoursUnderTermScreen) {
  // TERM=screen describes neither Ctrl+Left nor 256 colours; tmux sends xterm-style sequences.
  TmuxSession tmux("screen", "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("screen, 8 colours"), std::string::npos);
  ExpectKey(tmux, "C-Left", 1, 0, 115);
  ExpectKey(tmux, "C-Right", 2, 0, 116);
  ExpectKey(tmux, "C-End", 3, 0, 117);
  ExpectKey(tmux, "F2", 4, 0, 60);
  ExpectKey(tmux, "M-r", 5, 0, 19);
  const std::vector<StyledCell> black_row = tmux.StyledRow(13);
  ASSERT_GT(black_row.size(), 52u);
  EXPECT_EQ(black_row[6 + 3 * 6].foreground, "33") << "brown takes ANSI's yellow slot";
  EXPECT_EQ(black_row[6 + 3 * 1].foreground, "34") << "PC blue is ANSI 4";
  EXPECT_EQ(black_row[6 + 3 * 4].foreground, "31") << "PC red is ANSI 1";
  EXPECT_EQ(black_row[6 + 3 * 14].foreground, "33");
  EXPECT_TRUE(black_row[6 + 3 * 14].bold) << "bright colours are bold with eight colours";
  tmux.Keys("C-x");
  tmux.ExpectShellGotASaneTerminal(0);
}

TEST_F(ProbeTest, NoColorMakesTheDisplayMonochrome) {
  TmuxSession tmux("tmux-256color", "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off NO_COLOR=1");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("monochrome display (monitor code 6)"), std::string::npos)
      << tmux.Screen();
  for (int row = 13; row <= 20; ++row) {
    for (const StyledCell& cell : tmux.StyledRow(row)) {
      EXPECT_EQ(cell.foreground, "") << "row " << row;
      EXPECT_EQ(cell.background, "") << "row " << row;
    }
  }
  EXPECT_TRUE(tmux.StyledRow(20)[6 + 3 * 0].reverse) << "black on grey is reverse video";
  tmux.Keys("C-c");
  tmux.ExpectShellGotASaneTerminal(128 + SIGINT);
}

TEST_F(ProbeTest, ASmallWindowGetsAMessageAndTheScreenComesBack) {
  TmuxSession tmux("tmux-256color", "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
  tmux.Tmux({"resize-window", "-t", "probe", "-x", "80", "-y", "24"});
  ASSERT_TRUE(tmux.WaitForText("This one has 80 x 24")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("1 line taller"), std::string::npos) << tmux.Screen();
  tmux.Tmux({"resize-window", "-t", "probe", "-x", "100", "-y", "30"});
  ASSERT_TRUE(tmux.WaitForText("Quillmar terminal probe")) << tmux.Screen();
  // Centred in the larger window: two rows and ten columns of margin before the title.
  EXPECT_EQ(tmux.Row(3).find("           Quillmar terminal probe"), 0u) << tmux.Row(3);
  tmux.Keys("C-x");
  tmux.ExpectShellGotASaneTerminal(0);
}

TEST_F(ProbeTest, SuspendAndResumeRedrawWithTheKeypadBackOn) {
  TmuxSession tmux("tmux-256color", "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on} #{keypad_cursor_flag}"), "1 1");
  tmux.Keys("C-z");
  ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Screen();
  EXPECT_EQ(tmux.Format("#{alternate_on} #{keypad_cursor_flag}"), "0 0");
  tmux.Line("fg");
  ASSERT_TRUE(tmux.WaitForText("Quillmar terminal probe")) << tmux.Screen();
  EXPECT_TRUE(
      tmux.WaitFor([&] { return tmux.Format("#{alternate_on} #{keypad_cursor_flag}") == "1 1"; }));
  ExpectKey(tmux, "Up", 1, 0, 72);
  ExpectKey(tmux, "F1", 2, 0, 59);
  tmux.Keys("C-c");
  tmux.ExpectShellGotASaneTerminal(128 + SIGINT);
}

TEST_F(ProbeTest, ACrashStillRestoresTheTerminal) {
  TmuxSession tmux("tmux-256color", "LC_ALL=C.UTF-8 QUILLMAR_AUDIO=off");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
  const pid_t probe = tmux.ProbePid();
  ASSERT_GT(probe, 0);
  kill(probe, SIGSEGV);
  tmux.ExpectShellGotASaneTerminal(-1);  // 139, or a sanitizer's own status
}

TEST_F(ProbeTest, WithoutUtf8TheScreenKeepsToAsciiAndLineDrawing) {
  struct Case {
    const char* term;
    const char* frames;  // how tmux captures the frames of styles 1 and 2
  };
  // xterm's description draws lines through its alternate character set (tmux captures the
  // letters between SO and SI); tmux's own says lines come only as UTF-8 (U8#1), so without UTF-8
  // they are drawn with ASCII.
  for (const Case& c :
       {Case{"xterm-256color", "\x0elqqqk\x0f \x0elqqqk"}, Case{"tmux-256color", "+---+ +===+"}}) {
    SCOPED_TRACE(c.term);
    TmuxSession tmux(c.term, "LC_ALL=C QUILLMAR_AUDIO=off");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.StartProbe()) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("256 colours, ASCII"), std::string::npos) << tmux.Screen();
    EXPECT_NE(tmux.Row(7).find("80 C u e a a a a c e e e i i i A A E"), std::string::npos)
        << tmux.Row(7);
    const std::string frames = tmux.EscapedRow(13);
    EXPECT_NE(frames.find(c.frames), std::string::npos) << testing::PrintToString(frames);
    tmux.Keys("C-x");
    tmux.ExpectShellGotASaneTerminal(0);
  }
}

}  // namespace
