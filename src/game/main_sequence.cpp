// The spine of a run: the command line, the pictures, the title screen and the playing field, then
// the steps of the game proper. The early ways out (a bad command line, a missing data file, Esc at
// a set-up prompt) are here too.
#include "game/main_sequence.h"

#include <locale.h>

#include <cwchar>
#include <filesystem>
#include <optional>
#include <string>

#include "console/trivhelp.h"
#include "data/question_bank.h"
#include "data/screen_image.h"
#include "game/end_game.h"
#include "game/player_setup.h"
#include "game/round_loop.h"
#include "game/sound_cues.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/files.h"

namespace game {
namespace {

// The relaxed pace on the status row, between the keys' line and the sound field.
constexpr std::string_view kRelaxedText = "Relaxed";
constexpr int kRelaxedColumn = 61;

constexpr std::string_view kGameScreenFile = "QUILLMAR.SCR";
constexpr std::string_view kOpeningScreenFile = "QUILLMAR.OPN";
constexpr int kNameLimit = 8;
constexpr int kTitleHelpTopic = 7;
constexpr int kInstallBoxAttribute = 30;  // yellow on blue

// Words arrive in the encoding of the user's locale (LC_ALL, LC_CTYPE, LANG), the PC's command
// line holds code page 437: each character becomes its byte there, or "?" where it has none (and
// so does a byte that is no character of the locale). The locale is taken for this thread only.
std::string FromLocale(std::string_view text) {
  const locale_t users = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  const locale_t before = users != static_cast<locale_t>(nullptr) ? uselocale(users) : nullptr;
  std::string out;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      out += '?';
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    // Control characters are the same bytes in the code page, where they show as its glyphs.
    const auto code = static_cast<char32_t>(wide);
    const auto byte =
        code < 0x20 || code == 0x7F ? std::optional<std::uint8_t>(code) : pc::UnicodeToCp437(code);
    out += byte ? static_cast<char>(*byte) : '?';
    i += n;
  }
  if (users != static_cast<locale_t>(nullptr)) {
    uselocale(before);
    freelocale(users);
  }
  return out;
}

// The line as the game reads it: leading blanks gone, a-z in capitals, everything else as typed.
std::string ReadCommandLine(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  std::string line(first == std::string_view::npos ? std::string_view() : text.substr(first));
  for (char& c : line) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return line;
}

bool Contains(std::string_view line, std::string_view word) {
  return line.find(word) != std::string_view::npos;
}

// 40 - length / 2, halves going to the even column.
int CentredColumn(std::size_t length) {
  const int twice = 80 - static_cast<int>(length);
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void ShowTitle(GameState& g) {
  g.con.RestoreScreen(g.opening_screen);
  // Any key but F1 dismisses the title, Esc included; the key itself does nothing else.
  const console::PromptScope prompt(g.con, pc::Prompt::kTitle, kTitleHelpTopic);
  while (g.con.WaitKey() == console::kKeyF1) console::ShowHelp(g.con, kTitleHelpTopic);
}

[[noreturn]] void RunSteps(GameState& g, std::string_view command_line) {
  console::Console& con = g.con;
  const std::string line = ReadCommandLine(command_line);

  g.sound_mode = "Y";
  if (Contains(line, "NOSOUND")) g.sound_mode = "";
  if (Contains(line, "SOMESOUND")) g.sound_mode = "O";
  g.relaxed = Contains(line, "RELAXED");

  // The name runs from the first "P:" to the end of the line, blanks and later words included.
  if (const int at = FindPattern(1, line, "P:"); at != 0) {
    const std::string name = line.substr(static_cast<std::size_t>(at) + 1);
    if (name.size() > kNameLimit) ShowCommandLineError(g);
    g.players[0].name = name;
  }

  // A folder without any of the game's files is no installation at all (the game found no game
  // folder anywhere): say so and where it looked, rather than report the first picture missing.
  if (!pc::Dos::HoldsGameFiles(con.machine().dos.folder())) throw data::MissingDataFile{""};

  g.random.SeedFromTimeOfDay(con.machine());
  data::LoadScreenImage(con, kGameScreenFile, g.game_screen);
  data::LoadScreenImage(con, kOpeningScreenFile, g.opening_screen);

  g.mono_display = Contains(line, "NOCOLOR") || console::IsMonochromeMonitor(con.DetectMonitor());
  if (g.mono_display) {
    data::MonoConvert(g.game_screen, static_cast<int>(pc::kCells));
    data::MonoConvert(g.opening_screen, static_cast<int>(pc::kCells));
  }

  con.ClearScreen();
  data::LoadCursor(con, g.order);
  ShowTitle(g);

  con.RestoreScreen(g.game_screen);
  // The status always starts as on; the sound question puts it right.
  con.PrintAt("Sound ON ", 25, 71, 15);
  if (g.relaxed) con.PrintAt(std::string(kRelaxedText), 25, kRelaxedColumn, 15);
  data::PrepareQuestionOrder(con, g.order, g.random);

  AskSound(g);
  SetUpPlayers(g);

  // Each game is over when PlayGame returns; EndGame comes back only for a new game with the same
  // players, and leaving ends the run from inside it. Games follow one another, never nest.
  for (;;) {
    PlayGame(g);
    EndGame(g);
  }
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += FromLocale(argv[i]);
  }
  return line;
}

void RunQuillmar(GameState& g, std::string_view command_line) {
  try {
    RunSteps(g, command_line);
  } catch (const data::MissingDataFile& missing) {
    ShowInstallError(g, missing.name);
  }
}

void ShowInstallError(GameState& g, std::string_view missing_file) {
  console::Console& con = g.con;
  con.SetColour(14, 0);
  con.ClearScreen();
  con.DrawBox(1, 17, 7, 63, console::kDoubleFrame, kInstallBoxAttribute);
  con.ClearBox(2, 18, 6, 62, kInstallBoxAttribute);
  con.PrintAt("QUILLMAR has not been properly installed.", 2, 19, kInstallBoxAttribute);
  con.PrintAt("You must run Install from the original", 3, 19, kInstallBoxAttribute);
  con.PrintAt("diskette.  Check your instruction manual", 4, 19, kInstallBoxAttribute);
  // Here "Install" is quillmar-install, the manual is the man page, and the two lines of support
  // say where the game looks for its folder and which command sets one up.
  const std::string_view own_folder = pc::Dos::PlayerFolderName();
  con.PrintAt("It looks in QUILLMAR_DIR, this folder, then", 5, 19, kInstallBoxAttribute);
  const std::string how = std::string(own_folder) + ": run quillmar-install";
  con.PrintAt(how, 6, CentredColumn(how.size()), kInstallBoxAttribute);
  con.SetColour(15, 0);
  con.MoveCursor(10, 1);

  // The box goes when the terminal is given back, so the same advice is left behind in text, with
  // the folders spelt out.
  const pc::Dos& dos = con.machine().dos;
  const std::string folder = dos.folder().string();
  const std::filesystem::path own = pc::Dos::PlayerFolder();
  std::string report = "QUILLMAR has not been properly installed";
  if (!missing_file.empty()) {
    // Something else of that name is no file the game can use, and is said to be what it is.
    const std::string instead = pc::NotRegularFileAt(dos.PathOf(missing_file));
    report += ": " + std::string(missing_file) +
              (instead.empty() ? " is missing" : " is " + instead + ", not a regular file");
  }
  report += " in " + folder + ".\nThe game plays in QUILLMAR_DIR when that is set, else in the " +
            "current folder when it holds the game's files, else in " +
            (own.empty() ? std::string(own_folder) : own.string()) + ".\n" +
            "Set that folder up with:  quillmar-install\n";
  if (own.empty() || dos.folder() != own) {
    report += "or this one with:  quillmar-install " + folder + "\n";
  }
  report += "The manual:  man 6 quillmar\n";
  con.machine().screen_stands = true;
  throw pc::RunEnd{0, report};
}

void ShowCommandLineError(GameState& g) {
  constexpr std::string_view kMessage = "Incorrect command line paramenter.  Try again.";
  g.con.SetColour(7, 0);
  g.con.ClearScreen();
  g.con.PrintLine(kMessage);
  // The line stands on the screen, and the host leaves it there when it gives the screen back:
  // there is nothing more to say after it.
  g.con.machine().screen_stands = true;
  throw pc::RunEnd{0, ""};
}

void QuitToFarewell(GameState& g) {
  g.con.ClearScreen();
  g.con.ClearBox(1, 1, 20, 80, 112);
  g.con.ClearBox(21, 1, 25, 80, 15);
  ShowFarewell(g);
}

int FindPattern(int start, std::string_view text, std::string_view pattern) {
  const int length = static_cast<int>(text.size());
  if (start < 1 || text.empty() || start > length) return 0;
  if (pattern.empty()) return start;
  const int span = static_cast<int>(pattern.size());
  for (int at = start; at + span - 1 <= length; ++at) {
    bool match = true;
    for (int k = 0; k < span && match; ++k) {
      const char p = pattern[static_cast<std::size_t>(k)];
      match = p == '?' || p == text[static_cast<std::size_t>(at - 1 + k)];
    }
    if (match) return at;
  }
  return 0;
}

}  // namespace game
