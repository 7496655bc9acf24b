// The help pages. A page is drawn over the top rows of whatever the prompt shows and the whole
// screen is put back afterwards, so no caller has to redraw anything. The on-line manual is the
// game's man page: man shows it, started directly by the host with the terminal handed over.
#include "console/trivhelp.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace console {
namespace {

constexpr int kPageLines = 23;
constexpr int kPageAttribute = 112;  // black on light grey
constexpr int kFooterColumn = 15;
constexpr std::string_view kFooter = "F1 for on-line Manual or any other key to return";

struct PageLine {
  int number;
  std::string_view text;
};

// Line 1 of every page is its title; the rest are body lines at their screen rows.
const std::vector<PageLine>& TopicLines(int topic) {
  static const std::array<std::vector<PageLine>, 7> kTopics = {{
      {{1, "Sound help"},
       {3, "If you wish to turn the sound off, hit the N key."},
       {5, "To continue the sound prompts, hit the Y key."},
       {7, "(esc) to exit the program."}},
      {{1, "Number of players help"},
       {3, "Up to 4 players can play the game, or just one person can challenge the"},
       {5, "high scores.  Hit the 1 through 4 key for the number of players you wish."},
       {7, "(esc) to exit the program."}},
      {{1, "Player name help"},
       {3, "Enter the first name or initials of each player.  Names may be up to 8"},
       {5, "charcters long."},
       {7, "(esc) to exit the program."}},
      {{1, "Spinner help"},
       {3, "Hit any key to start the spinner that will determine how many points"},
       {4, "your question will be worth.  After the spinner begins cycling through"},
       {5, "all the point values, you will be prompted to hit any key to slow and"},
       {6, "then stop the spinner.  The idea is to land on 1000 or 750 if you can."},
       {8, "F2 to turn the sound off, and (esc) to leave the program."}},
      {{1, "Play again help"},
       {3, "If you wish to play another game, hit the Y key.  If you're finished for"},
       {5, "now hit the N key or (esc) to begin to exit."}},
      {{1, "Exit to DOS help"},
       {3, "Hit the Y key if you are indeed ready to exit to DOS.  If you wish to"},
       {5, "play more, hit the N key."}},
      {{1, "Starting the game"},
       {3, "The object of the game is to accumulate the most points in each 10 round"},
       {4, "game.  After telling the program whether you want the sound prompts on,"},
       {5, "enter the number of players for this game (1 to 4), and then enter the"},
       {6, "first name of each player."},
       {8, "After hitting any key to start the spinner, the question values will"},
       {9, "constantly cycle until you hit any other key and the spinner slows down"},
       {10, "and stops on your question value.  This is the number of points the"},
       {11, "current player will start with for this round."},
       {12, "The four available answers for the next question will appear in the middle"},
       {13, "of the screen for 3 seconds to give you a chance to familiarize yourself"},
       {14, "with the answers.  When the question appears, you will have 20 seconds"},
       {15, "to answer, and the bar on the left of the screen will count down.  You"},
       {16, "will lose 5 points off your starting point value for each second it takes"},
       {17, "to answer correctly.  You will not be penalized for a wrong answer."},
       {18, "If you do guess wrong, you may hit F5 to find out the correct answer,"},
       {19, "or hit any other key to remain in the dark until the question appears"},
       {20, "in the future."},
       {21, "From anywhere in the program, ESC exits and F1 brings up help."}},
  }};
  const int t = topic & 0xFF;  // the topic is a byte-sized number; anything unknown is page 1
  return kTopics[static_cast<std::size_t>((t >= 1 && t <= 7) ? t - 1 : 0)];
}

// 40 - length / 2, halves going to the even column.
int CentredColumn(std::size_t length) {
  const int twice = 80 - static_cast<int>(length);  // twice the exact column
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// Folders man(1) searches: MANPATH when set (an empty element there stands for the usual ones),
// else the usual ones.
std::vector<std::filesystem::path> ManualFolders() {
  static constexpr std::array<std::string_view, 4> kUsual = {
      "/usr/local/share/man", "/usr/share/man", "/usr/local/man", "/usr/man"};
  std::vector<std::filesystem::path> folders;
  auto add_usual = [&] {
    for (std::string_view f : kUsual) folders.emplace_back(f);
  };
  const char* manpath = std::getenv("MANPATH");
  if (!manpath || !*manpath) {
    add_usual();
    return folders;
  }
  std::string_view rest = manpath;
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view element = rest.substr(0, colon);
    if (element.empty()) {
      add_usual();
    } else {
      folders.emplace_back(element);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return folders;
}

bool PageInstalled() {
  static constexpr std::array<std::string_view, 5> kSuffixes = {"", ".gz", ".bz2", ".xz", ".zst"};
  std::error_code ec;
  for (const auto& folder : ManualFolders()) {
    for (std::string_view suffix : kSuffixes) {
      const auto page = folder / "man6" / ("quillmar.6" + std::string(suffix));
      if (std::filesystem::is_regular_file(page, ec)) return true;
    }
  }
  return false;
}

// The command that shows the manual, or nothing when there is no page to show. An installed page
// wins; a play folder made by quillmar-install carries its own copy beside the data.
std::vector<std::string> ManualCommand(const pc::Dos& dos) {
  if (PageInstalled()) return {"man", "6", "quillmar"};
  std::error_code ec;
  for (std::string_view name : {"quillmar.6", "man/quillmar.6"}) {
    const auto page = dos.PathOf(name);
    if (std::filesystem::is_regular_file(page, ec)) return {"man", "-l", page.string()};
  }
  return {};
}

}  // namespace

void ShowHelp(Console& con, int topic) {
  ScreenImage saved{};
  con.SaveScreen(saved);

  std::array<std::string_view, kPageLines + 1> page{};  // page[n] is line n; page[0] unused
  for (const PageLine& line : TopicLines(topic))
    page[static_cast<std::size_t>(line.number)] = line.text;

  con.SetColour(0, 7);
  int last = 1;
  for (int n = 1; n <= kPageLines; ++n) {
    if (!page[static_cast<std::size_t>(n)].empty()) last = n;
  }
  con.DrawBox(1, 1, last + 2, 80, kSingleFrame, kPageAttribute);
  con.ClearBox(2, 2, last + 1, 79, kPageAttribute);
  con.MoveCursor(1, CentredColumn(page[1].size()));
  con.PrintLine(page[1]);
  for (int n = 2; n <= kPageLines; ++n) {
    con.MoveCursor(n, 3);
    con.PrintLine(page[static_cast<std::size_t>(n)]);
  }
  con.MoveCursor(last + 2, kFooterColumn);
  con.PrintText(kFooter);

  const PromptScope prompt(con, pc::Prompt::kHelpPage, topic);
  if (con.WaitKey() == kKeyF1) RunProgram(con, "QUILLDOC.EXE");
  con.RestoreScreen(saved);
}

void RunProgram(Console& con, std::string_view name) {
  pc::Machine& m = con.machine();
  std::vector<std::string> argv;
  if (SameNameIgnoringCase(name, "QUILLDOC.EXE")) {
    argv = ManualCommand(m.dos);
  } else if (!name.empty()) {
    argv = {std::string(name)};
  }
  // Without a page (or without man) there is nothing to show and the help page just closes; the
  // game has no message of its own for that.
  if (!argv.empty()) m.host.RunProgram(m, argv);
}

}  // namespace console
