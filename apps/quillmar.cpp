// The quillmar program: the game in a terminal or in a window of its own. Everything about a run
// is in RunQuillmar; main only chooses and sets up the host and gives the terminal or the desktop
// back however the run ends.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/common/run_record.h"
#include "hosts/lines/line_host.h"
#include "hosts/terminal/terminal_host.h"
#if QUILLMAR_HAVE_WINDOW
#include "hosts/window/window_host.h"
#include "hosts/window/window_trace.h"
#endif
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/exit_status.h"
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
    "  RELAXED     twice the time to answer, with a high-score table of its own\n"
    "  P:NAME      a one-player game for NAME (at most 8 characters)\n"
    "\n"
    "The game plays in QUILLMAR_DIR when that is set, else in the current folder\n"
    "when it holds the game's files, else in ~/.local/share/quillmar (or\n"
    "$XDG_DATA_HOME/quillmar), which it makes on its first start and brings up\n"
    "to date after an upgrade.\n"
    "\n"
#if QUILLMAR_HAVE_WINDOW
    "It plays in this terminal, or in a window of its own when there is a display\n"
    "and no terminal; QUILLMAR_HOST=window or QUILLMAR_HOST=terminal chooses.\n"
#else
    "It plays in this terminal (this build has no window of its own).\n"
#endif
    "QUILLMAR_HOST=lines tells the screen as lines of plain text, for screen\n"
    "readers, braille displays, pipes and logs.\n"
    "\n"
    "QUILLMAR_RECORD=FILE writes a record of the run to FILE, which\n"
    "quillmar-replay(1) plays again exactly (for a report of a problem).\n"
    "\n"
    "--help and --version, given alone, print this text or the version. F1 shows\n"
    "help at every prompt; the manual is quillmar(6).\n";

// Reports name files, folders and the terminal type, which can hold any byte; sent to a terminal as
// they are, some of those bytes would be commands to it. Control bytes other than line ends and
// tabs, DEL, C1 controls and whatever is not UTF-8 (every byte above 127 outside a UTF-8 locale)
// are written as \xHH instead.
void PrintReport(std::string_view text) {
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::string out;
  for (const std::string& piece : pc::ShownSafely(text, utf8, true)) out += piece;
  std::fputs(out.c_str(), stderr);
}

#if QUILLMAR_HAVE_WINDOW
// Which host plays: QUILLMAR_HOST=window or terminal chooses; otherwise a terminal on standard
// input and output plays in that terminal, and without one a display gets the window.
bool WindowChosen() {
  const char* chosen = std::getenv("QUILLMAR_HOST");
  const std::string_view host = chosen != nullptr ? chosen : "";
  if (host == "window") return true;
  if (host == "terminal") return false;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}
#endif

// The screen told as lines of text (QUILLMAR_HOST=lines), whatever else is there.
bool LinesChosen() {
  const char* chosen = std::getenv("QUILLMAR_HOST");
  return chosen != nullptr && std::string_view(chosen) == "lines";
}

#if QUILLMAR_HAVE_WINDOW
// Tests and benchmarks follow the window through files in QUILLMAR_WINDOW_TRACE.
std::unique_ptr<hosts::WindowObserver> Observe(hosts::WindowHost& host) {
  const char* folder = std::getenv("QUILLMAR_WINDOW_TRACE");
  if (folder == nullptr || *folder == '\0') return nullptr;
  auto trace = hosts::OpenWindowTrace(folder);
  host.Observe(trace.get());
  return trace;
}
#endif
// The other hosts are followed through the terminal they play in.
template <typename Host>
std::nullptr_t Observe(Host&) {
  return nullptr;
}

template <typename Host>
int Play(const std::string& command_line) {
  // The player's own folder is made, or brought up to date, before the terminal is taken over,
  // so that a failure can be told in plain words.
  pc::Dos::Prepared prepared = pc::Dos::PrepareGameFolder();
  if (prepared.error) {
    PrintReport("quillmar: " + prepared.error->Message() + "\n");
    return pc::kExitFailure;
  }
  // Said once the terminal is the shell's again, where it stays readable.
  const std::string warning =
      prepared.refresh_failed
          ? "quillmar: the game played with the copies it had, as this one could not be brought "
            "up to date: " +
                prepared.refresh_failed->Message() + "\n"
          : std::string();
  Host host;
  [[maybe_unused]] const auto observer = Observe(host);
  pc::Machine machine(host, pc::Dos(std::move(prepared.folder)));
  host.Attach(machine);
  // The record of the run starts from the folder as the run finds it, before anything is read.
  std::unique_ptr<hosts::RunRecorder> recorder;
  if (const char* record = std::getenv("QUILLMAR_RECORD"); record != nullptr && *record != '\0') {
    recorder = std::make_unique<hosts::RunRecorder>(record, QUILLMAR_VERSION, command_line,
                                                    machine.video.adapter.IsMonochromeController(),
                                                    machine.dos.folder());
    if (recorder->error()) {
      host.Restore();
      PrintReport("quillmar: the record of the run: " + recorder->error()->Message() + "\n");
      return pc::kExitFailure;
    }
    machine.observer = recorder.get();
  }
  // The record ends with the run's status; a record that could not be saved is said after the
  // run's own report.
  const auto finish = [&](int status, std::string report) {
    host.Restore();
    if (recorder) {
      machine.observer = nullptr;
      recorder->End(status);
      if (recorder->error()) {
        report += "quillmar: the record of the run: " + recorder->error()->Message() + "\n";
        if (status == pc::kExitOk) status = pc::kExitFailure;
      }
    }
    PrintReport(report);
    return status;
  };
  auto state = std::make_unique<game::GameState>(machine);
  try {
    game::RunQuillmar(*state, command_line);  // a missing data file ends on its own screen
  } catch (const pc::RunEnd& end) {
    return finish(end.status, warning + end.report);
  } catch (const std::exception& e) {
    return finish(pc::kExitFailure, warning + "quillmar: " + std::string(e.what()) + "\n");
  }
  return pc::kExitOk;  // not reached: a run ends only by throwing RunEnd
}

}  // namespace

// Standard output written, flushed and checked: a full disk or a closed output is a failure, not
// a help text shown.
int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    PrintReport(std::string("quillmar: cannot write to the standard output: ") +
                std::strerror(errno) + "\n");
    return pc::kExitFailure;
  }
  return pc::kExitOk;
}

int main(int argc, char** argv) {
  const std::string command_line = game::JoinArguments(argc, argv);
  if (command_line == "--help") return Print(kUsage);
  if (command_line == "--version") return Print(std::string("quillmar ") + QUILLMAR_VERSION + "\n");
  if (LinesChosen()) {
    try {
      return Play<hosts::LineHost>(command_line);
    } catch (const hosts::LineHostError& e) {
      PrintReport("quillmar: " + e.message + "\n");
      return pc::kExitFailure;
    }
  }
  try {
#if QUILLMAR_HAVE_WINDOW
    if (WindowChosen()) return Play<hosts::WindowHost>(command_line);
  } catch (const hosts::WindowError& e) {
    PrintReport("quillmar: " + e.message + "\n");
    return pc::kExitFailure;
  }
  try {
#endif
    return Play<hosts::TerminalHost>(command_line);
  } catch (const hosts::TerminalError& e) {
    PrintReport("quillmar: " + e.message + "\n");
    return pc::kExitFailure;
  }
}
