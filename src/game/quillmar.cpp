// The quillmar program: the game on the terminal host. Everything about a run is in
// RunQuillmar; main only sets up the host and gives the terminal back however the run ends.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "data/question_bank.h"
#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/terminal/terminal_host.h"
#include "pc/dos.h"
#include "pc/machine.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quillmar [WORDS...]\n"
    "A football trivia quiz for one to four players on an 80 x 25 text screen.\n"
    "\n"
    "Words, in any letter case, anywhere on the line:\n"
    "  NOSOUND     start with the sound off\n"
    "  SOMESOUND   beeps and clicks only, no tunes\n"
    "  NOCOLOR     monochrome colours\n"
    "  P:NAME      a one-player game for NAME (at most 8 characters, up to the end of the line)\n"
    "\n"
    "The game plays in QUILLMAR_DIR when that is set, else in the current folder when it holds\n"
    "the game's files, else in ~/.local/share/quillmar (or $XDG_DATA_HOME/quillmar), which\n"
    "quillmar-install sets up. --help and --version, given alone, print this text or the version.\n"
    "F1 shows help at every prompt; the manual is quillmar(6).\n";

int Play(const std::string& command_line) {
  hosts::TerminalHost host;
  pc::Machine machine(host, pc::Dos(pc::Dos::GameFolderFromEnvironment()));
  host.Attach(machine);
  auto state = std::make_unique<game::GameState>(machine);
  try {
    try {
      game::RunQuillmar(*state, command_line);
    } catch (const data::MissingDataFile& missing) {
      // Normally caught inside the run; kept here so that no way out skips the screen.
      game::ShowInstallError(*state, missing.name);
    }
  } catch (const pc::RunEnd& end) {
    host.Restore();
    if (!end.report.empty()) std::fputs(end.report.c_str(), stderr);
    return end.status;
  } catch (const std::exception& e) {
    host.Restore();
    std::fprintf(stderr, "quillmar: %s\n", e.what());
    return 1;
  }
  return 0;  // not reached: a run ends only by throwing RunEnd
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command_line = game::JoinArguments(argc, argv);
  if (command_line == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command_line == "--version") {
    std::printf("quillmar %s\n", QUILLMAR_VERSION);
    return 0;
  }
  try {
    return Play(command_line);
  } catch (const hosts::TerminalError& e) {
    std::fprintf(stderr, "quillmar: %s\n", e.message.c_str());
    return 1;
  }
}
