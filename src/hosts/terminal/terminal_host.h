// The PC made real in a terminal: video memory drawn with ncursesw (only the cells that changed),
// terminal input as BIOS keys, ticks from the monotonic clock, and the speaker on the sound device
// when the build has SDL2. Every wait of the game sleeps in ppoll to an absolute deadline, but for
// pauses in which nothing can be seen or heard: the program runs on ahead of the clock through
// them, and sleeps where it next meets the world (a look at the keyboard, a new picture, the end).
//
//   hosts::TerminalHost host;               // takes over the terminal, or throws TerminalError
//   pc::Machine machine(host, pc::Dos(...));
//   host.Attach(machine);
//   try { ... } catch (const pc::RunEnd& e) { host.Restore(); ... return e.status; }
//
// SIGINT, SIGTERM and SIGHUP end the run through the next wait, which throws
// pc::RunEnd{128 + signal}. SIGTSTP suspends and SIGCONT redraws; a crash resets the terminal.
#pragma once

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"

namespace hosts {

// The terminal cannot be used: not a terminal, or a type ncurses does not know or cannot drive.
struct TerminalError {
  std::string message;
};

// Why this process could not run on its terminal, without touching the terminal: nothing when it
// can. Lets a program choose before it commits to the screen.
std::optional<std::string> TerminalProblem();

class TerminalHost : public pc::Host {
 public:
  struct Options {
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
    std::string term;         // terminal type; empty means $TERM
    bool hide_stderr = true;  // stderr goes to $QUILLMAR_LOG, or nowhere, while the screen is up
  };

  TerminalHost();
  explicit TerminalHost(const Options& options);
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Connects the machine: the speaker to the sound output (QUILLMAR_AUDIO: unset for the sound
  // device, "off", or "wav:PATH"), and the adapter's answers to what the terminal can show, so that
  // DetectMonitor reports a monochrome display on a terminal without colour or with NO_COLOR set.
  void Attach(pc::Machine& machine);
  // Gives the terminal back as it was found, and leaves the text of a screen the attached machine
  // left standing (Machine::screen_stands) in it; call it while that machine exists. Idempotent;
  // the destructor calls it too, without the screen's text.
  void Restore();

  bool monochrome() const;
  // The terminal as the host sees it, for the probe: type, colours, character set, size, sound.
  std::string Description() const;
  // Whether the terminal reports keys by the kitty protocol, with their Shift and Caps Lock: then
  // letters follow the BIOS rule; elsewhere they come as the terminal cased them.
  bool kitty_keyboard() const;
  // How often a wait woke from its sleep; a measure of idleness for tests.
  std::size_t wakeups() const;

  // pc::Host
  pc::Nanos Now() override;
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  void CatchUp(pc::Machine& machine) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hosts
